// The "Atalhos" command on its own: the page of a screen's keys, followed by
// those of each filter dialog the application holds, under its caption.
#include "framework/app/Application.h"
#include "framework/screens/ShortcutsCommand.h"
#include "framework/screens/TfrmFiltroPadrao.h"
#include "support/ModalHelpers.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>

namespace {

// Exercises the shortcuts command without a real application screen: a bare widget with one menu
// action stands in for the screen, and two filter dialogs are created through a TApplication. The
// sections are checked first as data from filterDialogs(), then as rows read from the window that
// run() opens. Filtro adds only a screen code to the base dialog. The empty check must come before
// the first CreateForm, since later dialogs add sections in creation order.
class Filtro : public TfrmFiltroPadrao {
 public:
  Filtro() { lblCodTela->setText(QStringLiteral("TST090")); }
};

TEST(ShortcutsCommand, TheScreensKeysThenEachFilterDialogsUnderItsCaption) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  TApplication app(&main, area);
  main.show();

  // A screen with one command of its own.
  QWidget screen;
  auto* bar = new QMenuBar(&screen);
  QMenu* menu = bar->addMenu(QStringLiteral("&Operação"));
  menu->addAction(QStringLiteral("&Verificar"))->setShortcut(QKeySequence(Qt::Key_F5));
  EXPECT_TRUE(framework::ShortcutsCommand::filterDialogs().isEmpty()) << "no filter dialog yet";

  QPointer<Filtro> first, second;
  app.CreateForm<Filtro>(first);
  first->setCaption(QStringLiteral("Filtro A"));
  QPointer<toolkit::Form> other;
  app.CreateForm<toolkit::Form>(other);  // a form that is no filter dialog has no section
  app.CreateForm<Filtro>(second);
  second->setCaption(QStringLiteral("Filtro B"));

  const framework::ShortcutSections sections = framework::ShortcutsCommand::filterDialogs();
  ASSERT_EQ(sections.size(), 2);
  EXPECT_EQ(sections[0].first, QStringLiteral("Filtro A"));
  EXPECT_EQ(sections[1].first, QStringLiteral("Filtro B"));
  EXPECT_EQ(sections[0].second, TfrmFiltroPadrao::dialogKeys(first));

  QStringList rows;
  // Set up before run(), because the rows can only be read while that call has the window open.
  // Escape then closes it, and the last check confirms that it is gone.
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmAtalhos")) != nullptr; }, [&] {
    auto* grid = testsupport::visibleWindow(QStringLiteral("frmAtalhos"))->findChild<QTableWidget*>(QStringLiteral("grdAtalhos"));
    for (int r = 0; r < grid->rowCount(); ++r) rows << grid->item(r, 0)->text() + '=' + grid->item(r, 1)->text();
    QTest::keyClick(grid, Qt::Key_Escape);
  });
  framework::ShortcutsCommand(&screen).run();
  ASSERT_FALSE(rows.isEmpty());
  // The menu text is "&Verificar"; the row carries it without the mnemonic's ampersand.
  EXPECT_EQ(rows.first(), QStringLiteral("Verificar=F5"));
  const QString confirm = QStringLiteral("Confirmar (fora de um controle que use o Enter)=Enter");
  const auto a = rows.indexOf(QStringLiteral("Filtro A: ") + confirm);
  const auto b = rows.indexOf(QStringLiteral("Filtro B: ") + confirm);
  // indexOf gives -1 for an absent row. With Verificar=F5 at 0, a missing Filtro A row fails here
  // too, and a missing Filtro B row fails the next check.
  EXPECT_GT(a, rows.indexOf(QStringLiteral("Verificar=F5")));
  EXPECT_GT(b, a) << rows.join('\n').toStdString();
  EXPECT_EQ(testsupport::visibleWindow(QStringLiteral("frmAtalhos")), nullptr);
}

}  // namespace
