// The exports read back as a user's script reads them: the grid's XLSX and
// CSV and the summary's XLSX through openpyxl and pandas (export_readback.py,
// run by the Debian python3 that scripts/deps gives them): the reason typed
// as a column, the rescission's date a date and its kind a text, the texts a
// spreadsheet would evaluate as typed and never formulas, numbers (a negative
// one too) as numbers, the totals row, and the CSV's numbers read by pandas
// with the decimal comma. Skipped only where no python3 with both modules is
// found. With MRV_EXPORT_SAMPLES naming a folder, the files are written there
// and kept, with the grid's PDF (scripts/readback reads them with LibreOffice).
#include "framework/export/GridExport.h"
#include "framework/grid/GridTotals.h"
#include "framework/screens/TfrmPadraoGrid.h"
#include "framework/summary/TfrmResumo.h"
#include "toolkit/DataMemo.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

#ifndef MRV_READBACK_SCRIPT
#error "MRV_READBACK_SCRIPT names export_readback.py"
#endif

namespace {

using S = std::string;
using framework::ExportFormat;
const wire::Value null = std::monostate{};

// Rescissions: the client (among them the texts a spreadsheet would
// evaluate, and a text that is a plain number), the rescission (its date,
// then its kind), the monthly value (a negative one, a million, a blank) and
// the reason the user typed, which the grid does not show.
std::string rows() {
  wire::Packet p;
  p.fields = {{"ID", wire::FieldKind::String, 3, true},
              {"NMCLIE", wire::FieldKind::String, 50, false},
              {"RESCISAO", wire::FieldKind::String, 67, false},
              {"VRMENSAL", wire::FieldKind::Float, 0, false},
              {"MOTIVO", wire::FieldKind::String, 200, false}};
  p.rows = {{S("1"), S("=1+2"), S("10/12/2023 - Fusão ou incorporação"), 1234.5, S("Mudou de cidade; sem aviso")},
            {S("2"), S("@SOMA(1;2)"), S("05/01/2024 - Pedido do cliente"), -250.75, S("Preço \"alto\"")},
            {S("3"), S("+55 (11) 5555-0000"), S("20/01/2024 - Fusão ou incorporação"), 1000000.0, S("Fechou a loja")},
            {S("4"), S("-x"), S("02/02/2024 - Pedido do cliente"), null, S("=HYPERLINK(\"http://exemplo.com\")")},
            {S("5"), S("\tAbas"), S("15/02/2024 - Inadimplência"), 0.05, S("Linha 1\r\nLinha 2")},
            {S("6"), S("\rRetorno"), S("29/02/2024 - Pedido do cliente"), 10.0, S("")},
            {S("7"), S("-1,50"), S(""), -3.0, S("Sem data")}};
  return wire::encodePacket(p);
}

struct RescissionScreen {
  std::unique_ptr<TfrmPadraoGrid> form = std::make_unique<TfrmPadraoGrid>();
  toolkit::RecordSet* set = new toolkit::RecordSet(form.get());
  toolkit::DataGrid* grid = form->dbgPadrao;

  RescissionScreen() {
    form->lblCodTela->setText("TST004");
    set->addField("ID", wire::FieldKind::String, 3);
    set->addField("NMCLIE", wire::FieldKind::String, 50).setDisplayLabel("Cliente");
    set->addField("RESCISAO", wire::FieldKind::String, 67).setDisplayLabel("Rescisão");
    set->addField("VRMENSAL", wire::FieldKind::Float).setDisplayFormat("###,##0.00");
    set->addField("MOTIVO", wire::FieldKind::String, 200);
    form->dtsPadrao->setDataSet(set);
    grid->clearColumns();
    grid->addColumn("NMCLIE", 150);
    grid->addColumn("RESCISAO", 180);
    grid->addColumn("VRMENSAL", 90, "Vr.Mensal", Qt::AlignRight);
    form->runCreate();
    auto* memo = new toolkit::DataMemo(form->tshPadrao);
    memo->setDataSource(form->dtsPadrao);
    memo->setDataField("MOTIVO");
    form->setPage({.sheet = form->tshPadrao,
                   .source = form->dtsPadrao,
                   .grid = grid,
                   .memo = memo,
                   .memoTitle = QStringLiteral("Motivo da Rescisão")});
    set->loadPacket(rows());
  }
};

// One cell a reader should see: row 1 the first under the titles, -1 the
// last; kind "text", "number", "date" (value "aaaa-mm-dd") or "blank"; for
// openpyxl, the number format and the bold when given.
struct Expect {
  int row;
  const char* column;
  const char* kind;
  QJsonValue value = QJsonValue(QJsonValue::Undefined);
  const char* format = nullptr;
  int bold = -1;  // -1: not checked
};

QJsonObject reading(const QString& file, const char* reader, const std::vector<Expect>& cells) {
  QJsonArray out;
  for (const Expect& e : cells) {
    QJsonObject c{{"row", e.row}, {"column", QString::fromUtf8(e.column)}, {"kind", e.kind}};
    if (!e.value.isUndefined()) c["value"] = e.value;
    if (e.format) c["format"] = e.format;
    if (e.bold >= 0) c["bold"] = e.bold == 1;
    out.append(c);
  }
  return {{"file", file}, {"reader", reader}, {"cells", out}};
}

QJsonArray strings(const QStringList& list) { return QJsonArray::fromStringList(list); }

// A python3 that has openpyxl and pandas: Debian's first (where scripts/deps
// installs them), then the one on the PATH.
struct Python {
  QString program;
  QString output;
  int status = -1;
};
Python runReadback(const QString& checks) {
  Python last;
  for (const QString& program : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
    if (program.isEmpty() || !QFile::exists(program)) continue;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral(MRV_READBACK_SCRIPT), checks});
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      return {program, QStringLiteral("no end in 120 s"), -2};
    }
    last = {program, QString::fromUtf8(p.readAll()), p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3};
    if (last.status != 77) return last;
  }
  return last;
}

constexpr int kSkipped = 77;  // the script's "no openpyxl or pandas"

TEST(ExportReadback, OpenpyxlAndPandasReadWhatTheUserTypedAndSees) {
  QTemporaryDir temporary;
  const QString samples = qEnvironmentVariable("MRV_EXPORT_SAMPLES");
  ASSERT_TRUE(samples.isEmpty() || QDir().mkpath(samples));
  const QDir dir(samples.isEmpty() ? temporary.path() : samples);
  RescissionScreen screen;
  const QString gridXlsx = dir.filePath("grade.xlsx"), gridCsv = dir.filePath("grade.csv"),
                summaryXlsx = dir.filePath("resumo.xlsx"), summaryCsv = dir.filePath("resumo.csv");
  screen.form->exportActiveGrid(gridXlsx, ExportFormat::Xlsx);
  screen.form->exportActiveGrid(gridCsv, ExportFormat::Csv);
  // For the eye of whoever runs scripts/readback (the grid's PDF is read
  // back by test_grid_export_values).
  if (!samples.isEmpty()) screen.form->exportActiveGrid(dir.filePath("grade.pdf"), ExportFormat::Pdf);
  const double total = framework::GridTotals::columnSum(*screen.grid, 2);
  ASSERT_DOUBLE_EQ(total, 1000990.8);

  const std::vector<int> valueColumns = framework::GridTotals::valueColumns(*screen.grid);
  framework::TfrmResumo summary(*screen.grid, valueColumns, "TST004", "Padrão");
  summary.resize(900, 500);
  summary.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&summary));
  const int byMonth = summary.cbxAgrupar->findText("Rescisão (mês)");
  ASSERT_GE(byMonth, 0);
  summary.cbxAgrupar->setCurrentIndex(byMonth);
  summary.exportTo(summaryXlsx, ExportFormat::Xlsx);
  summary.exportTo(summaryCsv, ExportFormat::Csv);

  const QStringList gridTitles{"Cliente", "Rescisão", "Tipo de Rescisão", "Vr.Mensal", "Motivo da Rescisão"};
  // What both readers of the grid's XLSX see; openpyxl the formats and the
  // bold besides.
  const std::vector<Expect> gridCells = {
      {1, "Cliente", "text", "=1+2", "@"},
      {2, "Cliente", "text", "@SOMA(1;2)", "@"},
      {3, "Cliente", "text", "+55 (11) 5555-0000", "@"},
      {4, "Cliente", "text", "-x", "@"},
      {5, "Cliente", "text", "\tAbas", "@"},
      {6, "Cliente", "text", "\rRetorno", "@"},
      {7, "Cliente", "text", "-1,50", "General"},
      {1, "Rescisão", "date", "2023-12-10", "dd/mm/yyyy"},
      {6, "Rescisão", "date", "2024-02-29", "dd/mm/yyyy"},
      {7, "Rescisão", "blank"},
      {1, "Tipo de Rescisão", "text", "Fusão ou incorporação", "General"},
      {2, "Tipo de Rescisão", "text", "Pedido do cliente"},
      {1, "Vr.Mensal", "number", 1234.5, "#,##0.00", 0},
      {2, "Vr.Mensal", "number", -250.75, "#,##0.00"},
      {3, "Vr.Mensal", "number", 1000000},
      {4, "Vr.Mensal", "blank"},
      {1, "Motivo da Rescisão", "text", "Mudou de cidade; sem aviso"},
      {2, "Motivo da Rescisão", "text", "Preço \"alto\""},
      {4, "Motivo da Rescisão", "text", "=HYPERLINK(\"http://exemplo.com\")", "@"},
      {5, "Motivo da Rescisão", "text", "Linha 1\r\nLinha 2"},
      {-1, "Cliente", "text", "Total", nullptr, 1},
      {-1, "Rescisão", "blank"},
      {-1, "Tipo de Rescisão", "blank"},
      {-1, "Vr.Mensal", "number", total, "#,##0.00", 1},
      {-1, "Motivo da Rescisão", "blank"},
  };
  std::vector<Expect> pandasGridCells;
  for (Expect e : gridCells) {
    e.format = nullptr;
    e.bold = -1;
    pandasGridCells.push_back(e);
  }
  // The CSV: the texts a spreadsheet would evaluate behind the apostrophe
  // that neutralizes them, no totals row, numbers with the decimal comma and
  // no thousands separator.
  const std::vector<Expect> csvCells = {
      {1, "Cliente", "text", "'=1+2"},
      {2, "Cliente", "text", "'@SOMA(1;2)"},
      {3, "Cliente", "text", "'+55 (11) 5555-0000"},
      {4, "Cliente", "text", "'-x"},
      {5, "Cliente", "text", "'\tAbas"},
      {6, "Cliente", "text", "'\rRetorno"},
      {7, "Cliente", "text", "-1,50"},
      {1, "Rescisão", "date", "2023-12-10"},
      {2, "Rescisão", "date", "2024-01-05"},
      {7, "Rescisão", "blank"},
      {1, "Tipo de Rescisão", "text", "Fusão ou incorporação"},
      {1, "Vr.Mensal", "number", 1234.5},
      {2, "Vr.Mensal", "number", -250.75},
      {3, "Vr.Mensal", "number", 1000000},
      {4, "Vr.Mensal", "blank"},
      {5, "Vr.Mensal", "number", 0.05},
      {1, "Motivo da Rescisão", "text", "Mudou de cidade; sem aviso"},
      {2, "Motivo da Rescisão", "text", "Preço \"alto\""},
      {4, "Motivo da Rescisão", "text", "'=HYPERLINK(\"http://exemplo.com\")"},
      {5, "Motivo da Rescisão", "text", "Linha 1\r\nLinha 2"},
  };
  // The summary by month: months as dates, in time; the totals row the
  // screen's.
  const QStringList summaryTitles{"Rescisão (mês)", "Registros", "Vr.Mensal"};
  const std::vector<Expect> summaryCells = {
      {1, "Rescisão (mês)", "date", "2023-12-01", "mm/yyyy"},
      {2, "Rescisão (mês)", "date", "2024-01-01", "mm/yyyy"},
      {3, "Rescisão (mês)", "date", "2024-02-01", "mm/yyyy"},
      {1, "Registros", "number", 1},
      {2, "Registros", "number", 2},
      {3, "Vr.Mensal", "number", 10.05, "#,##0.00"},
      {2, "Vr.Mensal", "number", 999749.25},
      {-1, "Rescisão (mês)", "text", "Total", nullptr, 1},
      {-1, "Registros", "number", 7, nullptr, 1},
      {-1, "Vr.Mensal", "number", total, "#,##0.00", 1},
  };

  QJsonArray readings;
  QJsonObject r = reading(gridXlsx, "openpyxl", gridCells);
  r["titles"] = strings(gridTitles);
  r["rows"] = 8;
  readings.append(r);
  r = reading(gridXlsx, "pandas-xlsx", pandasGridCells);
  r["titles"] = strings(gridTitles);
  r["numeric"] = strings({"Vr.Mensal"});
  readings.append(r);
  r = reading(gridCsv, "pandas-csv", csvCells);
  r["options"] = QJsonObject{{"sep", ";"},
                             {"decimal", ","},
                             {"encoding", "utf-8-sig"},
                             {"parse_dates", strings({"Rescisão"})},
                             {"dayfirst", true}};
  r["titles"] = strings(gridTitles);
  r["rows"] = 7;
  r["numeric"] = strings({"Vr.Mensal"});
  readings.append(r);
  r = reading(summaryXlsx, "openpyxl", summaryCells);
  r["titles"] = strings(summaryTitles);
  readings.append(r);
  std::vector<Expect> pandasSummaryCells;
  for (Expect e : summaryCells) {
    e.format = nullptr;
    e.bold = -1;
    pandasSummaryCells.push_back(e);
  }
  r = reading(summaryXlsx, "pandas-xlsx", pandasSummaryCells);
  r["numeric"] = strings({"Registros", "Vr.Mensal"});
  readings.append(r);
  // The summary's CSV, as pandas reads a pt-BR file: its totals row is the
  // summary's own (the window shows it as one), its numbers numbers.
  r = reading(summaryCsv, "pandas-csv", {{-1, "Rescisão (mês)", "text", "Total"}, {-1, "Vr.Mensal", "number", total}});
  r["options"] = QJsonObject{{"sep", ";"}, {"decimal", ","}, {"encoding", "utf-8-sig"}};
  r["numeric"] = strings({"Registros", "Vr.Mensal"});
  readings.append(r);

  const QString checks = dir.filePath("verificacoes.json");
  QFile file(checks);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(readings).toJson());
  file.close();

  const Python python = runReadback(checks);
  if (python.status == kSkipped || python.program.isEmpty())
    GTEST_SKIP() << "no python3 with openpyxl and pandas (scripts/deps test installs them): "
                 << python.output.toStdString();
  EXPECT_EQ(python.status, 0) << python.program.toStdString() << "\n" << python.output.toStdString();
  std::cout << python.output.toStdString();
}

}  // namespace
