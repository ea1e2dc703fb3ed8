// Refresh, search and re-filter of the inquiry screen.
#include "test_inquiry_fixture.h"

#include "framework/lookup/Procura.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace inquirytest;
using toolkit::DataSetState;

using RefreshTest = InquiryTest;

// Drives the inquiry screen through its reload button, re-filter action and search dialog, then
// checks the cursor, state and field values of the two record sets behind its tabs. The tests load
// one or both sets first, except where a closed set is the starting point. A menu click picks the
// tab, and so the set, that the next reload or search works on, while the other set should stay as
// it was. Windows that open during a click are handled by callbacks armed with runWhen beforehand.
TEST_F(RefreshTest, ServiceRefreshReturnsToTheBookmarkedRow) {
  filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  screen->cdsServico->moveTo(2);
  // The row number alone could match by chance after a reload, so the proposal and service type
  // are kept to show it is the same record.
  const QString key = screen->cdsServicoNRPROPOSFAS->asString() + screen->cdsServicoCDTIPOSERV->asString();
  const int productRow = 3;
  screen->cdsLinhaProduto->moveTo(productRow);
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(screen->cdsServico->recNo(), 2);
  EXPECT_EQ(screen->cdsServicoNRPROPOSFAS->asString() + screen->cdsServicoCDTIPOSERV->asString(), key);
  EXPECT_EQ(screen->cdsLinhaProduto->recNo(), productRow);  // the other tab is not touched
}

TEST_F(RefreshTest, ARowThatIsGoneOrAnEmptyResultLeavesTheFirstRow) {
  TfrmFiltroContResc* f = filterDialog();
  loadProductLines();
  const QString firstClient = screen->cdsLinhaProdutoCDCLIENTE->asString();
  // Walks to a row of another client, so that the row current at the reload is one the narrowed
  // criteria exclude and the bookmark has nothing to return to.
  int other = 0;
  while (screen->cdsLinhaProdutoCDCLIENTE->asString() == firstClient) screen->cdsLinhaProduto->moveTo(++other);
  // The criteria as they stand, unconfirmed: only the first row's client.
  f->stTCliente = QStringLiteral(" ");
  f->stLCliente = QStringLiteral("'") + firstClient + QStringLiteral("'");
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(screen->cdsLinhaProduto->recNo(), 0);
  for (int r = 0; r < screen->cdsLinhaProduto->recordCount(); ++r) {
    toolkit::RecordSet::RowScope scope(*screen->cdsLinhaProduto, r);
    EXPECT_EQ(screen->cdsLinhaProdutoCDCLIENTE->asString(), firstClient);
  }

  // These are day counts from 30 December 1899, so 1 to 2 covers 31 December 1899 to 1 January
  // 1900, where no row is expected. An empty answer must still leave the set open, in Browse
  // rather than Inactive.
  f->dtRescIni = 1;
  f->dtRescFin = 2;
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(screen->cdsLinhaProduto->state(), DataSetState::Browse);
  EXPECT_TRUE(screen->cdsLinhaProduto->isEmpty());
}

TEST_F(RefreshTest, RefreshOfAClosedSetLoadsItOnItsFirstRow) {
  filterDialog();
  screen->mnuServicoClick(screen->mnuServico);
  // Calling the handler directly works whatever the button's enabled state; click() does nothing
  // on a disabled button.
  screen->sbtVerificarClick(screen->sbtVerificar);
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Browse);
  EXPECT_GT(screen->cdsServico->recordCount(), 0);
  EXPECT_EQ(screen->cdsServico->recNo(), 0);
  EXPECT_EQ(screen->cdsLinhaProduto->state(), DataSetState::Inactive);
}

TEST_F(RefreshTest, ReFilterDropsAnUnpostedEditAndSendsNothing) {
  filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  const QString stored = storedServiceReason(*screen->cdsServico, 0);
  focus(screen->dbmMotResServ);
  type(screen->dbmMotResServ, QStringLiteral("nunca gravado"));
  ASSERT_EQ(screen->cdsServico->state(), DataSetState::Edit);
  QString key0;
  {
    // Field reads inside this block come from row 0, whose key later shows that the reloaded first
    // row is the same record.
    toolkit::RecordSet::RowScope scope(*screen->cdsServico, 0);
    key0 = screen->cdsServicoNRPROPOSFAS->asString();
  }
  bool shown = false;
  // Armed before the trigger below, because the filter window appears while that call runs. Both
  // sets must already be closed by then, and closing the window unconfirmed must not reopen them.
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
                       [&] {
                         shown = true;
                         EXPECT_EQ(screen->cdsLinhaProduto->state(), DataSetState::Inactive);
                         EXPECT_EQ(screen->cdsServico->state(), DataSetState::Inactive);
                         Cli_mrv52801::frmFiltroContResc->Close();
                       });
  // The edit is dropped only once the user lets it go.
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  // A disabled action ignores trigger(), so it is enabled first.
  screen->mnuFiltroContResc->setEnabled(true);
  screen->mnuFiltroContResc->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(screen->cdsLinhaProduto->state(), DataSetState::Inactive);
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Inactive);
  EXPECT_EQ(screen->dbgServico->model()->rowCount(), 0);
  // The server still has the reason as it was.
  loadServices();
  EXPECT_EQ(screen->cdsServicoNRPROPOSFAS->asString(), key0);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 0), stored);
  EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), stored);
}

TEST_F(RefreshTest, SearchActsOnTheActiveTabsSet) {
  loadBoth();
  auto search = [&](int field, const QString& value) {
    testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmProcura")) != nullptr; },
                         [=] {
                           auto* dlg = static_cast<framework::TfrmProcura*>(testsupport::visibleWindow(QStringLiteral("frmProcura")));
                           // The combo entries carry the field index as their data, so the field
                           // is picked by index and not by its caption.
                           dlg->cbxCampo->setCurrentIndex(dlg->cbxCampo->findData(field));
                           dlg->edtValor->setText(value);
                           dlg->btnPrimeiro->click();
                           dlg->Close();
                         });
    screen->sbtProcurar->click();
  };
  // Product lines: a word of the coded type column, in lower case and without accents.
  int wanted = -1;
  // Stops at the first row whose stored code is "A", since the dialog's first-match button should
  // land there. The search text is the wording shown for that code, not the code itself.
  for (int r = 0; r < screen->cdsLinhaProduto->recordCount() && wanted < 0; ++r) {
    toolkit::RecordSet::RowScope scope(*screen->cdsLinhaProduto, r);
    if (screen->cdsLinhaProdutoIDTIPLINPC->asString() == QLatin1String("A")) wanted = r;
  }
  ASSERT_GE(wanted, 0);
  screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  search(screen->cdsLinhaProdutoIDTIPLINPC->index(), QStringLiteral("acesso - locacao"));
  EXPECT_EQ(screen->cdsLinhaProduto->recNo(), wanted);
  EXPECT_EQ(screen->cdsServico->recNo(), 0);

  screen->mnuServicoClick(screen->mnuServico);
  screen->cdsServico->moveTo(screen->cdsServico->recordCount() - 1);
  // The last row's client is searched from the first row, in upper case to show that case is
  // ignored. The name is compared and not the row number, as an earlier row may hold the same
  // client.
  const QString client = screen->cdsServicoNMFANTCLIE->asString();
  screen->cdsServico->first();
  search(screen->cdsServicoNMFANTCLIE->index(), client.toUpper());
  EXPECT_EQ(screen->cdsServicoNMFANTCLIE->asString(), client);
  EXPECT_EQ(screen->cdsLinhaProduto->recNo(), wanted);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
