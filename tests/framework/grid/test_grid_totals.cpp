// The totals part on its own: a label that follows the page shown and that
// page's set, with each page's own choice of summed fields.
#include "fixtures/two_pages.h"
#include "framework/grid/GridTotals.h"

#include <gtest/gtest.h>

#include <QLabel>

using gridtest::TwoPages;

namespace {

TEST(GridTotalsPart, FollowsThePageShownAndOnlyItsSet) {
  TwoPages two;
  // Only the second page names its fields; the first leaves them unset, and its total is expected
  // from the value columns.
  two.pages.of(two.second.sheet).totalFields = {QStringLiteral("QTHORAS")};
  QLabel label;
  framework::GridTotals totals(&label, two.pages);
  totals.update();
  EXPECT_EQ(label.text(), QString()) << "nothing loaded";

  two.second.set->loadPacket(gridtest::fixtureRows());
  EXPECT_EQ(label.text(), QString()) << "a load on the page not shown";
  two.control->setCurrentWidget(two.second.sheet);
  // Three rows with 2.0, 0.25 and an empty QTHORAS: the row without a value is counted but adds
  // nothing.
  EXPECT_EQ(label.text(), QStringLiteral("Registros: 3    Qt.Horas: 2,25")) << "the page's own fields";

  two.first.set->loadPacket(gridtest::fixtureRows());
  EXPECT_EQ(label.text(), QStringLiteral("Registros: 3    Qt.Horas: 2,25"));
  two.control->SetActivePage(two.first.sheet);  // from code, without the change notification
  // 1234.5 and -0.5 with an empty value between them give 1.234,00; no update is called after the
  // switch, so the label has to follow by itself.
  EXPECT_EQ(label.text(), QStringLiteral("Registros: 3    Vr.Hora: 1.234,00")) << "the value columns";

  using S = std::string;
  two.first.set->loadPacket(gridtest::packet({{S("9"), S("Um"), S("F"), 10.0, 1.0}}));
  EXPECT_EQ(label.text(), QStringLiteral("Registros: 1    Vr.Hora: 10,00"));
  two.first.set->close();
  EXPECT_EQ(label.text(), QString());
}

TEST(GridTotalsPart, APageDescribedLaterIsFollowedOnceWatched) {
  TwoPages two;
  QLabel label;
  framework::GridTotals totals(&label, two.pages);
  auto* sheet = new TTabSheet(QStringLiteral("tshTerceira"), QStringLiteral("Terceira"));
  two.control->addPage(sheet);
  toolkit::RecordSet* set = gridtest::fixtureSet(&two.window);
  auto* source = new toolkit::DataSource(&two.window);
  source->setDataSet(set);
  auto* grid = new toolkit::DataGrid(sheet);
  grid->setDataSource(source);
  gridtest::declareColumns(grid);
  // The totals were built before this page existed, so it is handed to them here, ahead of the
  // switch and the load that the label must follow.
  totals.watch(two.pages.set({.sheet = sheet, .source = source, .grid = grid}));

  two.control->setCurrentWidget(sheet);
  set->loadPacket(gridtest::fixtureRows());
  EXPECT_EQ(label.text(), QStringLiteral("Registros: 3    Vr.Hora: 1.234,00"));
}

}  // namespace
