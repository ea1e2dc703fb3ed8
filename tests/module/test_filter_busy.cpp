// The busy indicator of the filter's confirmation: while the inquiry loads,
// it stands in front of the filter dialog that covers the main window.
#include "test_filter_support.h"

#include "support/Stacking.h"

using filtertest::FilterTest;

namespace {

class FilterBusy : public FilterTest {};

TEST_F(FilterBusy, DuringTheConfirmationsLoadTheIndicatorIsInFrontOfTheDialog) {
  TfrmFiltroContResc* d = dlg();
  struct Seen {
    bool shown = false, overDialog = false, inFront = false;
    QString text;
  } seen;
  // The product lines arrive while the services are still to come: the
  // confirmation is loading.
  auto conn = QObject::connect(screen()->cdsLinhaProduto, &toolkit::RecordSet::stateChanged, [&] {
    if (!screen()->cdsLinhaProduto->active()) return;
    seen.shown = framework::BusyIndicatorShown();
    seen.text = framework::BusyIndicatorText();
    seen.overDialog = framework::BusyIndicatorWidget() && framework::BusyIndicatorWidget()->window() == d;
    seen.inFront = testsupport::inFrontOf(framework::BusyIndicatorWidget(), d);
  });
  showDialog([&] {
    d->depDtRescIni->SetDate(36526);  // 01/01/2000
    d->depDtRescFin->SetDate(73050);  // 31/12/2099
    d->sbtConfirma->click();
  });
  QObject::disconnect(conn);
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(screen()->cdsLinhaProduto->active());
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, QStringLiteral("Carregando..."));
  EXPECT_TRUE(seen.overDialog);
  EXPECT_TRUE(seen.inFront);
  EXPECT_FALSE(framework::BusyIndicatorShown());
}

}  // namespace
