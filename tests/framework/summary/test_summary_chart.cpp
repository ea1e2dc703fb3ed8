// The summary's chart on its own: what a summary's groups give to draw.
#include "framework/summary/SummaryChart.h"
#include "toolkit/NumberFormat.h"
#include "toolkit/RecordSet.h"
#include "wire/packet.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using S = std::string;
using framework::ChartKind;
using framework::SummaryPeriod;

// A summary's set: GRUPO, REGISTROS and one sum, dressed as summaryRecordSet
// dresses them.
struct Group {
  wire::Value name;
  double count, sum;
};
std::unique_ptr<toolkit::RecordSet> summarySet(const std::vector<Group>& groups) {
  wire::Packet p;
  p.fields = {{"GRUPO", wire::FieldKind::String, 0, true},
              {"REGISTROS", wire::FieldKind::Integer, 0, false},
              {"VRMENSAL", wire::FieldKind::Float, 0, false}};
  for (const Group& g : groups) p.rows.push_back({g.name, g.count, g.sum});
  auto set = std::make_unique<toolkit::RecordSet>();
  set->addField("GRUPO", wire::FieldKind::String);
  set->addField("REGISTROS", wire::FieldKind::Integer).setDisplayFormat("###,##0");
  set->addField("VRMENSAL", wire::FieldKind::Float).setDisplayFormat("###,##0.00");
  set->loadPacket(wire::encodePacket(p));
  return set;
}

using Bars = std::vector<std::pair<QString, double>>;
Bars barsOf(const framework::ChartPlan& plan) {
  Bars out;
  for (const auto& b : plan.bars) out.emplace_back(b.label, b.value);
  return out;
}

// A month or year grouping is a time series: every period from the first to
// the last in time order, the empty ones at zero, nothing cut; the rows with
// no date in the caption; a line past a few dozen periods.
TEST(SummaryChart, ADateGroupingIsEveryPeriodInTimeOrder) {
  struct Case {
    const char* what;
    SummaryPeriod period;
    std::vector<Group> groups;  // in the summary's shown order
    Bars bars;
    ChartKind kind;
    const char* caption;
  } cases[] = {
      {"months with gaps, shown by count",
       SummaryPeriod::Month,
       {{S("03/2023"), 5, 0}, {S("11/2022"), 2, 0}, {std::monostate{}, 3, 0}, {S("01/2023"), 1, 0}},
       {{"11/2022", 2}, {"12/2022", 0}, {"01/2023", 1}, {"02/2023", 0}, {"03/2023", 5}},
       ChartKind::Columns,
       "Sem data: 3 registros"},
      {"years", SummaryPeriod::Year, {{S("2024"), 1, 0}, {S("2021"), 4, 0}},
       {{"2021", 4}, {"2022", 0}, {"2023", 0}, {"2024", 1}}, ChartKind::Columns, ""},
      {"one month with no date beside", SummaryPeriod::Month, {{S("06/2020"), 1, 0}, {std::monostate{}, 1, 0}},
       {{"06/2020", 1}}, ChartKind::Columns, "Sem data: 1 registro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto set = summarySet(c.groups);
    const framework::ChartPlan plan = framework::chartPlanOf(*set, "REGISTROS", c.period, 3);
    EXPECT_EQ(barsOf(plan), c.bars);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.caption, QString::fromUtf8(c.caption));
  }

  // Four years of months, two of them with rows: 49 periods, a line.
  const auto set = summarySet({{S("12/2024"), 1, 0}, {S("12/2020"), 1, 0}});
  const framework::ChartPlan plan = framework::chartPlanOf(*set, "REGISTROS", SummaryPeriod::Month, 5);
  ASSERT_EQ(plan.bars.size(), 49u);
  EXPECT_EQ(plan.kind, ChartKind::Line);
  EXPECT_EQ(plan.bars[1].label, "01/2021");
  EXPECT_EQ(plan.bars[1].value, 0);
  EXPECT_EQ(plan.bars.back().value, 1);
}

// Over the days the rows were asked for (the filter's), a time series runs
// from the period of the first day to that of the last, the empty ones at
// zero, whatever periods the rows fill; a period with rows outside the days
// is kept. Days unknown, reversed or absurdly far apart: the rows' own span.
TEST(SummaryChart, ADateGroupingRunsOverTheWholePeriodAskedFor) {
  const auto day = [](int d, int m, int y) { return QDate(y, m, d); };
  struct Case {
    const char* what;
    SummaryPeriod period;
    std::vector<Group> groups;
    framework::RowsPeriod days;
    Bars bars;
    const char* caption;
  } cases[] = {
      {"months empty before and after the rows",
       SummaryPeriod::Month,
       {{S("03/2023"), 1, 0}, {S("02/2023"), 2, 0}},
       {day(15, 12, 2022), day(10, 5, 2023)},
       {{"12/2022", 0}, {"01/2023", 0}, {"02/2023", 2}, {"03/2023", 1}, {"04/2023", 0}, {"05/2023", 0}},
       ""},
      {"years empty before and after the rows",
       SummaryPeriod::Year,
       {{S("2022"), 3, 0}},
       {day(1, 1, 2020), day(31, 12, 2024)},
       {{"2020", 0}, {"2021", 0}, {"2022", 3}, {"2023", 0}, {"2024", 0}},
       ""},
      {"no row with a date: the period's months at zero",
       SummaryPeriod::Month,
       {{std::monostate{}, 1, 0}},
       {day(1, 1, 2023), day(28, 2, 2023)},
       {{"01/2023", 0}, {"02/2023", 0}},
       "Sem data: 1 registro"},
      {"a row after the period keeps its month",
       SummaryPeriod::Month,
       {{S("06/2023"), 4, 0}},
       {day(1, 1, 2023), day(31, 3, 2023)},
       {{"01/2023", 0}, {"02/2023", 0}, {"03/2023", 0}, {"04/2023", 0}, {"05/2023", 0}, {"06/2023", 4}},
       ""},
      {"one day: its month", SummaryPeriod::Month, {{S("07/2021"), 1, 0}}, {day(9, 7, 2021), day(9, 7, 2021)},
       {{"07/2021", 1}}, ""},
      {"no days known", SummaryPeriod::Month, {{S("03/2023"), 1, 0}, {S("01/2023"), 1, 0}}, {},
       {{"01/2023", 1}, {"02/2023", 0}, {"03/2023", 1}}, ""},
      {"only the first day known", SummaryPeriod::Year, {{S("2023"), 1, 0}}, {day(1, 1, 2020), QDate()},
       {{"2023", 1}}, ""},
      {"days reversed", SummaryPeriod::Year, {{S("2023"), 1, 0}}, {day(1, 1, 2025), day(1, 1, 2020)}, {{"2023", 1}}, ""},
      {"days no one means: the rows' span", SummaryPeriod::Month, {{S("05/2023"), 1, 0}, {S("04/2023"), 1, 0}},
       {day(1, 1, 1900), day(31, 12, 2999)}, {{"04/2023", 1}, {"05/2023", 1}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto set = summarySet(c.groups);
    const framework::ChartPlan plan = framework::chartPlanOf(*set, "REGISTROS", c.period, 3, c.days);
    EXPECT_EQ(barsOf(plan), c.bars);
    EXPECT_EQ(plan.caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(plan.kind, ChartKind::Columns);
  }

  // Three years of months asked for, one with rows: 36 periods are still
  // columns, 37 a line.
  const auto one = summarySet({{S("06/2021"), 2, 0}});
  EXPECT_EQ(framework::chartPlanOf(*one, "REGISTROS", SummaryPeriod::Month, 3, {day(1, 1, 2020), day(31, 12, 2022)}).kind,
            ChartKind::Columns);
  const framework::ChartPlan line =
      framework::chartPlanOf(*one, "REGISTROS", SummaryPeriod::Month, 3, {day(1, 1, 2020), day(1, 1, 2023)});
  ASSERT_EQ(line.bars.size(), 37u);
  EXPECT_EQ(line.kind, ChartKind::Line);
  EXPECT_EQ(line.bars[17].label, "06/2021");
  EXPECT_EQ(line.bars[17].value, 2);
}

// Any other grouping: sorted by the value drawn, largest first (equals in the
// summary's order), as many as fit, the rest told in the caption with the
// rows they hold.
TEST(SummaryChart, ManyGroupsAreTheLargestSortedAndTheRestInWords) {
  std::vector<Group> groups;
  for (int i = 1; i <= 200; ++i) groups.push_back({S("Cliente ") + std::to_string(i), double(i % 7 + 1), i * 10.5});
  groups.push_back({S("Grande"), 1340, 5.0});
  const auto set = summarySet(groups);

  const framework::ChartPlan byCount = framework::chartPlanOf(*set, "REGISTROS", SummaryPeriod::Value, 15);
  ASSERT_EQ(byCount.bars.size(), 15u);
  EXPECT_EQ(byCount.kind, ChartKind::Bars);
  EXPECT_EQ(byCount.bars[0].label, "Grande");
  EXPECT_EQ(byCount.bars[1].label, "Cliente 6") << "the first shown of the largest equals";
  EXPECT_EQ(byCount.bars[1].value, 7);
  for (std::size_t i = 1; i < byCount.bars.size(); ++i) EXPECT_LE(byCount.bars[i].value, byCount.bars[i - 1].value);
  double shownRows = 0;
  for (const auto& b : byCount.bars) shownRows += b.value;
  double allRows = 1340;
  for (int i = 1; i <= 200; ++i) allRows += i % 7 + 1;
  EXPECT_EQ(byCount.caption, QStringLiteral("Outros: 186 grupos, %1 registros")
                                 .arg(toolkit::formatFloat(QStringLiteral("#,##0"), allRows - shownRows)));

  const framework::ChartPlan bySum = framework::chartPlanOf(*set, "VRMENSAL", SummaryPeriod::Value, 3);
  EXPECT_EQ(barsOf(bySum), (Bars{{"Cliente 200", 2100}, {"Cliente 199", 2089.5}, {"Cliente 198", 2079}}));
  EXPECT_EQ(bySum.caption, QStringLiteral("Outros: 198 grupos, 2.126 registros"));

  // Few enough: all of them, no caption.
  const auto few = summarySet({{S("B"), 1, 0}, {S("A"), 2, 0}});
  const framework::ChartPlan all = framework::chartPlanOf(*few, "REGISTROS", SummaryPeriod::Value, 15);
  EXPECT_EQ(barsOf(all), (Bars{{"A", 2}, {"B", 1}}));
  EXPECT_EQ(all.caption, QString());
}

// Values in the measure's own format; long labels cut for the axis.
TEST(SummaryChart, ValuesReadInTheirMeasuresFormat) {
  const auto set = summarySet({{S("Um nome de cliente bem mais longo que o eixo comporta"), 1510, 16283.3}});
  const framework::ChartPlan counts = framework::chartPlanOf(*set, "REGISTROS", SummaryPeriod::Value, 5);
  const framework::ChartPlan sums = framework::chartPlanOf(*set, "VRMENSAL", SummaryPeriod::Value, 5);
  struct Case {
    const framework::ChartPlan& plan;
    double value;
    const char* text;
  } cases[] = {{counts, 1510, "1.510"}, {counts, 0, "0"}, {sums, 16283.3, "16.283,30"}, {sums, -0.5, "-0,50"}};
  for (const Case& c : cases) EXPECT_EQ(framework::chartValueText(c.plan, c.value), QString::fromUtf8(c.text)) << c.text;

  const QString label = framework::chartLabel(QStringLiteral("Um nome de cliente bem mais longo que o eixo comporta"));
  EXPECT_LE(label.size(), 16);
  EXPECT_TRUE(label.endsWith(QChar(0x2026)));
  EXPECT_EQ(framework::chartLabel(QStringLiteral("Curto")), QStringLiteral("Curto"));

  // The chart drawn: the bar's category holds the label cut to the room
  // given and the value whole, which the axis does not cut again; the axes
  // their titles.
  std::unique_ptr<QChart> chart(framework::makeChart(sums, "Vr.Mensal por Cliente", "Cliente", "Vr.Mensal", 200));
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->at(0), framework::chartBarLabel("Um nome de cliente bem mais longo que o eixo comporta", "16.283,30",
                                                  QFontMetrics(axis->labelsFont()), 200));
  EXPECT_TRUE(axis->at(0).startsWith("Um nome")) << axis->at(0).toStdString();
  EXPECT_TRUE(axis->at(0).endsWith(QStringLiteral("\u2026 (16.283,30)"))) << axis->at(0).toStdString();
  EXPECT_FALSE(axis->truncateLabels());
  EXPECT_EQ(axis->titleText(), "Cliente");
  EXPECT_EQ(chart->axes(Qt::Horizontal).value(0)->titleText(), "Vr.Mensal");
  EXPECT_TRUE(qobject_cast<QHorizontalBarSeries*>(chart->series().value(0)));
}

// A bar's label within its room: the label elided as much as it must be, the
// value never; the label's start kept.
TEST(SummaryChart, ABarsLabelIsCutBeforeItsValueNeverInIt) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const QString longName = QStringLiteral("Cliente de nome muito comprido Ltda.");
  const QString value = QStringLiteral("1.234,50");
  const int whole = metrics.horizontalAdvance(longName + " (" + value + ")");
  struct Case {
    const char* what;
    QString label;
    int width;
    bool cut;
  } cases[] = {
      {"room for all", longName, whole + 10, false},
      {"a little short", longName, whole - 5, true},
      {"half", longName, whole / 2, true},
      {"room for the value alone", longName, metrics.horizontalAdvance(" (" + value + ")"), true},
      {"less room than the value", longName, 10, true},
      {"a short label", QStringLiteral("Sol"), 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = framework::chartBarLabel(c.label, value, metrics, c.width);
    EXPECT_TRUE(text.endsWith(" (" + value + ")")) << text.toStdString();
    const QString shown = text.chopped(value.size() + 3);
    if (!c.cut) {
      EXPECT_EQ(shown, c.label);
      continue;
    }
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(c.label.startsWith(shown.chopped(1))) << text.toStdString();
    // Within the room, unless the value alone is wider.
    if (c.width >= metrics.horizontalAdvance(QString(QChar(0x2026)) + " (" + value + ")")) {
      EXPECT_LE(metrics.horizontalAdvance(text), c.width) << text.toStdString();
    }
  }
}

// A time series is drawn in time along the bottom: columns, or a line.
TEST(SummaryChart, ATimeSeriesIsColumnsOrALine) {
  const auto few = summarySet({{S("01/2023"), 1, 0}, {S("03/2023"), 2, 0}});
  const framework::ChartPlan columns = framework::chartPlanOf(*few, "REGISTROS", SummaryPeriod::Month, 5);
  std::unique_ptr<QChart> chart(framework::makeChart(columns, "t", "Rescisão (mês)", "Registros"));
  auto* series = qobject_cast<QBarSeries*>(chart->series().value(0));
  ASSERT_TRUE(series);
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->categories(), (QStringList{"01/2023", "02/2023", "03/2023"}));
  EXPECT_EQ(series->barSets().value(0)->at(1), 0);

  const auto many = summarySet({{S("01/2020"), 1, 0}, {S("12/2023"), 2, 0}});
  const framework::ChartPlan line = framework::chartPlanOf(*many, "REGISTROS", SummaryPeriod::Month, 5);
  std::unique_ptr<QChart> lineChart(framework::makeChart(line, "t", "Rescisão (mês)", "Registros"));
  auto* points = qobject_cast<QLineSeries*>(lineChart->series().value(0));
  ASSERT_TRUE(points);
  EXPECT_EQ(points->count(), 48);
  // Under the line, the years, each centred under its twelve months.
  auto* years = qobject_cast<QCategoryAxis*>(lineChart->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(years);
  EXPECT_EQ(years->categoriesLabels(), (QStringList{"2020", "2021", "2022", "2023"}));
  EXPECT_EQ(years->endValue("2020"), 11.5);
  EXPECT_EQ(years->min(), -0.5);
  EXPECT_EQ(years->max(), 47.5);

  // Thirty years of months asked for: a label every second year, no more
  // than twenty.
  const auto one = summarySet({{S("05/2011"), 1, 0}});
  const framework::ChartPlan decades = framework::chartPlanOf(*one, "REGISTROS", SummaryPeriod::Month, 5,
                                                              {QDate(2000, 1, 1), QDate(2029, 12, 31)});
  ASSERT_EQ(decades.bars.size(), 360u);
  std::unique_ptr<QChart> long_(framework::makeChart(decades, "t", "Rescisão (mês)", "Registros"));
  auto* spans = qobject_cast<QCategoryAxis*>(long_->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->count(), 15);
  EXPECT_EQ(spans->categoriesLabels().value(0), "2000");
  EXPECT_EQ(spans->categoriesLabels().value(1), "2002");
  EXPECT_EQ(spans->endValue("2000"), 23.5);
  EXPECT_EQ(spans->max(), 359.5);
}

}  // namespace
