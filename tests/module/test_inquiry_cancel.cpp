// The inquiry's calls while the server is slow, through a proxy of the test's
// own that holds a call until released: no click or key reaches the screen
// meanwhile; Esc or Cancelar on a refresh's indicator ends it with "Carga
// cancelada." and the set as it was (rows, cursor, pending changes); a store's indicator offers no cancel, takes no
// Esc, and the store completes.
#include "test_holding_proxy.h"
#include "test_inquiry_fixture.h"

#include "framework/widgets/BusyIndicator.h"

using namespace inquirytest;
using testsupport::HoldingProxy;

namespace {

class InquiryCancel : public InquiryTest {
 protected:
  void SetUp() override {
    InquiryTest::SetUp();
    proxy = std::make_unique<HoldingProxy>(server->port());
    framework::hostSettings().webPort = QString::number(proxy->port());
    screen->netConsContResc->setConnected(false);  // the next call connects anew, to the proxy
  }
  void TearDown() override {
    proxy.reset();
    InquiryTest::TearDown();
  }

  // The service tab loaded, the cursor on its third row, whose reason was
  // typed and posted: stored, and still in the set's log.
  void editedServices(const QString& reason) {
    filterDialog();
    loadBoth();
    screen->mnuServicoClick(screen->mnuServico);
    screen->cdsServico->moveTo(2);
    focus(screen->dbmMotResServ);
    screen->sbtAlterar->click();
    screen->dbmMotResServ->selectAll();
    type(screen->dbmMotResServ, reason);
    screen->sbtConfirmar->click();
  }

  std::unique_ptr<HoldingProxy> proxy;
};

TEST_F(InquiryCancel, CancellingARefreshKeepsTheRowsTheCursorAndTheChanges) {
  editedServices(QStringLiteral("Motivo antes da recarga"));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  toolkit::RecordSet* set = screen->cdsServico;
  const int rows = set->recordCount();
  const int changes = set->changeCount();
  const std::string changeSet = set->changeSet();
  ASSERT_GT(rows, 3);
  ASSERT_EQ(changes, 1);

  struct Case {
    const char* how;
    std::function<void()> cancel;
  };
  const std::vector<Case> cases{
      {"Esc", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
      {"Cancelar", [] { QTest::mouseClick(framework::BusyIndicatorCancelButton(), Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    errors.clear();
    proxy->set("GetServico", HoldingProxy::Act::Hold);
    QString text, progress;
    testsupport::runWhen([&] { return proxy->holding("GetServico") && framework::BusyIndicatorCancelButton(); },
                         [&] {
                           text = framework::BusyIndicatorText();
                           // Nothing the user does meanwhile reaches the screen: no
                           // re-filter by click or by Ctrl+L, no move in the grid.
                           QTest::mouseClick(screen->sbtFiltrar, Qt::LeftButton);
                           QTest::keyClick(screen->dbgServico, Qt::Key_L, Qt::ControlModifier);
                           QTest::keyClick(screen->dbgServico, Qt::Key_Home, Qt::ControlModifier);
                           c.cancel();
                         });
    screen->sbtVerificar->click();
    proxy->release();
    EXPECT_EQ(text, QStringLiteral("Carregando..."));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Carga cancelada.")});
    EXPECT_FALSE(framework::BusyIndicatorShown());
    EXPECT_TRUE(screen->cdsLinhaProduto->active());
    EXPECT_FALSE(Cli_mrv52801::frmFiltroContResc && Cli_mrv52801::frmFiltroContResc->isVisible());
    EXPECT_EQ(set->recordCount(), rows);
    EXPECT_EQ(set->recNo(), 2);
    EXPECT_EQ(screen->dbmMotResServ->toPlainText(), QStringLiteral("Motivo antes da recarga"));
    EXPECT_EQ(set->changeCount(), changes);
    EXPECT_EQ(set->changeSet(), changeSet);
  }

  // The next refresh goes through on the same connection, opened again.
  errors.clear();
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(set->recordCount(), rows);
  EXPECT_EQ(set->recNo(), 2);
  EXPECT_EQ(set->changeCount(), 0);
}

TEST_F(InquiryCancel, AStoreOffersNoCancelTakesNoEscAndCompletes) {
  proxy->set("SetDescServico", HoldingProxy::Act::Hold);
  struct Seen {
    bool shown = false;
    QString text;
    bool cancelOffered = true;
  } seen;
  testsupport::runWhen([&] { return proxy->holding("SetDescServico"); },
                       [&] {
                         seen.shown = framework::BusyIndicatorShown();
                         seen.text = framework::BusyIndicatorText();
                         seen.cancelOffered = framework::BusyIndicatorCancelButton() != nullptr;
                         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                         proxy->release();
                       });
  editedServices(QStringLiteral("Motivo gravado devagar"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, QStringLiteral("Gravando..."));
  EXPECT_FALSE(seen.cancelOffered);
  EXPECT_FALSE(screen->boServicoNaoGravado);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 2), QStringLiteral("Motivo gravado devagar"));
}

}  // namespace
