// The summary's chart on its own: which bars a summary gives.
#include "framework/summary/SummaryChart.h"
#include "toolkit/RecordSet.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using S = std::string;

TEST(SummaryChart, ManyGroupsKeepTheLargestAndTheRestAreOthers) {
  // Fifteen groups, counts 1..15 in that order.
  wire::Packet p;
  p.fields = {{"GRUPO", wire::FieldKind::String, 0, true}, {"REGISTROS", wire::FieldKind::Integer, 0, false}};
  for (int i = 1; i <= 15; ++i) p.rows.push_back({S("G") + std::to_string(i), double(i)});
  toolkit::RecordSet set;
  set.loadPacket(wire::encodePacket(p));
  const auto bars = framework::chartBarsOf(set, "REGISTROS", 5);
  ASSERT_EQ(bars.size(), 5u);
  // The four largest in the summary's order, then the rest (1 + ... + 11).
  EXPECT_EQ(bars[0].label, "G12");
  EXPECT_EQ(bars[3].label, "G15");
  EXPECT_EQ(bars[4].label, framework::chartOthersLabel());
  EXPECT_EQ(bars[4].value, 66);
  double all = 0;
  for (const auto& b : bars) all += b.value;
  EXPECT_EQ(all, 120);
  EXPECT_EQ(framework::chartBarsOf(set, "REGISTROS", 15).size(), 15u);  // few enough: all of them
}

}  // namespace
