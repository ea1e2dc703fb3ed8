// The bar chart of a summary (GridSummary): one bar per group, of its row
// count or of one of its sums, in the order the summary shows its groups.
//
// With more groups than a chart reads well, the largest (by the value drawn)
// keep their bars, in the summary's order, and the rest add up in a last bar,
// "Outros". Drawn with Qt Charts: horizontal bars (group names read whole),
// the first group on top, values in the application's locale.
#pragma once

#include "toolkit/RecordSet.h"

#include <QString>

#include <vector>

class QChart;

namespace framework {

struct ChartBar {
  QString label;
  double value = 0;
};

// Bars a chart shows at most ("Outros" included).
constexpr int kMostChartBars = 12;

QString chartOthersLabel();

// The bars of `summary` (a set made by framework::summaryRecordSet), in its
// shown order, for the field `valueField` (REGISTROS or a sum's field).
std::vector<ChartBar> chartBarsOf(const toolkit::RecordSet& summary, const QString& valueField, int most = kMostChartBars);

// A chart of `bars`, titled `title`, its axis of values titled `valueTitle`.
// The caller owns it.
QChart* makeChart(const std::vector<ChartBar>& bars, const QString& title, const QString& valueTitle);

}  // namespace framework
