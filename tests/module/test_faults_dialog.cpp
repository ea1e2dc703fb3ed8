// The filter dialog with the server gone under it, after its connections were
// open: the confirmation and the product-line lookup end with a clear error
// within the timeouts, the dialog stays open, and nothing is loaded or lost.
#include "test_faults_support.h"

#include "framework/lookup/PesquisaLista.h"

using namespace faulttest;

namespace {

enum class Gone { Killed, Frozen };
const Gone kWays[] = {Gone::Killed, Gone::Frozen};

class DialogFaults : public FaultTest {
 protected:
  static void SetUpTestSuite() { startSuite({}); }

  // Shows the dialog modally and runs `inside` once it is active; closes it
  // afterwards unless `inside` did.
  void showDialog(const std::function<void(TfrmFiltroContResc*)>& inside) {
    TfrmFiltroContResc* d = filterDialog();
    testsupport::runWhen([d] { return d->isVisible() && QApplication::activeWindow() == d; },
                         [d, inside] {
                           inside(d);
                           if (d->isVisible()) d->Close();
                         },
                         20000, [d] { d->Close(); });
    d->ShowModal();
  }

  void takeDown(Gone how) {
    if (how == Gone::Killed)
      server->kill();
    else
      server->suspend();
  }
  // What the message must name: a dropped or refused connection, or silence.
  static QString named(Gone how) {
    return how == Gone::Killed ? QStringLiteral("servidor de aplicação em 127.0.0.1") : QStringLiteral("não respondeu");
  }
};

TEST_F(DialogFaults, ConfirmingWithTheServerGoneKeepsTheDialogOpenAndLoadsNothing) {
  for (Gone how : kWays) {
    SCOPED_TRACE(how == Gone::Killed ? "killed" : "frozen");
    errors.clear();
    loadBoth();
    const int lines = screen->cdsLinhaProduto->recordCount();
    const int services = screen->cdsServico->recordCount();
    ASSERT_GT(lines, 0);
    // A reason typed earlier, whose store failed, is still pending in its row.
    server->kill();
    const QString typed = QStringLiteral("Pendente durante o filtro, servidor %1")
                              .arg(how == Gone::Killed ? QStringLiteral("derrubado") : QStringLiteral("congelado"));
    typeReason(true, 2, typed);
    server->start();
    ASSERT_EQ(errors.size(), 1);
    errors.clear();

    bool open = false, modal = false, busy = true;
    qint64 took = 0;
    showDialog([&](TfrmFiltroContResc* d) {
      d->depDtRescIni->SetDate(36526);  // 01/01/2000
      d->depDtRescFin->SetDate(73050);  // 31/12/2099
      takeDown(how);
      QElapsedTimer clock;
      clock.start();
      d->sbtConfirma->click();
      took = clock.elapsed();
      open = d->isVisible();
      modal = d->isModal();
      busy = framework::BusyIndicatorShown();
    });
    server->resume();
    if (!server->running()) server->start();
    EXPECT_LT(took, 2 * kCallBoundMs);
    EXPECT_TRUE(open);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(busy);
    expectOneError(named(how));
    // Nothing loaded: the rows, and the pending reason with them, are as they were.
    EXPECT_EQ(screen->cdsLinhaProduto->recordCount(), lines);
    EXPECT_EQ(screen->cdsServico->recordCount(), services);
    expectPending(true, 2, typed);
    // Back up: the next store carries it.
    errors.clear();
    typeReason(true, 4, typed + QStringLiteral(", depois"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(storedReason(true, 2), typed);
  }
}

TEST_F(DialogFaults, TheProductLineLookupWithTheServerGoneLeavesTheListAsItWas) {
  for (Gone how : kWays) {
    SCOPED_TRACE(how == Gone::Killed ? "killed" : "frozen");
    errors.clear();
    int offered = -1;
    bool pickShown = true, busy = true;
    QString listAfter;
    qint64 took = 0;
    showDialog([&](TfrmFiltroContResc* d) {
      // A first lookup opens the dialog's connection and fills the choices.
      d->rbtLLinhaProd->setChecked(true);
      d->stLProduto = QStringLiteral("'1','2'");
      testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")) != nullptr; },
                           [] {
                             auto* pick = qobject_cast<framework::TfrmPesquisaLista*>(
                                 testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")));
                             pick->Close();
                           });
      d->btpLinhaProduto->click();
      offered = d->cdsPesqLinhaProd->recordCount();
      d->stLProduto = QStringLiteral("'1','2'");

      takeDown(how);
      QElapsedTimer clock;
      clock.start();
      d->btpLinhaProduto->click();
      took = clock.elapsed();
      pickShown = testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")) != nullptr;
      busy = framework::BusyIndicatorShown();
      listAfter = d->stLProduto;
      EXPECT_EQ(d->cdsPesqLinhaProd->recordCount(), offered);
    });
    server->resume();
    if (!server->running()) server->start();
    ASSERT_GT(offered, 0);
    EXPECT_LT(took, kCallBoundMs);
    EXPECT_FALSE(pickShown);
    EXPECT_FALSE(busy);
    expectOneError(named(how));
    EXPECT_EQ(listAfter, QStringLiteral("'1','2'"));
  }
}

}  // namespace
