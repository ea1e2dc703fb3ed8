// Confirmation against a real mrv-server: both grids' record sets loaded from
// the demo database, and a server that is down.
#include "test_filter_support.h"

#include "framework/net/CheckResultServ.h"

using filtertest::date;
using filtertest::FilterTest;

namespace {

// Adds an independent count of the server's rows, so the dialog's loads are compared with what the
// server itself answers and not with numbers fixed for the demo data.
class FilterConfirm : public FilterTest {
 protected:
  // What the server answers for these criteria, read on a connection of the test's own.
  int rowsFor(const QString& method, const QVariantList& args) {
    TNetConnection net;
    net.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
    net.setHost(QStringLiteral("127.0.0.1"));
    net.setPort(server_->port());
    net.setThrowException(false);
    toolkit::RecordSet set;
    set.loadPacket(CheckResultServ(net.AppServer().call(method, args), true, 0));
    return set.recordCount();
  }
};

TEST_F(FilterConfirm, LoadsBothRecordSetsFromTheServerAndCloses) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    typeDate(d->depDtRescIni, date(1, 1, 1900));
    typeDate(d->depDtRescFin, date(31, 12, 2199));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
  EXPECT_EQ(d->stTServico, QStringLiteral("T"));
  EXPECT_EQ(d->stTProduto, QStringLiteral("T"));
  // The date fields hold the number the date edit gives, not its text, and the snapshot takes the
  // same number.
  EXPECT_EQ(d->dtRescIni, d->depDtRescIni->GetDate());
  EXPECT_GT(d->dtRescFin, d->dtRescIni);
  EXPECT_EQ(d->Filtro.Dados.dtIni, d->dtRescIni);

  // One argument list serves both methods: two pairs of a blank list with "T" for all, then the
  // bounds. These come from the dialog's own fields, so both reads ask for the same period.
  const QVariantList linha{QStringLiteral(" "), QStringLiteral("T"), QStringLiteral(" "), QStringLiteral("T"),
                           d->dtRescIni, d->dtRescFin};
  const int linhas = rowsFor(QStringLiteral("GetLinhaProduto"), linha);
  const int servicos = rowsFor(QStringLiteral("GetServico"), linha);
  // With no rows on the server, the equal counts below would also hold for sets that received
  // nothing.
  ASSERT_GT(linhas, 0);
  ASSERT_GT(servicos, 0);
  EXPECT_TRUE(screen()->cdsLinhaProduto->active());
  EXPECT_EQ(screen()->cdsLinhaProduto->recordCount(), linhas);
  EXPECT_EQ(screen()->cdsServico->recordCount(), servicos);
}

// The dialog's modal result, which the module's callers leave unused.
TEST_F(FilterConfirm, TheDialogAnswersHowItWasClosed) {
  TfrmFiltroContResc* d = dlg();
  struct Case {
    const char* how;
    std::function<void()> close;
    int result;
  };
  // The cases share one dialog and run in this order, so the second starts from the dates the
  // first confirmed and has to empty the initial date itself.
  const std::vector<Case> cases{
      {"a confirmation",
       [&] {
         typeDate(d->depDtRescIni, date(1, 1, 2000));
         typeDate(d->depDtRescFin, date(31, 12, 2030));
         d->sbtConfirma->click();
       },
       toolkit::mrOk},
      {"a failed check, then Fechar",
       [&] {
         typeDate(d->depDtRescIni, QString());
         EXPECT_EQ(clickExpectingWarning(d->sbtConfirma), QStringLiteral("Data inicial deve ser informada."));
         EXPECT_TRUE(d->isVisible());
         d->sbtFechar->click();
       },
       toolkit::mrCancel},
      {"the window's close button", [&] { d->close(); }, toolkit::mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Set up before CriaFiltroContResc, because that call answers only when the dialog has closed;
    // the closing action must already be waiting for the dialog to be visible and active.
    testsupport::runWhen([d] { return d->isVisible() && QApplication::activeWindow() == d; }, c.close, 10000,
                         [d] { d->Close(); });
    EXPECT_EQ(Cli_mrv52801::CriaFiltroContResc(), c.result);
    EXPECT_FALSE(d->isVisible());
  }
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterConfirm, AServerThatIsDownLeavesTheDialogOpenWithAClearError) {
  testsupport::ServerProcess down;
  // Started and then killed, so that its port is a real one with no server behind it any more.
  down.kill();
  pointAt(down);
  // The inquiry screen's connection reads the settings when it connects.
  screen()->netConsContResc->setConnected(false);
  screen()->netConsContResc->setHost(QStringLiteral("127.0.0.1"));
  screen()->netConsContResc->setPort(down.port());
  TfrmFiltroContResc* d = dlg();
  // The start values are the failing ones: if the callback stops before its last lines, the
  // expectations below fail instead of passing unnoticed.
  bool stillOpen = false, modal = false, busy = true;
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    d->stLCliente = QStringLiteral("'C0001'");
    typeDate(d->depDtRescIni, date(1, 1, 2000));
    typeDate(d->depDtRescFin, date(1, 1, 2001));
    d->sbtConfirma->click();
    // Read inside the callback, since the dialog is closed again by the time showDialog returns.
    stillOpen = d->isVisible();
    modal = d->isModal();
    busy = framework::BusyIndicatorShown();
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(modal);
  EXPECT_FALSE(busy);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_FALSE(reports.first().isEmpty());
  // The message has to carry the port, which ties the error to the server that was tried.
  EXPECT_TRUE(reports.first().contains(down.portText())) << reports.first().toStdString();
  // The criteria, the snapshot and the options already carry the new values.
  EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
  EXPECT_EQ(d->stLCliente, QStringLiteral("'C0001'"));
  EXPECT_TRUE(d->Filtro.Dados.boListaCliente);
  EXPECT_EQ(d->slOpcoes.Values(QStringLiteral("stLCliente")), QStringLiteral("'C0001'"));
  EXPECT_FALSE(screen()->cdsLinhaProduto->active());
  EXPECT_FALSE(screen()->cdsServico->active());
}

}  // namespace
