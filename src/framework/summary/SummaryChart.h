// The chart of a summary (GridSummary): one bar per group, of its row count or
// of one of its sums, drawn so that it tells what the numbers say.
//
// - Grouped by month or year, the groups are a time series: every period of
//   the rows' period (the filter's days, RowsPeriod) in time order, or from
//   the first to the last with rows when no period is known; the empty ones
//   at zero, no "Outros"; columns, or a line past kMostChartColumns periods.
//   Rows with no date are told in the caption.
// - Grouped otherwise, the bars are sorted by the value drawn, largest first,
//   as many as the window holds; the rest are told in the caption ("Outros:
//   185 grupos, 1.340 registros"), never drawn as one bar that flattens the
//   others.
// - Values read in the measure's own format (money with two decimals, counts
//   with the thousands dot), beside each bar's label; a long label is elided
//   and its value kept whole, the whole text the bar's tooltip.
// Drawn with Qt Charts, in the application's locale.
#pragma once

#include "framework/grid/RowsPeriod.h"
#include "framework/summary/GridSummary.h"
#include "toolkit/RecordSet.h"

#include <QString>

#include <vector>

class QChart;
class QFontMetrics;

namespace framework {

struct ChartBar {
  QString label;
  double value = 0;
};

// Periods past which a time series is a line rather than columns.
constexpr int kMostChartColumns = 36;

enum class ChartKind { Bars, Columns, Line };

// What a chart draws: its bars in order (largest first, or in time), and
// what it does not draw, said in words.
struct ChartPlan {
  ChartKind kind = ChartKind::Bars;
  std::vector<ChartBar> bars;
  QString caption;
  QString valueFormat;  // the values' display format (formatFloat)
};

// The plan for `summary` (a set made by framework::summaryRecordSet) grouped
// by `period`, of the field `valueField` (REGISTROS or a sum's field), with
// at most `most` bars for a grouping that is no time series. A time series
// covers every period of `days` when they are known (and any period with rows
// outside them).
ChartPlan chartPlanOf(const toolkit::RecordSet& summary, const QString& valueField, SummaryPeriod period, int most,
                      const RowsPeriod& days = {});

// A value as the chart writes it.
QString chartValueText(const ChartPlan& plan, double value);

// A label cut to a length a chart's axis reads ("…" at the end).
QString chartLabel(const QString& text);

// A bar's category on the axis: its label and, in parentheses, its value,
// within `width` pixels of `metrics`. A label too long is elided ("…"), the
// value never: "Cliente de nome mui… (1.234,50)".
QString chartBarLabel(const QString& label, const QString& value, const QFontMetrics& metrics, int width);

// Pixels a horizontal bar's category takes at most, by default.
constexpr int kChartLabelWidth = 240;

// A chart of `plan`, titled `title`, its axes titled `groupTitle` and
// `valueTitle`; horizontal bars' categories within `labelWidth` pixels. The
// caller owns it.
QChart* makeChart(const ChartPlan& plan, const QString& title, const QString& groupTitle, const QString& valueTitle,
                  int labelWidth = kChartLabelWidth);

}  // namespace framework
