// The busy indicator, the page control, and a button's click through the error route.
#include "framework/widgets/BusyIndicator.h"
#include "framework/widgets/TButtonFlat.h"
#include "framework/widgets/TPageControl.h"
#include "support/ModalHelpers.h"
#include "support/Stacking.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The exception has to stop at the error route and not pass through Qt's event handling. The
// second click shows that the button still works after the first failure.
TEST(ErrorRoute, AClickHandlerThatRaisesIsReportedAndTheProgramGoesOn) {
  QStringList reported;
  toolkit::setErrorReporter([&](const QString& m) { reported << m; });
  QWidget w;
  auto* button = new TButtonFlat(&w, QStringLiteral("sbtTeste"), QStringLiteral("Teste"));
  int clicks = 0;
  button->onClick = [&](QObject*) {
    ++clicks;
    throw toolkit::Error(QStringLiteral("Erro no clique."));
  };
  w.show();
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(reported, QStringList({QStringLiteral("Erro no clique."), QStringLiteral("Erro no clique.")}));
  // The reporter refers to a local of this test, so it is removed before that local goes.
  toolkit::setErrorReporter({});
}

TEST(BusyIndicator, ShownWithItsWordsAndGoneOnEveryPath) {
  QMainWindow main;
  main.resize(400, 300);
  main.show();
  {
    // The indicator lives as long as this object: the inner block ends it here, and the unwinding
    // of the exception ends it further down.
    framework::BusyScope busy(&main, framework::aviLoading);
    EXPECT_TRUE(framework::BusyIndicatorShown());
    EXPECT_EQ(framework::BusyIndicatorText(), QStringLiteral("Carregando..."));
  }
  EXPECT_FALSE(framework::BusyIndicatorShown());
  // The wait cursor must go with the indicator; a null override cursor means that none is left on
  // Qt's stack.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  try {
    framework::BusyScope busy(&main, framework::aviSaving);
    EXPECT_EQ(framework::BusyIndicatorText(), QStringLiteral("Gravando..."));
    throw toolkit::Error(QStringLiteral("falhou"));
  } catch (const toolkit::Error&) {
  }
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyIndicator, StandsInFrontOfTheModalDialogOverTheMainWindow) {
  QMainWindow main;
  main.resize(600, 400);
  main.show();
  toolkit::Form dialog(&main);
  dialog.setWindowFlags(Qt::Dialog);
  dialog.resize(300, 150);
  // Controls that fill the dialog, as a filter dialog's do.
  auto* filled = new QLineEdit(&dialog);
  // The edit covers the whole 300 by 150 dialog, so an indicator stacked behind the dialog's
  // controls could not pass for one in front.
  filled->setGeometry(0, 0, 300, 150);
  bool inFront = false, overDialog = false;
  // Arranged before ShowModal, which blocks until the dialog closes. The last argument closes the
  // dialog as well, so the test cannot hang in it.
  testsupport::runWhen([&] { return QApplication::activeWindow() == &dialog; },
                       [&] {
                         {
                           framework::BusyScope busy(&main, framework::aviLoading);
                           // The scope is given the main window, yet the indicator must belong to
                           // the dialog in front of it. Both answers are taken while the scope
                           // lives and checked after the dialog has closed.
                           overDialog = framework::BusyIndicatorWidget()->window() == &dialog;
                           inFront = testsupport::inFrontOf(framework::BusyIndicatorWidget(), &dialog);
                         }
                         dialog.Close();
                       },
                       10000, [&] { dialog.Close(); });
  dialog.ShowModal();
  EXPECT_TRUE(overDialog);
  EXPECT_TRUE(inFront);
  // With no dialog open, over the active window.
  toolkit::activateNow(&main);
  {
    // The dialog has closed but still exists, so this also shows that a hidden dialog is not
    // chosen.
    framework::BusyScope busy(&main, framework::aviSaving);
    EXPECT_TRUE(testsupport::inFrontOf(framework::BusyIndicatorWidget(), &main));
  }
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(TPageControl, OnlyTheUsersTabChoiceNotifies) {
  QWidget w;
  auto* pages = new TPageControl(&w, QStringLiteral("pgc"));
  auto* a = new TTabSheet(QStringLiteral("tshA"), QStringLiteral("A"));
  auto* b = new TTabSheet(QStringLiteral("tshB"), QStringLiteral("B"));
  pages->addPage(a);
  pages->addPage(b);
  int changes = 0;
  pages->onChange = [&](QObject*) { ++changes; };
  w.resize(300, 200);
  w.show();
  // Changing the page from code must not call onChange. It also makes B the active page, so the
  // click on the first tab is a real change and counts once.
  pages->SetActivePage(b);
  EXPECT_EQ(pages->ActivePage(), b);
  EXPECT_EQ(changes, 0);
  QTabBar* bar = pages->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(pages->ActivePage(), a);
  EXPECT_EQ(changes, 1);
}

}  // namespace
