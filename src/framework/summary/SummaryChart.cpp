#include "framework/summary/SummaryChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace framework {

QString chartOthersLabel() { return QStringLiteral("Outros"); }

std::vector<ChartBar> chartBarsOf(const toolkit::RecordSet& summary, const QString& valueField, int most) {
  std::vector<ChartBar> all;
  const toolkit::Field* group = summary.findField(QStringLiteral("GRUPO"));
  const toolkit::Field* value = summary.findField(valueField);
  if (!group || !value || !summary.active()) return all;
  for (int at = 0; at < summary.recordCount(); ++at) {
    toolkit::RecordSet::RowScope scope(summary, summary.rowAt(at));
    all.push_back({group->displayText(), value->asFloat()});
  }
  if (most < 2 || int(all.size()) <= most) return all;

  // The largest keep their bars (the earlier shown first among equals).
  std::vector<int> byValue(all.size());
  std::iota(byValue.begin(), byValue.end(), 0);
  std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) { return all[a].value > all[b].value; });
  std::vector<bool> kept(all.size(), false);
  for (int i = 0; i < most - 1; ++i) kept[std::size_t(byValue[std::size_t(i)])] = true;
  std::vector<ChartBar> out;
  ChartBar others{chartOthersLabel(), 0};
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (kept[i])
      out.push_back(all[i]);
    else
      others.value += all[i].value;
  }
  out.push_back(others);
  return out;
}

QChart* makeChart(const std::vector<ChartBar>& bars, const QString& title, const QString& valueTitle) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setLocalizeNumbers(true);
  chart->setLocale(QLocale());
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);

  auto* set = new QBarSet(valueTitle);
  QStringList categories;
  // Horizontal bars grow upwards from the first category: the last bar is
  // given first so that the first group stands on top.
  for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
    *set << it->value;
    // Two groups may read the same once cut; a category must be unique.
    QString label = it->label;
    while (categories.contains(label)) label += QLatin1Char(' ');
    categories << label;
  }
  auto* series = new QHorizontalBarSeries;
  series->append(set);
  chart->addSeries(series);

  auto* groups = new QBarCategoryAxis;
  groups->append(categories);
  chart->addAxis(groups, Qt::AlignLeft);
  series->attachAxis(groups);
  auto* values = new QValueAxis;
  values->setTitleText(valueTitle);
  double low = 0, high = 0;
  for (const ChartBar& b : bars) {
    low = std::min(low, b.value);
    high = std::max(high, b.value);
  }
  // A round step, and room past the longest bar for its label. The axis's
  // numbers stay apart: four intervals for short ones, two for sums of six
  // digits or more ("250.000").
  const double span = std::max(high - low, 1.0) * 1.2;
  const int intervals = std::max(std::abs(high), std::abs(low)) * 1.2 >= 1e5 ? 2 : 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(span / intervals)));
  double step = magnitude;
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * magnitude * intervals >= span) {
      step = f * magnitude;
      break;
    }
  step = std::max(step, 1.0);  // the axis shows whole numbers
  const double from = low < 0 ? -step * std::ceil(-low * 1.2 / step) : 0;
  const double to = high > 0 ? step * std::ceil(high * 1.2 / step) : step;
  values->setRange(from, to);
  values->setTickType(QValueAxis::TicksDynamic);
  values->setTickAnchor(0);
  values->setTickInterval(step);
  // Whole numbers on the axis: counts have no decimals, and cents would crowd it.
  values->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(values, Qt::AlignBottom);
  series->attachAxis(values);
  // Each bar's value at its end; sums to the cent, not to six digits.
  series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  series->setLabelsPrecision(15);
  series->setLabelsVisible(true);
  set->setLabelColor(chart->titleBrush().color());
  return chart;
}

}  // namespace framework
