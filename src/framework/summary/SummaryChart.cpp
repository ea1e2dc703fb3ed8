#include "framework/summary/SummaryChart.h"

#include "toolkit/NumberFormat.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QLocale>
#include <QRegularExpression>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace framework {

namespace {

// Labels longer than this are elided on the axis.
constexpr int kLabelLength = 16;

// A period's place in time: months counted from year 0, or the year.
bool periodOf(const QString& text, SummaryPeriod period, int& key) {
  static const QRegularExpression month(QStringLiteral("^([0-9]{2})/([0-9]{4})$"));
  static const QRegularExpression year(QStringLiteral("^([0-9]{4})$"));
  const auto m = (period == SummaryPeriod::Month ? month : year).match(text);
  if (!m.hasMatch()) return false;
  key = period == SummaryPeriod::Month ? m.captured(2).toInt() * 12 + m.captured(1).toInt() - 1 : m.captured(1).toInt();
  return period == SummaryPeriod::Year || (m.captured(1).toInt() >= 1 && m.captured(1).toInt() <= 12);
}

// The period of a day, as periodOf counts it.
int periodOfDay(const QDate& day, SummaryPeriod period) {
  return period == SummaryPeriod::Month ? day.year() * 12 + day.month() - 1 : day.year();
}

QString periodText(int key, SummaryPeriod period) {
  if (period == SummaryPeriod::Year) return QString::number(key);
  return QStringLiteral("%1/%2").arg(key % 12 + 1, 2, 10, QLatin1Char('0')).arg(key / 12);
}

// A line's periods under the years they fall in (a few hundred periods cannot
// each have a label): one label per year, or per run of years when there are
// more than kMostTimeLabels, centred under its periods; the lines between
// them mark the years' turns.
constexpr std::size_t kMostTimeLabels = 20;
QCategoryAxis* yearsAxisOf(const std::vector<ChartBar>& bars) {
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
  struct Run {
    QString year;
    int last;
  };
  std::vector<Run> runs;
  for (int i = 0; i < int(bars.size()); ++i) {
    const QString year = bars[std::size_t(i)].label.right(4);
    if (runs.empty() || runs.back().year != year)
      runs.push_back({year, i});
    else
      runs.back().last = i;
  }
  const std::size_t step = std::max<std::size_t>(1, (runs.size() + kMostTimeLabels - 1) / kMostTimeLabels);
  for (std::size_t r = 0; r < runs.size(); r += step)
    axis->append(runs[r].year, runs[std::min(runs.size(), r + step) - 1].last + 0.5);
  axis->setStartValue(-0.5);
  axis->setRange(-0.5, double(bars.size()) - 0.5);
  if (axis->count() > 12) axis->setLabelsAngle(-90);
  return axis;
}

QString countText(double n) { return toolkit::formatFloat(QStringLiteral("#,##0"), n); }

QString registros(double n) { return n == 1 ? QStringLiteral("1 registro") : countText(n) + QStringLiteral(" registros"); }

}  // namespace

QString chartValueText(const ChartPlan& plan, double value) {
  return toolkit::formatFloat(plan.valueFormat.isEmpty() ? QStringLiteral("#,##0.##") : plan.valueFormat, value);
}

QString chartLabel(const QString& text) {
  return text.size() <= kLabelLength ? text : text.left(kLabelLength - 1).trimmed() + QChar(0x2026);
}

QString chartBarLabel(const QString& label, const QString& value, const QFontMetrics& metrics, int width) {
  const QString tail = QStringLiteral(" (%1)").arg(value);
  const int room = width - metrics.horizontalAdvance(tail);
  QString shown = metrics.elidedText(label, Qt::ElideRight, std::max(room, 0));
  // No room at all: the mark that something was cut, and the value.
  if (shown.isEmpty() && !label.isEmpty()) shown = QString(QChar(0x2026));
  return shown + tail;
}

ChartPlan chartPlanOf(const toolkit::RecordSet& summary, const QString& valueField, SummaryPeriod period, int most,
                      const RowsPeriod& days) {
  ChartPlan plan;
  const toolkit::Field* group = summary.findField(QStringLiteral("GRUPO"));
  const toolkit::Field* value = summary.findField(valueField);
  const toolkit::Field* count = summary.findField(QStringLiteral("REGISTROS"));
  if (!group || !value || !summary.active()) return plan;
  plan.valueFormat = value->displayFormat();
  struct Row {
    QString label;
    double value, count;
  };
  std::vector<Row> rows;
  for (int at = 0; at < summary.shownCount(); ++at) {
    toolkit::RecordSet::RowScope scope(summary, summary.rowAt(at));
    rows.push_back({group->displayText(), value->asFloat(), count ? count->asFloat() : 0});
  }

  if (period != SummaryPeriod::Value) {
    // Every period of the days asked for (and any with rows outside them),
    // or from the first to the last with rows, in time; the rows with no
    // date are said in words.
    std::map<int, double> byPeriod;
    double undated = 0;
    for (const Row& r : rows) {
      int key = 0;
      if (periodOf(r.label, period, key))
        byPeriod[key] += r.value;
      else
        undated += r.count;
    }
    int from = byPeriod.empty() ? 0 : byPeriod.begin()->first;
    int to = byPeriod.empty() ? -1 : byPeriod.rbegin()->first;
    if (days.known() && periodOfDay(days.last, period) - periodOfDay(days.first, period) < kMostPeriods) {
      from = byPeriod.empty() ? periodOfDay(days.first, period) : std::min(from, periodOfDay(days.first, period));
      to = std::max(to, periodOfDay(days.last, period));
    }
    for (int key = from; key <= to; ++key) plan.bars.push_back({periodText(key, period), byPeriod.count(key) ? byPeriod[key] : 0});
    plan.kind = int(plan.bars.size()) > kMostChartColumns ? ChartKind::Line : ChartKind::Columns;
    if (undated > 0) plan.caption = QStringLiteral("Sem data: %1").arg(registros(undated));
    return plan;
  }

  // The largest first (the earlier shown first among equals); those that
  // do not fit are counted in the caption.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.value > b.value; });
  const std::size_t shown = std::min(rows.size(), std::size_t(std::max(most, 1)));
  for (std::size_t i = 0; i < shown; ++i) plan.bars.push_back({rows[i].label, rows[i].value});
  if (rows.size() > shown) {
    double rest = 0;
    for (std::size_t i = shown; i < rows.size(); ++i) rest += rows[i].count;
    const std::size_t groups = rows.size() - shown;
    plan.caption = QStringLiteral("Outros: %1, %2")
                       .arg(groups == 1 ? QStringLiteral("1 grupo") : countText(double(groups)) + QStringLiteral(" grupos"),
                            registros(rest));
  }
  return plan;
}

QChart* makeChart(const ChartPlan& plan, const QString& title, const QString& groupTitle, const QString& valueTitle,
                  int labelWidth) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setLocalizeNumbers(true);
  chart->setLocale(QLocale());
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);

  const bool bars = plan.kind == ChartKind::Bars;
  const bool line = plan.kind == ChartKind::Line;
  QBarCategoryAxis* categoryAxis = line ? nullptr : new QBarCategoryAxis;
  QAbstractAxis* groups = line ? static_cast<QAbstractAxis*>(yearsAxisOf(plan.bars)) : categoryAxis;
  auto* values = new QValueAxis;
  chart->addAxis(groups, bars ? Qt::AlignLeft : Qt::AlignBottom);
  chart->addAxis(values, bars ? Qt::AlignBottom : Qt::AlignLeft);
  // Categories: a bar's label with its value, in the measure's format, cut
  // here to the room given and never by the axis (which would cut the value
  // first); a category must be unique, and two labels may read the same
  // once cut. A line's years are short and few: the axis, which measures a
  // turned label by its length, would cut them to nothing.
  groups->setTruncateLabels(plan.kind == ChartKind::Columns);
  const QFontMetrics metrics(groups->labelsFont());
  QStringList categories, whole;
  for (const ChartBar& b : plan.bars) {
    QString label = bars ? chartBarLabel(b.label, chartValueText(plan, b.value), metrics, labelWidth) : b.label;
    while (categories.contains(label)) label += QLatin1Char(' ');
    categories << label;
    whole << QStringLiteral("%1: %2").arg(b.label, chartValueText(plan, b.value));
  }
  // Horizontal bars grow upwards from the first category: the largest is
  // given last so that it stands on top.
  if (bars) std::reverse(categories.begin(), categories.end());
  if (categoryAxis) categoryAxis->append(categories);
  groups->setTitleText(groupTitle);
  values->setTitleText(valueTitle);

  QAbstractSeries* drawn = nullptr;
  if (line) {
    auto* points = new QLineSeries;
    points->setName(valueTitle);
    for (int i = 0; i < int(plan.bars.size()); ++i) points->append(i, plan.bars[std::size_t(i)].value);
    QObject::connect(points, &QLineSeries::hovered, points, [whole](const QPointF& point, bool on) {
      const int i = int(std::lround(point.x()));
      if (on && i >= 0 && i < whole.size()) QToolTip::showText(QCursor::pos(), whole[i]);
    });
    drawn = points;
  } else {
    auto* set = new QBarSet(valueTitle);
    for (const ChartBar& b : plan.bars) *set << b.value;
    if (bars) {
      QList<qreal> reversed;
      for (auto it = plan.bars.rbegin(); it != plan.bars.rend(); ++it) reversed << it->value;
      set->remove(0, set->count());
      set->append(reversed);
    }
    // The whole label and value of the bar under the mouse.
    QObject::connect(set, &QBarSet::hovered, set, [whole, bars](bool on, int index) {
      const int i = bars ? int(whole.size()) - 1 - index : index;
      if (on && i >= 0 && i < whole.size()) QToolTip::showText(QCursor::pos(), whole[i]);
    });
    QAbstractBarSeries* series = bars ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                      : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(set);
    // Periods under their columns read upright once a few stand side by side.
    if (plan.bars.size() > 6 && !bars) groups->setLabelsAngle(-90);
    drawn = series;
  }
  chart->addSeries(drawn);
  drawn->attachAxis(groups);
  drawn->attachAxis(values);

  double low = 0, high = 0;
  for (const ChartBar& b : plan.bars) {
    low = std::min(low, b.value);
    high = std::max(high, b.value);
  }
  // A round step. The axis's numbers stay apart: four intervals for short
  // ones, two for sums of six digits or more ("250.000").
  const double span = std::max(high - low, 1.0) * 1.1;
  const int intervals = std::max(std::abs(high), std::abs(low)) * 1.1 >= 1e5 && bars ? 2 : 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(span / intervals)));
  double step = magnitude;
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * magnitude * intervals >= span) {
      step = f * magnitude;
      break;
    }
  step = std::max(step, 1.0);  // the axis shows whole numbers
  const double from = low < 0 ? -step * std::ceil(-low * 1.1 / step) : 0;
  const double to = high > 0 ? step * std::ceil(high * 1.1 / step) : step;
  values->setRange(from, to);
  values->setTickType(QValueAxis::TicksDynamic);
  values->setTickAnchor(0);
  values->setTickInterval(step);
  // Whole numbers on the axis, with the thousands dot (the chart's locale).
  values->setLabelFormat(QStringLiteral("%.0f"));
  return chart;
}

}  // namespace framework
