// The filter dialog by the keyboard: Enter confirms as a default button does,
// the panel's buttons come after the groups in the tab order and name their
// keys, the "Atalhos" pages list the dialog's keys, and "Salvar opções" says
// that it saved.
#include "test_filter_support.h"

#include <QTableWidget>

using filtertest::date;
using filtertest::FilterTest;

namespace {

class FilterKeys : public FilterTest {
 protected:
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  // The rows of the "Atalhos" page that `open` brings up, as "command=key".
  static QStringList atalhos(const std::function<void()>& open) {
    QStringList rows;
    testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmAtalhos")) != nullptr; }, [&] {
      QWidget* page = testsupport::visibleWindow(QStringLiteral("frmAtalhos"));
      auto* grid = page->findChild<QTableWidget*>(QStringLiteral("grdAtalhos"));
      for (int r = 0; r < grid->rowCount(); ++r) rows << grid->item(r, 0)->text() + '=' + grid->item(r, 1)->text();
      QTest::keyClick(grid, Qt::Key_Escape);
    });
    open();
    return rows;
  }
};

TEST_F(FilterKeys, EnterConfirmsFromAnyControlThatLeavesItAndOnAButtonPressesThatButton) {
  TfrmFiltroContResc* d = dlg();
  // From a radio, and from a date edit (which leaves Enter to the dialog).
  for (int from = 0; from < 2; ++from) {
    SCOPED_TRACE(from);
    showDialog([&] {
      typeDate(d->depDtRescIni, date(1, 1, 2000));
      typeDate(d->depDtRescFin, date(31, 12, 2030));
      d->focusControl(from == 0 ? static_cast<QWidget*>(d->rbtTServico) : d->depDtRescFin);
      press(Qt::Key_Return);
      // The key presses the button as a click does (animated).
      QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 10000);
    });
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_TRUE(screen()->cdsLinhaProduto->active());
    EXPECT_GT(screen()->cdsServico->recordCount(), 0);
    screen()->cdsLinhaProduto->close();
    screen()->cdsServico->close();
  }
  // Tab onto "Fechar": Enter closes without confirming.
  showDialog([&] {
    d->focusControl(d->sbtFechar);
    ASSERT_EQ(QApplication::focusWidget(), d->sbtFechar);
    press(Qt::Key_Enter);
    QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 10000);
  });
  EXPECT_EQ(d->modalResult(), toolkit::mrCancel);
  EXPECT_FALSE(screen()->cdsLinhaProduto->active());
}

TEST_F(FilterKeys, TheFourButtonsComeAfterTheGroupsInTheTabOrderAndNameTheirKeys) {
  TfrmFiltroContResc* d = dlg();
  QList<QWidget*> order;
  showDialog([&] {
    d->focusControl(d->rbtLServico);  // the last control of the last group
    for (int i = 0; i < 5; ++i) {
      press(Qt::Key_Tab);
      order << QApplication::focusWidget();
    }
  });
  EXPECT_EQ(order, (QList<QWidget*>{d->sbtConfirma, d->btfSaveOpc, d->btfLoadOpc, d->sbtFechar, d->rbtTCliente}));
  EXPECT_TRUE(d->sbtConfirma->toolTip().contains(QStringLiteral("Enter")));
  EXPECT_TRUE(d->sbtConfirma->toolTip().contains(QStringLiteral("Ctrl+Enter")));
  EXPECT_TRUE(d->btfSaveOpc->toolTip().contains(QStringLiteral("Ctrl+S")));
  EXPECT_TRUE(d->btfLoadOpc->toolTip().contains(QStringLiteral("Ctrl+O")));
  EXPECT_TRUE(d->sbtFechar->toolTip().contains(QStringLiteral("Esc")));
}

TEST_F(FilterKeys, TheAtalhosPagesListTheDialogsKeys) {
  QStringList inDialog;
  showDialog([&] { inDialog = atalhos([] { press(Qt::Key_F1); }); });
  for (const char* row : {"Confirmar (fora de um controle que use o Enter)=Enter", "Confirmar=Ctrl+Enter",
                          "Salvar opções=Ctrl+S", "Carregar opções=Ctrl+O", "Fechar=Esc",
                          "Abrir a lista do critério (com \"Lista\" marcado)=F9"})
    EXPECT_TRUE(inDialog.contains(QString::fromUtf8(row))) << row << "\n" << inDialog.join('\n').toStdString();
  // The inquiry's page, which the dialog is opened from, lists them too.
  const QStringList inScreen = atalhos([] { screen()->sbtAjuda->click(); });
  for (const char* row : {"Filtro de Contrato Rescindido: Confirmar (fora de um controle que use o Enter)=Enter",
                          "Filtro de Contrato Rescindido: Abrir a lista do critério (com \"Lista\" marcado)=F9",
                          "Filtro de Contrato Rescindido=Ctrl+L"})
    EXPECT_TRUE(inScreen.contains(QString::fromUtf8(row))) << row << "\n" << inScreen.join('\n').toStdString();
}

TEST_F(FilterKeys, SalvarOpcoesSaysItSavedWithoutABox) {
  TfrmFiltroContResc* d = dlg();
  bool noticeShown = false, box = true;
  QString notice;
  showDialog([&] {
    typeDate(d->depDtRescIni, date(1, 1, 2000));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    EXPECT_FALSE(d->lblAviso->isVisible());
    press(Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(d->lblAviso->isVisible(), 10000);
    noticeShown = d->lblAviso->isVisible();
    notice = d->lblAviso->text();
    box = testsupport::visibleMessageBox() != nullptr;
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
  EXPECT_TRUE(noticeShown);
  EXPECT_EQ(notice, QStringLiteral("Opções salvas."));
  EXPECT_FALSE(box);
  EXPECT_TRUE(QFile::exists(d->optionsPath()));
  // A save that fails says nothing of the kind: the error is reported.
  d->lblAviso->hide();
  showDialog([&] {
    typeDate(d->depDtRescIni, date(1, 1, 2000));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    QFile::remove(d->optionsPath());
    QDir().mkpath(d->optionsPath());  // a folder where the file goes
    d->btfSaveOpc->click();
    noticeShown = d->lblAviso->isVisible();
  });
  QDir(d->optionsPath()).removeRecursively();
  EXPECT_FALSE(noticeShown);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports.first().contains(QStringLiteral("Não foi possível salvar as opções"))) << reports.first().toStdString();
}

}  // namespace
