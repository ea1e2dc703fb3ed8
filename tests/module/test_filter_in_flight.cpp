// The confirmation's two reads, sent together through a proxy of the test's
// own in front of a real mrv-server: both are in flight at once, and what the
// user sees is what one call after the other would give. When the product
// lines fail, that failure is reported and neither set changes; when the
// services fail, the product lines are loaded and the services keep what
// they held. Esc while the product lines come cancels the confirmation.
#include "test_filter_support.h"
#include "test_holding_proxy.h"

#include "framework/net/CheckResultServ.h"

using filtertest::date;
using filtertest::FilterTest;
using testsupport::HoldingProxy;

namespace {

class FilterInFlight : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    proxy = std::make_unique<HoldingProxy>(server_->port());
    framework::hostSettings().webPort = QString::number(proxy->port());
    screen()->netConsContResc->setConnected(false);
    screen()->netConsContResc->setPort(proxy->port());
  }
  void TearDown() override {
    proxy.reset();
    FilterTest::TearDown();
  }

  struct Seen {
    int linhas = -1, servicos = -1;  // -1: closed
    int linhaRow = 0, servicoRow = 0;
    bool operator==(const Seen& o) const {
      return linhas == o.linhas && servicos == o.servicos && linhaRow == o.linhaRow && servicoRow == o.servicoRow;
    }
  };
  Seen seen() const {
    auto count = [](toolkit::RecordSet* s) { return s->active() ? s->recordCount() : -1; };
    return {count(screen()->cdsLinhaProduto), count(screen()->cdsServico), screen()->cdsLinhaProduto->recNo(),
            screen()->cdsServico->recNo()};
  }

  // Confirms the dialog for the dates; `inside` runs once the confirmation
  // has begun (its indicator is up). Returns whether the dialog stayed open.
  bool confirm(const QString& from, const QString& to, const std::function<void()>& inside = {}) {
    TfrmFiltroContResc* d = dlg();
    bool open = false;
    showDialog([&] {
      typeDate(d->depDtRescIni, from);
      typeDate(d->depDtRescFin, to);
      if (inside) testsupport::runWhen([] { return framework::BusyIndicatorShown(); }, inside);
      d->sbtConfirma->click();
      open = d->isVisible();
    });
    return open;
  }

  // The whole range first, with a row other than the first current in each set.
  Seen loadedBefore() {
    EXPECT_FALSE(confirm(date(1, 1, 1900), date(31, 12, 2199)));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
    screen()->cdsLinhaProduto->moveTo(2);
    screen()->cdsServico->moveTo(3);
    reports.clear();
    return seen();
  }

  std::unique_ptr<HoldingProxy> proxy;
};

TEST_F(FilterInFlight, BothReadsAreInFlightAtOnceAndLoadInTheirOrder) {
  proxy->set("GetLinhaProduto", HoldingProxy::Act::Hold);
  std::vector<QString> loaded;
  auto onLoad = [&](toolkit::RecordSet* set, const QString& name) {
    return QObject::connect(set, &toolkit::RecordSet::stateChanged, [&loaded, set, name] {
      if (set->active()) loaded.push_back(name);
    });
  };
  auto a = onLoad(screen()->cdsLinhaProduto, QStringLiteral("linhas"));
  auto b = onLoad(screen()->cdsServico, QStringLiteral("servicos"));
  // The services arrive at the server while the product lines are held.
  const bool open = confirm(date(1, 1, 1900), date(31, 12, 2199), [&] {
    testsupport::runWhen(
        [&] {
          const auto arrived = proxy->arrived();
          return proxy->holding("GetLinhaProduto") &&
                 std::count(arrived.begin(), arrived.end(), std::string("GetServico")) > 0;
        },
        [&] { proxy->release(); });
  });
  QObject::disconnect(a);
  QObject::disconnect(b);
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(open);
  EXPECT_EQ(proxy->mostInFlight(), 2);
  EXPECT_EQ(loaded, (std::vector<QString>{QStringLiteral("linhas"), QStringLiteral("servicos")}));
  EXPECT_GT(screen()->cdsLinhaProduto->recordCount(), 0);
  EXPECT_GT(screen()->cdsServico->recordCount(), 0);
}

TEST_F(FilterInFlight, AFailedReadEndsTheConfirmationAsInSequence) {
  struct Case {
    const char* what;
    const char* method;
    HoldingProxy::Act act;
    const char* told;
  };
  const std::vector<Case> cases{
      {"the product lines refused", "GetLinhaProduto", HoldingProxy::Act::Fail, "Falha de teste em GetLinhaProduto."},
      {"the product lines cut", "GetLinhaProduto", HoldingProxy::Act::Drop, "caiu durante a chamada GetLinhaProduto"},
      {"the services refused", "GetServico", HoldingProxy::Act::Fail, "Falha de teste em GetServico."},
      {"the services cut", "GetServico", HoldingProxy::Act::Drop, "caiu durante a chamada GetServico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    proxy->set("GetLinhaProduto", HoldingProxy::Act::Pass);
    proxy->set("GetServico", HoldingProxy::Act::Pass);
    const Seen before = loadedBefore();
    proxy->set(c.method, c.act);
    const bool open = confirm(date(1, 1, 2000), date(31, 12, 2010));
    EXPECT_TRUE(open);
    ASSERT_EQ(reports.size(), 1) << reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reports[0].contains(QString::fromUtf8(c.told))) << reports[0].toStdString();
    EXPECT_FALSE(framework::BusyIndicatorShown());
    const Seen after = seen();
    if (std::string(c.method) == "GetLinhaProduto") {
      EXPECT_TRUE(after == before);
    } else {
      // The product lines of the new range, on their first row; the services as they were.
      EXPECT_NE(after.linhas, before.linhas);
      EXPECT_EQ(after.linhaRow, after.linhas > 0 ? 0 : -1);
      EXPECT_EQ(after.servicos, before.servicos);
      EXPECT_EQ(after.servicoRow, before.servicoRow);
    }
    reports.clear();
  }
}

TEST_F(FilterInFlight, EscWhileTheProductLinesComeCancelsAndLeavesTheDialogAsTyped) {
  const Seen before = loadedBefore();
  proxy->set("GetLinhaProduto", HoldingProxy::Act::Hold);
  TfrmFiltroContResc* d = dlg();
  bool offered = false;
  const bool open = confirm(date(1, 1, 2000), date(31, 12, 2010), [&] {
    testsupport::runWhen([&] { return proxy->holding("GetLinhaProduto") && framework::BusyIndicatorCancelButton(); },
                         [&] {
                           offered = true;
                           QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d,
                                           Qt::Key_Escape);
                         });
  });
  proxy->release();
  EXPECT_TRUE(offered);
  EXPECT_TRUE(open);
  EXPECT_EQ(reports, QStringList{QStringLiteral("Carga cancelada.")});
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(d->depDtRescIni->Text(), date(1, 1, 2000));
  EXPECT_EQ(d->depDtRescFin->Text(), date(31, 12, 2010));
  EXPECT_TRUE(seen() == before);
}

}  // namespace
