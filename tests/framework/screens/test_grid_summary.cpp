// The summary of a grid's shown rows and its chart: groups and sums against a
// small fixture, the totals row equal to the screen's, sorting, the chart's
// bars equal to the summary, export and the PNG.
#include "framework/grid/GridTotals.h"
#include "framework/screens/TfrmPadraoGrid.h"
#include "framework/summary/GridSummary.h"
#include "framework/summary/Pivot.h"
#include "framework/summary/SummaryChart.h"
#include "framework/summary/TfrmTabelaDinamica.h"
#include "framework/summary/TfrmResumo.h"
#include "framework/widgets/TfrmAtalhos.h"
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"
#include "wire/packet.h"
#include "fixtures/written_file.h"

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using framework::SummaryPeriod;

namespace {

using S = std::string;
const wire::Value null = std::monostate{};

// Seven rescissions: a client, the rescission (date, then its kind), a coded
// kind shown as words, the monthly value and a rate (no amount).
std::string rows() {
  wire::Packet p;
  p.fields = {{"ID", wire::FieldKind::String, 3, true},     {"NMCLIE", wire::FieldKind::String, 50, false},
              {"RESCISAO", wire::FieldKind::String, 67, false}, {"IDTIPO", wire::FieldKind::String, 1, false},
              {"VRMENSAL", wire::FieldKind::Float, 0, false},   {"VRTAXA", wire::FieldKind::Float, 0, false}};
  p.rows = {{S("1"), S("Óptica Sol"), S("05/01/2021 - Acordo"), S("L"), 100.10, 1.0},
            {S("2"), S("açougue Boi"), S("20/01/2021 - Rescisão"), S("P"), 200.20, 2.0},
            {S("3"), S("Óptica Sol"), S("02/02/2021 - Acordo"), S("L"), 0.05, 3.0},
            {S("4"), S("Zíper & Cia"), S("31/12/2020 - Acordo"), S("X"), null, 4.0},
            {S("5"), S("açougue Boi"), S("15/02/2021 - Acordo"), S("L"), 300.30, 5.0},
            {S("6"), null, S(""), S("P"), 1000.00, 6.0},
            {S("7"), S("Óptica Sol"), S("05/01/2021 - Acordo"), S("P"), 0.01, 7.0}};
  return wire::encodePacket(p);
}

struct SummaryScreen {
  std::unique_ptr<TfrmPadraoGrid> form = std::make_unique<TfrmPadraoGrid>();
  toolkit::RecordSet* set = new toolkit::RecordSet(form.get());
  toolkit::DataGrid* grid = form->dbgPadrao;

  SummaryScreen() {
    form->lblCodTela->setText("TST002");
    set->addField("ID", wire::FieldKind::String, 3);
    set->addField("NMCLIE", wire::FieldKind::String, 50).setDisplayLabel("Cliente");
    set->addField("RESCISAO", wire::FieldKind::String, 67).setDisplayLabel("Rescisão");
    set->addField("IDTIPO", wire::FieldKind::String, 1).onGetText = [](toolkit::Field& f, QString& text, bool) {
      if (f.asString() == "L") text = "Locação";
      if (f.asString() == "P") text = "Pacote";
    };
    set->addField("VRMENSAL", wire::FieldKind::Float).setDisplayFormat("###,##0.00");
    set->addField("VRTAXA", wire::FieldKind::Float).setDisplayFormat("###,##0.00");
    form->dtsPadrao->setDataSet(set);
    grid->clearColumns();
    grid->addColumn("NMCLIE", 150);
    grid->addColumn("RESCISAO", 180);
    grid->addColumn("IDTIPO", 80, "Tipo");
    grid->addColumn("VRMENSAL", 90, "Vr.Mensal", Qt::AlignRight);
    grid->addColumn("VRTAXA", 60, "Taxa", Qt::AlignRight);
    form->runCreate();
    // The rate is no amount: the screen's totals leave it out.
    form->setTotalFields(grid, {"VRMENSAL"});
    set->loadPacket(rows());
  }
  std::vector<int> totalColumns() const { return framework::GridTotals::columnsOf(*grid, {"VRMENSAL"}); }
  int groupingIndex(const std::vector<framework::SummaryGrouping>& all, const QString& title) const {
    for (int i = 0; i < int(all.size()); ++i)
      if (all[std::size_t(i)].title == title) return i;
    return -1;
  }
};

// Label, count and sum of each group of a summary, in its order.
struct Row {
  QString label;
  int count;
  double sum;
  bool operator==(const Row&) const = default;
};
std::vector<Row> groupsOf(const framework::Summary& s) {
  std::vector<Row> out;
  for (const auto& g : s.groups)
    out.push_back({g.null ? framework::blankGroupText() : g.text, g.count, g.sums.empty() ? 0 : g.sums[0]});
  return out;
}
// How a failed comparison of rows shows them.
[[maybe_unused]] void PrintTo(const Row& r, std::ostream* os) { *os << r.label.toStdString() << " " << r.count << " " << r.sum; }

// The rows of a summary record set as shown: group text and count.
QStringList shown(const toolkit::RecordSet& set) {
  QStringList out;
  for (int at = 0; at < set.recordCount(); ++at) {
    toolkit::RecordSet::RowScope scope(set, set.rowAt(at));
    out << set.field(0).displayText() + "=" + set.field(1).displayText();
  }
  return out;
}

// A PDF's text (pdftotext), whole or of one page.
QString pdfText(const QString& pdf, int page = 0) {
  QStringList args;
  if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
  args << pdf << "-";
  QProcess p;
  p.start(QStringLiteral("pdftotext"), args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Its pages (pdfinfo).
int pdfPages(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {pdf});
  p.waitForFinished(30000);
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+([0-9]+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void clickTitle(toolkit::DataGrid* grid, int column) {
  QHeaderView* header = grid->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

TEST(GridSummary, OffersEveryShownColumnAndMonthsAndYearsOfDates) {
  SummaryScreen s;
  s.grid->horizontalHeader()->hideSection(4);  // the rate hidden: not offered
  QStringList titles;
  for (const auto& g : framework::groupingsOf(*s.grid)) titles << g.title;
  EXPECT_EQ(titles, (QStringList{"Cliente", "Rescisão", "Rescisão (mês)", "Rescisão (ano)", "Tipo", "Vr.Mensal"}));
  EXPECT_TRUE(framework::isDateColumn(*s.grid, 1));
  EXPECT_FALSE(framework::isDateColumn(*s.grid, 0));
  EXPECT_FALSE(framework::isDateColumn(*s.grid, 3));
}

TEST(GridSummary, GroupsCountAndSumAsTheRowsRead) {
  SummaryScreen s;
  const auto all = framework::groupingsOf(*s.grid);
  struct Case {
    const char* grouping;
    std::vector<Row> groups;  // in the order of their first row
  } cases[] = {
      {"Cliente", {{"Óptica Sol", 3, 100.16}, {"açougue Boi", 2, 500.50}, {"Zíper & Cia", 1, 0}, {"(em branco)", 1, 1000}}},
      {"Rescisão (mês)", {{"01/2021", 3, 300.31}, {"02/2021", 2, 300.35}, {"12/2020", 1, 0}, {"(em branco)", 1, 1000}}},
      {"Rescisão (ano)", {{"2021", 5, 600.66}, {"2020", 1, 0}, {"(em branco)", 1, 1000}}},
      // Words, not codes; a code without a word reads as nothing.
      {"Tipo", {{"Locação", 3, 400.45}, {"Pacote", 3, 1200.21}, {"(em branco)", 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grouping);
    const int i = s.groupingIndex(all, c.grouping);
    ASSERT_GE(i, 0);
    const framework::Summary summary = framework::summarize(*s.grid, all[std::size_t(i)], s.totalColumns());
    const std::vector<Row> got = groupsOf(summary);
    ASSERT_EQ(got.size(), c.groups.size());
    for (std::size_t g = 0; g < got.size(); ++g) {
      EXPECT_EQ(got[g].label, c.groups[g].label);
      EXPECT_EQ(got[g].count, c.groups[g].count) << got[g].label.toStdString();
      EXPECT_NEAR(got[g].sum, c.groups[g].sum, 1e-9) << got[g].label.toStdString();
    }
    EXPECT_EQ(summary.totalCount, 7);
    ASSERT_EQ(summary.totalSums.size(), 1u);
    EXPECT_EQ(summary.totalSums[0], framework::GridTotals::columnSum(*s.grid, 3));
    EXPECT_EQ(summary.sumTitles, std::vector<QString>{"Vr.Mensal"});
  }
}

TEST(GridSummary, NumberGroupsKeepTheirValueAndFormat) {
  SummaryScreen s;
  const auto all = framework::groupingsOf(*s.grid);
  const framework::Summary summary =
      framework::summarize(*s.grid, all[std::size_t(s.groupingIndex(all, "Taxa"))], s.totalColumns());
  EXPECT_TRUE(summary.numberGroups);
  auto set = framework::summaryRecordSet(summary);
  set->setSortOrder({"GRUPO", true});
  EXPECT_EQ(shown(*set).mid(0, 3), (QStringList{"7,00=1", "6,00=1", "5,00=1"}));
}

TEST(Resumo, ShowsTheGroupsSortedAndTheScreensTotalsUnderThem) {
  SummaryScreen s;
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.cbxAgrupar->currentText(), "Cliente");
  // Sorted by the group at first, as a Brazilian reads the names; the blank
  // group last.
  EXPECT_EQ(shown(*window.cdsResumo()), (QStringList{"açougue Boi=2", "Óptica Sol=3", "Zíper & Cia=1", "(em branco)=1"}));
  EXPECT_EQ(window.dbgResumo->horizontalHeader()->sortIndicatorSection(), 0);
  EXPECT_EQ(window.dbgResumo->columnTitle(0), "Cliente");
  EXPECT_EQ(window.dbgResumo->columnTitle(1), "Registros");
  EXPECT_EQ(window.dbgResumo->columnTitle(2), "Vr.Mensal");
  // The totals row reads as the screen's totals.
  EXPECT_EQ(window.dbgTotal->cellText(0, 0), "Total");
  EXPECT_EQ(window.dbgTotal->cellText(0, 1), "7");
  EXPECT_EQ(window.dbgTotal->cellText(0, 2), "1.600,66");
  EXPECT_EQ(s.form->lblTotais->text(), QString("Registros: 7    Vr.Mensal: 1.600,66"));

  // Sorted by any title: the count down, ties as they came.
  clickTitle(window.dbgResumo, 1);
  clickTitle(window.dbgResumo, 1);
  EXPECT_EQ(shown(*window.cdsResumo()), (QStringList{"Óptica Sol=3", "açougue Boi=2", "Zíper & Cia=1", "(em branco)=1"}));
  // Ctrl+O sorts by the current cell's column: the sum, up.
  window.dbgResumo->setCurrentIndex(window.dbgResumo->model()->index(0, 2));
  window.actOrdenar->trigger();
  EXPECT_EQ(shown(*window.cdsResumo()), (QStringList{"Zíper & Cia=1", "Óptica Sol=3", "açougue Boi=2", "(em branco)=1"}));

  // Another grouping keeps the totals.
  window.cbxAgrupar->setCurrentIndex(window.cbxAgrupar->findText("Rescisão (mês)"));
  EXPECT_EQ(shown(*window.cdsResumo()), (QStringList{"12/2020=1", "01/2021=3", "02/2021=2", "(em branco)=1"}));
  EXPECT_EQ(window.dbgTotal->cellText(0, 2), "1.600,66");
}

TEST(Resumo, OpensOnTheColumnTheScreenIsSortedByAndADateColumnByMonth) {
  SummaryScreen s;
  struct Case {
    int column;  // -1: not sorted
    const char* grouping;
  } cases[] = {{-1, "Cliente"}, {2, "Tipo"}, {1, "Rescisão (mês)"}};
  for (const Case& c : cases) {
    s.set->setSortOrder(c.column < 0 ? toolkit::RecordSet::SortOrder{}
                                     : toolkit::RecordSet::SortOrder{s.grid->columnFieldName(c.column), false});
    framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
    EXPECT_EQ(window.cbxAgrupar->currentText(), c.grouping);
    EXPECT_EQ(window.summary().groupTitle, c.grouping);
  }
}

TEST(Resumo, TheChartsBarsAreTheLargestFirstWhateverTheSummarysOrder) {
  SummaryScreen s;
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  auto barsOf = [&] {
    std::vector<std::pair<QString, double>> out;
    for (const auto& b : window.chartBars()) out.emplace_back(b.label, b.value);
    return out;
  };
  using Bars = std::vector<std::pair<QString, double>>;
  EXPECT_EQ(barsOf(), (Bars{{"Óptica Sol", 3}, {"açougue Boi", 2}, {"Zíper & Cia", 1}, {"(em branco)", 1}}));
  window.cbxGrafico->setCurrentIndex(window.cbxGrafico->findText("Vr.Mensal"));
  EXPECT_EQ(window.chartField(), "VRMENSAL");
  const Bars sums = barsOf();
  ASSERT_EQ(sums.size(), 4u);
  EXPECT_EQ(sums[0], (std::pair<QString, double>{"(em branco)", 1000}));
  EXPECT_EQ(sums[1].first, "açougue Boi");
  EXPECT_NEAR(sums[1].second, 500.50, 1e-9);
  EXPECT_NEAR(sums[2].second, 100.16, 1e-9);
  EXPECT_EQ(sums[3].second, 0);
  // A sort of the summary leaves the bars in the measure's order.
  clickTitle(window.dbgResumo, 2);
  clickTitle(window.dbgResumo, 2);
  EXPECT_EQ(barsOf(), sums);

  // What Qt Charts draws: one set of those values, its categories the groups
  // with their values as the measure writes them, the largest on top
  // (horizontal bars grow from the last category up).
  QChart* chart = window.chtResumo->chart();
  ASSERT_EQ(chart->series().size(), 1);
  auto* series = qobject_cast<QAbstractBarSeries*>(chart->series().first());
  ASSERT_TRUE(series);
  ASSERT_EQ(series->count(), 1);
  QBarSet* set = series->barSets().first();
  ASSERT_EQ(set->count(), int(sums.size()));
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->at(int(sums.size()) - 1), "(em branco) (1.000,00)");
  EXPECT_EQ(axis->at(0), "Zíper & Cia (0,00)");
  for (int i = 0; i < int(sums.size()); ++i) EXPECT_EQ(set->at(int(sums.size()) - 1 - i), sums[std::size_t(i)].second);
  EXPECT_EQ(chart->title(), "Vr.Mensal por Cliente<br>Padrão");
  EXPECT_FALSE(window.lblGrafico->isVisibleTo(&window)) << "every group drawn: nothing to tell";
}

// By month: the chart is the months in time, December 2020 to February 2021,
// the row with no date in its caption; the summary's months export as a
// spreadsheet's dates; the chart and the summary as PDF pages whose text
// holds their titles and totals.
TEST(Resumo, MonthsAreATimeSeriesAndExportAsDates) {
  SummaryScreen s;
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão", "Rescisão de 01/12/2020 a 28/02/2021");
  window.resize(1100, 620);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.cbxAgrupar->setCurrentIndex(window.cbxAgrupar->findText("Rescisão (mês)"));
  std::vector<std::pair<QString, double>> bars;
  for (const auto& b : window.chartBars()) bars.emplace_back(b.label, b.value);
  EXPECT_EQ(bars, (std::vector<std::pair<QString, double>>{{"12/2020", 1}, {"01/2021", 3}, {"02/2021", 2}}));
  EXPECT_EQ(window.chartPlan().kind, framework::ChartKind::Columns);
  EXPECT_EQ(window.lblGrafico->text(), "Sem data: 1 registro");
  EXPECT_EQ(window.chtResumo->chart()->title(),
            "Registros por Rescisão (mês)<br>Padrão — Rescisão de 01/12/2020 a 28/02/2021");

  QTemporaryDir dir;
  window.exportTo(dir.filePath("m.xlsx"), framework::ExportFormat::Xlsx);
  const QString sheet = QString::fromUtf8(gridtest::zipMember(dir.filePath("m.xlsx"), "xl/worksheets/sheet1.xml"));
  // 01/12/2020 is the spreadsheet's day 44166; the totals row's "Total" stays a text.
  EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A2\" s=\"[0-9]+\"><v>44166</v></c>")))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A[0-9]+\" s=\"[0-9]+\" t=\"inlineStr\"><is><t>Total</t>"))));
  const QString styles = QString::fromUtf8(gridtest::zipMember(dir.filePath("m.xlsx"), "xl/styles.xml"));
  EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"mm/yyyy\"")));

  window.saveChart(dir.filePath("g.pdf"));
  EXPECT_TRUE(pdfText(dir.filePath("g.pdf")).contains(QStringLiteral("Registros por Rescisão (mês)")));
  // As SVG: a drawing titled as the chart, with its texts as texts.
  window.saveChart(dir.filePath("g.svg"));
  const QString svg = QString::fromUtf8(gridtest::readFile(dir.filePath("g.svg")));
  EXPECT_TRUE(svg.contains(QStringLiteral("<svg"))) << svg.left(200).toStdString();
  EXPECT_TRUE(svg.contains(QStringLiteral("<title>Registros por Rescisão (mês)"))) << svg.left(600).toStdString();
  window.exportTo(dir.filePath("r.pdf"), framework::ExportFormat::Pdf);
  const QString summaryText = pdfText(dir.filePath("r.pdf"));
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Resumo — Padrão"))) << summaryText.toStdString();
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Agrupado por Rescisão (mês)")));
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Rescisão de 01/12/2020 a 28/02/2021"))) << "the period in the heading";
  EXPECT_TRUE(summaryText.contains(QStringLiteral("1.600,66"))) << "the totals";
  // The rows on the first page, the chart on a page of its own after them.
  EXPECT_TRUE(summaryText.contains(QStringLiteral("Página 1 de 2")));
  EXPECT_EQ(pdfPages(dir.filePath("r.pdf")), 2);
  const QString chartPage = pdfText(dir.filePath("r.pdf"), 2);
  EXPECT_TRUE(chartPage.contains(QStringLiteral("Registros por Rescisão (mês)"))) << chartPage.toStdString();
  EXPECT_TRUE(chartPage.contains(QStringLiteral("01/2021"))) << "the chart's axis";
  EXPECT_TRUE(chartPage.contains(QStringLiteral("Sem data: 1 registro"))) << "its caption";
  EXPECT_TRUE(chartPage.contains(QStringLiteral("Página 2 de 2")));
  EXPECT_FALSE(pdfText(dir.filePath("r.pdf"), 1).contains(QStringLiteral("Registros por Rescisão (mês)")));
}

// Grouped by month or year, the chart covers the whole period the rows were
// asked for (the filter's days), the empty periods at zero; without the days,
// the rows' own first and last.
TEST(Resumo, MonthsAndYearsRunOverThePeriodAskedFor) {
  SummaryScreen s;
  using Bars = std::vector<std::pair<QString, double>>;
  struct Case {
    const char* grouping;
    framework::RowsPeriod days;
    Bars bars;
  } cases[] = {
      {"Rescisão (mês)",
       {QDate(2020, 10, 1), QDate(2021, 4, 30)},
       {{"10/2020", 0}, {"11/2020", 0}, {"12/2020", 1}, {"01/2021", 3}, {"02/2021", 2}, {"03/2021", 0}, {"04/2021", 0}}},
      {"Rescisão (ano)", {QDate(2019, 1, 1), QDate(2022, 12, 31)}, {{"2019", 0}, {"2020", 1}, {"2021", 5}, {"2022", 0}}},
      {"Rescisão (mês)", {}, {{"12/2020", 1}, {"01/2021", 3}, {"02/2021", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grouping);
    framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão", "Rescisão", c.days);
    window.cbxAgrupar->setCurrentIndex(window.cbxAgrupar->findText(c.grouping));
    Bars bars;
    for (const auto& b : window.chartBars()) bars.emplace_back(b.label, b.value);
    EXPECT_EQ(bars, c.bars);
    // The chart Qt draws has those columns.
    auto* axis = qobject_cast<QBarCategoryAxis*>(window.chtResumo->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->count(), int(c.bars.size()));
  }
}

// The window takes any size from its minimum up, within the screen; the
// chart follows it and holds more bars when taller.
TEST(Resumo, TheWindowTakesAnySizeAndTheChartFollows) {
  SummaryScreen s;
  // Forty clients: more than a short chart holds.
  wire::Packet p;
  p.fields = {{"ID", wire::FieldKind::String, 3, true},     {"NMCLIE", wire::FieldKind::String, 50, false},
              {"RESCISAO", wire::FieldKind::String, 67, false}, {"IDTIPO", wire::FieldKind::String, 1, false},
              {"VRMENSAL", wire::FieldKind::Float, 0, false},   {"VRTAXA", wire::FieldKind::Float, 0, false}};
  for (int i = 1; i <= 40; ++i)
    p.rows.push_back({std::to_string(i), S("Cliente ") + std::to_string(i), S("05/01/2021 - Acordo"), S("L"), 1.0, 1.0});
  s.set->loadPacket(wire::encodePacket(p));
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  EXPECT_NE(window.minimumSize(), window.maximumSize()) << "not a fixed size";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QRect room = window.screen()->availableGeometry();
  EXPECT_TRUE(room.contains(window.frameGeometry()));
  EXPECT_LE(window.minimumWidth(), room.width());
  EXPECT_LE(window.minimumHeight(), room.height());

  QSize lastChart;
  int lastBars = 0;
  for (const QSize grown : {QSize(20, 20), QSize(200, 150), QSize(500, 400)}) {
    window.resize(window.minimumSize() + grown);
    QApplication::processEvents();
    SCOPED_TRACE(window.size().height());
    const QSize chart = window.chtResumo->size();
    EXPECT_EQ(window.chtResumo->chart()->size().toSize(), chart) << "the chart fills its view";
    EXPECT_GT(chart.width(), lastChart.width());
    EXPECT_GT(chart.height(), lastChart.height());
    EXPECT_EQ(int(window.chartBars().size()), std::min(40, window.chartBarRoom()));
    EXPECT_GE(int(window.chartBars().size()), lastBars);
    lastChart = chart;
    lastBars = int(window.chartBars().size());
  }
  EXPECT_GT(lastBars, 5) << "a tall window holds more than the least";
  // Below its minimum it does not go.
  window.resize(200, 150);
  QApplication::processEvents();
  EXPECT_EQ(window.size(), window.minimumSize());
}

// The pivot of the fixture: clients down, months across (in time, the rows
// with no date last), each cell the count or the monthly value; totals per
// row, per column and overall, the overall the screen's.
TEST(TabelaDinamica, CellsAndTotalsOfClientsByMonth) {
  SummaryScreen s;
  const auto groupings = framework::groupingsOf(*s.grid);
  auto grouping = [&](const char* title) {
    for (const auto& g : groupings)
      if (g.title == QString::fromUtf8(title)) return g;
    ADD_FAILURE() << title;
    return framework::SummaryGrouping{};
  };
  using Cells = std::vector<std::vector<double>>;
  struct Case {
    int valueColumn;
    Cells cells;
    std::vector<double> rowTotals, columnTotals;
    double total;
  } cases[] = {
      {3,
       {{0, 100.11, 0.05, 0}, {0, 200.20, 300.30, 0}, {0, 0, 0, 0}, {0, 0, 0, 1000}},
       {100.16, 500.50, 0, 1000},
       {0, 300.31, 300.35, 1000},
       1600.66},
      {-1, {{0, 2, 1, 0}, {0, 1, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}, {3, 2, 1, 1}, {1, 3, 2, 1}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valueColumn);
    const framework::Pivot p = framework::pivotOf(*s.grid, grouping("Cliente"), grouping("Rescisão (mês)"), c.valueColumn);
    EXPECT_EQ(p.rows, (QStringList{"Óptica Sol", "açougue Boi", "Zíper & Cia", "(em branco)"}));
    EXPECT_EQ(p.columns, (QStringList{"12/2020", "01/2021", "02/2021", "(em branco)"}));
    ASSERT_EQ(p.cells.size(), c.cells.size());
    for (std::size_t r = 0; r < c.cells.size(); ++r)
      for (std::size_t k = 0; k < c.cells[r].size(); ++k) EXPECT_NEAR(p.cells[r][k], c.cells[r][k], 1e-9) << r << "," << k;
    for (std::size_t r = 0; r < c.rowTotals.size(); ++r) EXPECT_NEAR(p.rowTotals[r], c.rowTotals[r], 1e-9);
    for (std::size_t k = 0; k < c.columnTotals.size(); ++k) EXPECT_NEAR(p.columnTotals[k], c.columnTotals[k], 1e-9);
    EXPECT_EQ(p.total, c.total);
  }
  EXPECT_EQ(framework::pivotOf(*s.grid, grouping("Cliente"), grouping("Tipo"), 3).total,
            framework::GridTotals::columnSum(*s.grid, 3))
      << "the overall total is the screen's";
}

// Months or years on either side cover the whole period the rows were asked
// for, in time, the empty ones at zero, the rows with no date last; the
// totals are the same.
TEST(TabelaDinamica, MonthsAndYearsCoverThePeriodAskedFor) {
  SummaryScreen s;
  const auto groupings = framework::groupingsOf(*s.grid);
  auto grouping = [&](const char* title) { return groupings[std::size_t(s.groupingIndex(groupings, title))]; };
  using Cells = std::vector<std::vector<double>>;
  struct Case {
    const char* down;
    const char* across;
    framework::RowsPeriod days;
    QStringList rows, columns;
    Cells cells;
  } cases[] = {
      {"Cliente",
       "Rescisão (mês)",
       {QDate(2020, 11, 3), QDate(2021, 3, 31)},
       {"Óptica Sol", "açougue Boi", "Zíper & Cia", "(em branco)"},
       {"11/2020", "12/2020", "01/2021", "02/2021", "03/2021", "(em branco)"},
       {{0, 0, 2, 1, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}}},
      {"Rescisão (ano)",
       "Tipo",
       {QDate(2019, 6, 1), QDate(2022, 1, 31)},
       {"2019", "2020", "2021", "2022", "(em branco)"},
       {"Locação", "Pacote", "(em branco)"},
       {{0, 0, 0}, {0, 0, 1}, {3, 2, 0}, {0, 0, 0}, {0, 1, 0}}},
      {"Rescisão (mês)",
       "Rescisão (ano)",
       {},
       {"12/2020", "01/2021", "02/2021", "(em branco)"},
       {"2020", "2021", "(em branco)"},
       {{1, 0, 0}, {0, 3, 0}, {0, 2, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.down) + " / " + c.across);
    const framework::Pivot p = framework::pivotOf(*s.grid, grouping(c.down), grouping(c.across), -1, c.days);
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_EQ(p.columns, c.columns);
    ASSERT_EQ(p.cells.size(), c.cells.size());
    for (std::size_t r = 0; r < c.cells.size(); ++r) EXPECT_EQ(p.cells[r], c.cells[r]) << p.rows[int(r)].toStdString();
    EXPECT_EQ(p.total, 7);
    double sum = 0;
    for (double t : p.columnTotals) sum += t;
    EXPECT_EQ(sum, 7);
  }
}

// Months down export as a spreadsheet's dates, as the summary's do; the
// empty months of the period with them; the PDF ends with the chart.
TEST(TabelaDinamica, MonthsExportAsDatesAndThePdfHoldsTheChart) {
  SummaryScreen s;
  framework::TfrmTabelaDinamica window(*s.grid, s.totalColumns(), "TST002", "Padrão", "Rescisão de 01/11/2020 a 31/03/2021",
                                       {QDate(2020, 11, 1), QDate(2021, 3, 31)});
  EXPECT_NE(window.minimumSize(), window.maximumSize()) << "not a fixed size";
  window.cbxLinhas->setCurrentIndex(window.cbxLinhas->findText("Rescisão (mês)"));
  window.cbxColunas->setCurrentIndex(window.cbxColunas->findText("Tipo"));
  EXPECT_EQ(window.pivot().rows, (QStringList{"11/2020", "12/2020", "01/2021", "02/2021", "03/2021", "(em branco)"}));
  QTemporaryDir dir;
  window.exportTo(dir.filePath("t.xlsx"), framework::ExportFormat::Xlsx);
  const QString sheet = QString::fromUtf8(gridtest::zipMember(dir.filePath("t.xlsx"), "xl/worksheets/sheet1.xml"));
  // 01/11/2020 and 01/03/2021 are the spreadsheet's days 44136 and 44256;
  // the rows with no date and the totals row stay texts.
  struct Cell {
    const char* ref;
    const char* value;
  } dates[] = {{"A2", "44136"}, {"A3", "44166"}, {"A6", "44256"}};
  for (const Cell& c : dates)
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"%1\" s=\"[0-9]+\"><v>%2</v></c>").arg(c.ref, c.value))))
        << c.ref << " " << sheet.toStdString();
  for (const char* text : {"(em branco)", "Total"})
    EXPECT_TRUE(sheet.contains(QRegularExpression(
        QStringLiteral("<c r=\"A[0-9]+\" s=\"[0-9]+\" t=\"inlineStr\"><is><t>%1</t>").arg(QRegularExpression::escape(text)))))
        << text;
  EXPECT_TRUE(QString::fromUtf8(gridtest::zipMember(dir.filePath("t.xlsx"), "xl/styles.xml")).contains("formatCode=\"mm/yyyy\""));

  // Months across are dates in the title row: 11/2020 is B1, 03/2021 F1;
  // the row grouping's title, "(em branco)" and "Total" stay texts.
  window.cbxLinhas->setCurrentIndex(window.cbxLinhas->findText("Tipo"));
  window.cbxColunas->setCurrentIndex(window.cbxColunas->findText("Rescisão (mês)"));
  window.exportTo(dir.filePath("a.xlsx"), framework::ExportFormat::Xlsx);
  const QString across = QString::fromUtf8(gridtest::zipMember(dir.filePath("a.xlsx"), "xl/worksheets/sheet1.xml"));
  for (const Cell& c : {Cell{"B1", "44136"}, Cell{"F1", "44256"}})
    EXPECT_TRUE(across.contains(QRegularExpression(QStringLiteral("<c r=\"%1\" s=\"[0-9]+\"><v>%2</v></c>").arg(c.ref, c.value))))
        << c.ref << " " << across.toStdString();
  for (const char* text : {"Tipo", "(em branco)", "Total"})
    EXPECT_TRUE(across.contains(QRegularExpression(
        QStringLiteral("<c r=\"[A-Z]1\" s=\"[0-9]+\" t=\"inlineStr\"><is><t>%1</t>").arg(QRegularExpression::escape(text)))))
        << text << " " << across.toStdString();

  window.exportTo(dir.filePath("t.pdf"), framework::ExportFormat::Pdf);
  EXPECT_EQ(pdfPages(dir.filePath("t.pdf")), 2);
  const QString chartPage = pdfText(dir.filePath("t.pdf"), 2);
  EXPECT_TRUE(chartPage.contains("Página 2 de 2")) << chartPage.toStdString();
  // No table on that page: its months and kinds are the chart's axis and legend.
  EXPECT_TRUE(chartPage.contains("03/2021")) << chartPage.toStdString();
  EXPECT_TRUE(chartPage.contains("Locação")) << chartPage.toStdString();
}

// The window: sorted by a title, exported as shown with the totals row last.
TEST(TabelaDinamica, SortsByAnyTitleAndExportsAsShown) {
  SummaryScreen s;
  framework::TfrmTabelaDinamica window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  EXPECT_EQ(window.cbxLinhas->currentText(), "Cliente");
  EXPECT_EQ(window.cbxColunas->currentText(), "Rescisão (mês)");
  window.cbxValor->setCurrentIndex(window.cbxValor->findText("Vr.Mensal"));
  ASSERT_TRUE(window.cdsTabela());
  clickTitle(window.dbgTabela, 5);  // "Total", up
  QTemporaryDir dir;
  window.exportTo(dir.filePath("t.csv"), framework::ExportFormat::Csv);
  QFile file(dir.filePath("t.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll().mid(3)).split("\r\n"),
            (QStringList{"Cliente;12/2020;01/2021;02/2021;(em branco);Total", "Zíper & Cia;0,00;0,00;0,00;0,00;0,00",
                         "Óptica Sol;0,00;100,11;0,05;0,00;100,16", "açougue Boi;0,00;200,20;300,30;0,00;500,50",
                         "(em branco);0,00;0,00;0,00;1000,00;1000,00", "Total;0,00;300,31;300,35;1000,00;1600,66", ""}));
  auto* chart = window.chtTabela->chart();
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->series().size(), 1);
}

TEST(Resumo, ExportsTheGroupsAsShownThenTheTotalsAndSavesTheChart) {
  SummaryScreen s;
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  window.resize(900, 500);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  clickTitle(window.dbgResumo, 1);  // by count, up
  QTemporaryDir dir;
  const QString csv = dir.filePath("resumo.csv");
  window.exportTo(csv, framework::ExportFormat::Csv);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll().mid(3)).split("\r\n"),
            (QStringList{"Cliente;Registros;Vr.Mensal", "Zíper & Cia;1;0,00", "(em branco);1;1000,00", "açougue Boi;2;500,50",
                         "Óptica Sol;3;100,16", "Total;7;1600,66", ""}));
  window.exportTo(dir.filePath("resumo.xlsx"), framework::ExportFormat::Xlsx);
  EXPECT_GT(QFile(dir.filePath("resumo.xlsx")).size(), 0);

  const QString png = dir.filePath("grafico.png");
  window.saveChart(png);
  QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), window.chtResumo->size() * 2) << "twice the shown pixels";
  // Something was drawn: not one colour.
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 7)
    for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != image.pixel(0, 0);
  EXPECT_TRUE(varied);

  QStringList reported;
  toolkit::setErrorReporter([&](const QString& m) { reported << m; });
  toolkit::guarded([&] { window.saveChart(dir.filePath("sem-pasta/grafico.png")); });
  toolkit::setErrorReporter({});
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].startsWith("Não foi possível gravar o arquivo")) << reported[0].toStdString();
}

TEST(Resumo, ItsKeysAreOnItsOwnPage) {
  SummaryScreen s;
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  const auto keys = framework::TfrmAtalhos::shortcutsOf(&window);
  auto has = [&](const QString& command, const QString& key) {
    for (const auto& [c, k] : keys)
      if (c.startsWith(command) && k == key) return true;
    return false;
  };
  EXPECT_TRUE(has("Exportar o resumo", "Ctrl+E"));
  EXPECT_TRUE(has("Salvar o gráfico", "Ctrl+G"));
  EXPECT_TRUE(has("Ordenar pela coluna", "Ctrl+O"));
  EXPECT_TRUE(has("Atalhos", "F1"));
  EXPECT_TRUE(has("Fechar o resumo", "Esc"));
  // F1 opens the page over the window.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  bool opened = false;
  testsupport::runWhen([] { return testsupport::visibleWindow("frmAtalhos") != nullptr; }, [&] {
    opened = true;
    auto* page = static_cast<framework::TfrmAtalhos*>(testsupport::visibleWindow("frmAtalhos"));
    EXPECT_GT(page->grdAtalhos->rowCount(), 5);
    page->Close();
  });
  QTest::keyClick(&window, Qt::Key_F1);
  EXPECT_TRUE(opened);
}

TEST(Resumo, ATabLoadedWithNoRowsHasNoGroupsAndZeroTotals) {
  SummaryScreen s;
  wire::Packet p;
  p.fields = {{"ID", wire::FieldKind::String, 3, true},     {"NMCLIE", wire::FieldKind::String, 50, false},
              {"RESCISAO", wire::FieldKind::String, 67, false}, {"IDTIPO", wire::FieldKind::String, 1, false},
              {"VRMENSAL", wire::FieldKind::Float, 0, false},   {"VRTAXA", wire::FieldKind::Float, 0, false}};
  s.set->loadPacket(wire::encodePacket(p));
  framework::TfrmResumo window(*s.grid, s.totalColumns(), "TST002", "Padrão");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.cdsResumo()->recordCount(), 0);
  EXPECT_TRUE(window.chartBars().empty());
  EXPECT_EQ(window.dbgTotal->cellText(0, 1), "0");
  EXPECT_EQ(window.dbgTotal->cellText(0, 2), "0,00");
  // No dates to read: the rescission offers no months.
  EXPECT_EQ(window.cbxAgrupar->findText("Rescisão (mês)"), -1);
}
