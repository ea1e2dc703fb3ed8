// What an export keeps of what the user typed or reads, read back from the
// files: texts a spreadsheet would evaluate, dated texts as dates, the memo's
// field as a column, the files' modes, the XLSX print setup and the PDF's text.
#include "fixtures/grid_screen.h"
#include "fixtures/written_file.h"
#include "framework/export/GridExport.h"
#include "framework/grid/GridPages.h"
#include "framework/grid/GridTotals.h"
#include "toolkit/DataMemo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>

using gridtest::readFile;
using gridtest::Screen;
using gridtest::zipMember;
using S = std::string;
using framework::ExportFormat;

namespace {

// The sheet's cells by reference: text or number, whether a formula, style.
struct Cell {
  QString value;
  bool number = false;
  bool formula = false;
  int style = 0;
};
std::map<QString, Cell> sheetCells(const QByteArray& xml) {
  std::map<QString, Cell> cells;
  static const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(.*?)</c>)"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression styleRe(QStringLiteral("s=\"([0-9]+)\""));
  static const QRegularExpression valueRe(QStringLiteral("<v>(.*?)</v>"));
  static const QRegularExpression textRe(QStringLiteral("<t[^>]*>(.*?)</t>"), QRegularExpression::DotMatchesEverythingOption);
  for (auto it = cellRe.globalMatch(QString::fromUtf8(xml)); it.hasNext();) {
    const auto m = it.next();
    Cell c;
    if (const auto s = styleRe.match(m.captured(2)); s.hasMatch()) c.style = s.captured(1).toInt();
    const QString inner = m.captured(3);
    c.formula = inner.contains(QStringLiteral("<f>"));
    if (m.captured(2).contains(QStringLiteral("inlineStr"))) {
      c.value = textRe.match(inner).captured(1);
      c.value.replace(QStringLiteral("_x000D_"), QStringLiteral("\r")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    } else {
      c.value = valueRe.match(inner).captured(1);
      c.number = !c.value.isEmpty();
    }
    cells[m.captured(1)] = c;
  }
  return cells;
}

// Per style index: its number format code and whether its font is bold.
struct Style {
  QString format;
  bool bold = false;
};
std::vector<Style> sheetStyles(const QByteArray& xml) {
  const QString s = QString::fromUtf8(xml);
  std::map<int, QString> codes;
  static const QRegularExpression numFmtRe(QStringLiteral("<numFmt numFmtId=\"([0-9]+)\" formatCode=\"([^\"]*)\""));
  for (auto it = numFmtRe.globalMatch(s); it.hasNext();) {
    const auto m = it.next();
    codes[m.captured(1).toInt()] = m.captured(2);
  }
  std::vector<bool> boldFonts;
  const int fonts = int(s.indexOf(QStringLiteral("<fonts")));
  static const QRegularExpression fontRe(QStringLiteral("<font>(.*?)</font>|<font/>"));
  for (auto it = fontRe.globalMatch(s.mid(fonts, s.indexOf(QStringLiteral("</fonts>")) - fonts)); it.hasNext();)
    boldFonts.push_back(it.next().captured(1).contains(QStringLiteral("<b/>")));
  std::vector<Style> styles;
  const int xfs = int(s.indexOf(QStringLiteral("<cellXfs")));
  static const QRegularExpression xfRe(QStringLiteral("<xf numFmtId=\"([0-9]+)\" fontId=\"([0-9]+)\""));
  for (auto it = xfRe.globalMatch(s.mid(xfs, s.indexOf(QStringLiteral("</cellXfs>")) - xfs)); it.hasNext();) {
    const auto m = it.next();
    const int id = m.captured(1).toInt(), font = m.captured(2).toInt();
    styles.push_back({id == 14   ? QStringLiteral("m/d/yyyy")
                      : id == 49 ? QStringLiteral("@")
                      : codes.count(id) ? codes[id]
                                        : QStringLiteral("general"),
                      font < int(boldFonts.size()) && boldFonts[std::size_t(font)]});
  }
  return styles;
}

QStringList csvLines(const QString& path) {
  return QString::fromUtf8(readFile(path).mid(3)).split(QStringLiteral("\r\n"));
}

class ExportValuesTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  QTemporaryDir dir;
  Screen screen;
};

// OWASP's CSV injection cases: a text that begins with what a spreadsheet
// evaluates is neutralized (in an XLSX, a text cell in the text format, which
// an edit keeps a text); a number stays a number, and a text that is a plain
// number stays as typed.
TEST_F(ExportValuesTest, TextsASpreadsheetWouldEvaluateAreKeptAsTyped) {
  struct Case {
    const char* name;
    const char* csv;  // the CSV's cell
    bool textFormat;  // the XLSX cell in the text format ("@")
  } cases[] = {
      {"=1+2", "\"'=1+2\"", true},
      {"@SOMA(1;2)", "\"'@SOMA(1;2)\"", true},
      {"+55 (11) 5555-0000", "\"'+55 (11) 5555-0000\"", true},
      {"-2+3", "\"'-2+3\"", true},
      {"-x", "\"'-x\"", true},
      {"\t=1", "\"'\t=1\"", true},
      {"\r=1", "\"'\r=1\"", true},
      {"-1,50", "-1,50", false},
      {"Ana = Bia", "Ana = Bia", false},
  };
  std::vector<std::vector<wire::Value>> rows;
  for (const Case& c : cases) rows.push_back({S("1"), S(c.name), S("H"), -1234.5, 2.0});
  screen.load(gridtest::packet(rows));

  screen.form->exportActiveGrid(path("a.csv"), ExportFormat::Csv);
  const QString csv = QString::fromUtf8(readFile(path("a.csv")).mid(3));
  // A carriage return inside a quoted cell is not a row's end: split on the
  // cells that end each row (the quantity).
  const QStringList lines = csv.split(QStringLiteral(";2\r\n"));
  ASSERT_EQ(lines.size(), int(std::size(cases)) + 1) << csv.toStdString();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QString line = lines[int(i)].section(QStringLiteral("\r\n"), -1);
    EXPECT_EQ(line, QStringLiteral("%1;Vr. Hora;-1234,50").arg(QString::fromUtf8(cases[i].csv))) << cases[i].name;
  }

  screen.form->exportActiveGrid(path("a.xlsx"), ExportFormat::Xlsx);
  const auto cells = sheetCells(zipMember(path("a.xlsx"), "xl/worksheets/sheet1.xml"));
  const auto styles = sheetStyles(zipMember(path("a.xlsx"), "xl/styles.xml"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const QString row = QString::number(i + 2);
    const Cell& name = cells.at(QStringLiteral("A") + row);
    EXPECT_EQ(name.value, QString::fromUtf8(cases[i].name)) << "a text cell holds the text as typed";
    EXPECT_FALSE(name.number);
    EXPECT_FALSE(name.formula);
    ASSERT_LT(std::size_t(name.style), styles.size());
    EXPECT_EQ(styles[std::size_t(name.style)].format == QStringLiteral("@"), cases[i].textFormat);
    const Cell& value = cells.at(QStringLiteral("C") + row);
    EXPECT_TRUE(value.number);
    EXPECT_EQ(value.value, QStringLiteral("-1234.5"));
  }
}

// A text column whose values begin with a day is a date column, with what
// follows the date in a column of its own; a column with one text that is no
// date stays text.
TEST_F(ExportValuesTest, DatedTextsAreDatesWithTheirKindBeside) {
  struct Case {
    std::vector<const char*> names;
    const char* csvTitles;
    std::vector<const char*> csvNames;  // the first cells of each row
    bool dateCells;
  } cases[] = {
      {{"10/12/2023 - Fusão ou incorporação", "01/02/2024 - Pedido do cliente", ""},
       "Serviço;Tipo de Serviço;Modalidade",
       {"10/12/2023;Fusão ou incorporação", "01/02/2024;Pedido do cliente", ";"},
       true},
      {{"10/12/2023", "01/02/2024", "31/01/2024"}, "Serviço;Modalidade", {"10/12/2023", "01/02/2024", "31/01/2024"}, true},
      {{"10/12/2023 - Fusão", "Sem data", "01/02/2024 - Pedido"},
       "Serviço;Modalidade",
       {"10/12/2023 - Fusão", "Sem data", "01/02/2024 - Pedido"},
       false},
      {{"31/02/2023 - Dia que não existe", "01/02/2024 - Pedido", ""},
       "Serviço;Modalidade",
       {"31/02/2023 - Dia que não existe", "01/02/2024 - Pedido", ""},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    std::vector<std::vector<wire::Value>> rows;
    for (const char* name : c.names) rows.push_back({S("1"), S(name), S("F"), 1.0, 1.0});
    screen.load(gridtest::packet(rows));
    screen.form->exportActiveGrid(path("d.csv"), ExportFormat::Csv);
    const QStringList lines = csvLines(path("d.csv"));
    EXPECT_TRUE(lines.value(0).startsWith(QString::fromUtf8(c.csvTitles) + QLatin1Char(';'))) << lines.value(0).toStdString();
    for (std::size_t i = 0; i < c.csvNames.size(); ++i)
      EXPECT_TRUE(lines.value(int(i) + 1).startsWith(QString::fromUtf8(c.csvNames[i]) + QLatin1Char(';')))
          << lines.value(int(i) + 1).toStdString();

    screen.form->exportActiveGrid(path("d.xlsx"), ExportFormat::Xlsx);
    const auto cells = sheetCells(zipMember(path("d.xlsx"), "xl/worksheets/sheet1.xml"));
    const auto styles = sheetStyles(zipMember(path("d.xlsx"), "xl/styles.xml"));
    const Cell& first = cells.at(QStringLiteral("A2"));
    EXPECT_EQ(first.number, c.dateCells);
    if (c.dateCells) {
      EXPECT_EQ(first.value, QStringLiteral("45270")) << "10/12/2023 as a spreadsheet's day";
      ASSERT_LT(std::size_t(first.style), styles.size());
      EXPECT_EQ(styles[std::size_t(first.style)].format, QStringLiteral("dd/mm/yyyy"));
      EXPECT_EQ(cells.at(QStringLiteral("A3")).value, QStringLiteral("45323"));
    }
  }
}

TEST(ExportValues, SpreadsheetDaysCountFromTheSpreadsheetsOrigin) {
  EXPECT_EQ(framework::spreadsheetDay(1900, 3, 1), 61.0);
  EXPECT_EQ(framework::spreadsheetDay(2023, 12, 10), 45270.0);
  EXPECT_EQ(framework::spreadsheetDay(1899, 12, 31), 1.0);
}

// The memo's field, which no grid column shows, is the export's last column,
// titled as the screen calls it.
TEST_F(ExportValuesTest, ThePagesMemoFieldIsAColumnOfItsOwn) {
  auto* memo = new toolkit::DataMemo(screen.form->tshPadrao);
  memo->setDataSource(screen.form->dtsPadrao);
  memo->setDataField(QStringLiteral("NRSERV"));
  screen.form->setPage({.sheet = screen.form->tshPadrao,
                        .source = screen.form->dtsPadrao,
                        .grid = screen.form->dbgPadrao,
                        .memo = memo,
                        .memoTitle = QStringLiteral("Motivo da Rescisão")});
  screen.load();
  screen.form->exportActiveGrid(path("m.csv"), ExportFormat::Csv);
  const QStringList lines = csvLines(path("m.csv"));
  EXPECT_EQ(lines.value(0), QStringLiteral("Serviço;Modalidade;Vr.Hora;Qt.Horas;Motivo da Rescisão"));
  EXPECT_EQ(lines.value(1), QStringLiteral("\"Suporte; remoto\";Vr. Hora;1234,50;2;001"));
  EXPECT_EQ(lines.value(3), QStringLiteral("Consultoria;Vr. Hora;-0,50;;003"));

  // Shown in the grid, the field is not written twice.
  screen.form->dbgPadrao->addColumn("NRSERV", 40, "Código");
  screen.form->exportActiveGrid(path("m.csv"), ExportFormat::Csv);
  EXPECT_EQ(csvLines(path("m.csv")).value(0), QStringLiteral("Serviço;Modalidade;Vr.Hora;Qt.Horas;Código"));
}

// Every format's file gets the mode the user's umask gives a new file.
TEST_F(ExportValuesTest, FilesFollowTheUmask) {
  screen.load();
  for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
    const mode_t saved = ::umask(mask);
    for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Pdf}) {
      const QString target = path(format == ExportFormat::Csv ? "u.csv" : format == ExportFormat::Pdf ? "u.pdf" : "u.xlsx");
      QFile::remove(target);
      screen.form->exportActiveGrid(target, format);
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << target.toStdString() << " umask " << std::oct << mask;
    }
    ::umask(saved);
  }
}

// Printing the sheet: landscape A4, one page wide, the title row on every
// page, the heading on top and the page numbers below; the title row filters
// the rows, not the totals; the totals bold.
TEST_F(ExportValuesTest, TheXlsxIsSetUpToPrintAndFilter) {
  screen.load();
  framework::ExportOptions options(QStringLiteral("Serviço"));
  options.heading << QStringLiteral("Consulta — Serviço") << QStringLiteral("Rescisão de 01/01/2023 a 31/12/2023");
  options.totalRows = 1;
  framework::exportGrid(*screen.form->dbgPadrao, path("p.xlsx"), ExportFormat::Xlsx, {}, options);
  const QString sheet = QString::fromUtf8(zipMember(path("p.xlsx"), "xl/worksheets/sheet1.xml"));
  const QString workbook = QString::fromUtf8(zipMember(path("p.xlsx"), "xl/workbook.xml"));
  EXPECT_TRUE(sheet.contains(QStringLiteral("<autoFilter ref=\"A1:D3\"/>"))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("<pageSetUpPr fitToPage=\"1\"/>")));
  EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<pageSetup paperSize=\"9\" fitToHeight=\"0\" orientation=\"landscape\"/>")))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("<oddHeader>&amp;LConsulta — Serviço — Rescisão de 01/01/2023 a 31/12/2023</oddHeader>")))
      << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("<oddFooter>&amp;CPágina &amp;P de &amp;N</oddFooter>")));
  EXPECT_TRUE(workbook.contains(QStringLiteral("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'Serviço'!$1:$1</definedName>")))
      << workbook.toStdString();

  const auto cells = sheetCells(sheet.toUtf8());
  const auto styles = sheetStyles(zipMember(path("p.xlsx"), "xl/styles.xml"));
  auto bold = [&](const char* ref) {
    const Cell& c = cells.at(QString::fromLatin1(ref));
    return std::size_t(c.style) < styles.size() && styles[std::size_t(c.style)].bold;
  };
  EXPECT_TRUE(bold("A1")) << "titles";
  EXPECT_FALSE(bold("A2"));
  EXPECT_FALSE(bold("C2"));
  EXPECT_TRUE(bold("A4")) << "the totals row";
  EXPECT_TRUE(bold("C4"));
  EXPECT_EQ(styles[std::size_t(cells.at(QStringLiteral("C4")).style)].format, QStringLiteral("#,##0.00"));
}

QString pdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF as a reader extracts its text: the heading and titles on every
// page, the cells as shown, the totals, "Página N de M".
TEST_F(ExportValuesTest, ThePdfHoldsTheHeadingTitlesRowsAndPageNumbers) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) << "poppler-utils (scripts/deps test)";
  std::vector<std::vector<wire::Value>> rows;
  for (int i = 0; i < 120; ++i) rows.push_back({S("1"), S("Serviço ") + std::to_string(i), S("H"), 1000.0 + i, 1.0});
  rows.push_back({S("T"), S("Total"), std::monostate{}, 127140.0, 121.0});
  screen.load(gridtest::packet(rows));
  framework::ExportOptions options(QStringLiteral("Serviço"));
  options.heading << QStringLiteral("Consulta de teste — Serviço") << QStringLiteral("Rescisão de 01/01/2023 a 31/12/2023");
  options.totalRows = 1;
  framework::exportGrid(*screen.form->dbgPadrao, path("g.pdf"), ExportFormat::Pdf, {}, options);
  const QString text = pdfText(path("g.pdf"));
  const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2) << text.toStdString();
  for (int i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Consulta de teste — Serviço")));
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Rescisão de 01/01/2023 a 31/12/2023")));
    EXPECT_TRUE(pages[i].contains(QRegularExpression(QStringLiteral("Serviço +Modalidade +Vr.Hora +Qt.Horas")))) << pages[i].left(800).toStdString();
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages.size())));
  }
  EXPECT_TRUE(pages.first().contains(QRegularExpression(QStringLiteral("Serviço 0 +Vr. Hora +1.000,00 +1"))));
  EXPECT_TRUE(pages.last().contains(QRegularExpression(QStringLiteral("Serviço 119 +Vr. Hora +1.119,00"))));
  EXPECT_TRUE(pages.last().contains(QRegularExpression(QStringLiteral("Total .*127.140,00 +121"))));
}

// A PDF row is one line: a text's line breaks and tabs are spaces in its
// cell, not lines drawn over the rows below.
TEST_F(ExportValuesTest, APdfCellIsOneLine) {
  struct Case {
    const char* name;
    const char* row;  // as the PDF's text reads it
  } cases[] = {
      {"Linha 1\r\nLinha 2", "Linha 1 Linha 2 +Vr. Hora +1,00"},
      {"Antes\nDepois", "Antes Depois +Vr. Hora +2,00"},
      {"Com\ttab", "Com tab +Vr. Hora +3,00"},
  };
  std::vector<std::vector<wire::Value>> rows;
  double value = 0;
  for (const Case& c : cases) rows.push_back({S("1"), S(c.name), S("H"), ++value, 1.0});
  screen.load(gridtest::packet(rows));
  screen.form->exportActiveGrid(path("l.pdf"), ExportFormat::Pdf);
  const QString text = pdfText(path("l.pdf"));
  QStringList lines = text.split(QLatin1Char('\n'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QRegularExpression row(QStringLiteral("^%1 +1$").arg(QString::fromUtf8(c.row)));
    EXPECT_EQ(lines.filter(row).size(), 1) << text.toStdString();
  }
}

// The screen's totals end its XLSX and its PDF as a bold row: "Total" in the
// first column, each sum in its column's format under it, equal to what the
// screen shows; the filter leaves it out; a CSV, data to read again, has none.
TEST_F(ExportValuesTest, TheScreensTotalsAreTheLastRowOfTheXlsxAndThePdf) {
  struct Case {
    QStringList totalFields;  // empty: the value columns
    std::vector<const char*> summed;
    const char* pdfRow;
  } cases[] = {
      {{}, {"C"}, "(?m)^Total +1.234,00 *$"},
      {{"VRHORA", "QTHORAS"}, {"C", "D"}, "(?m)^Total +1.234,00 +2,25 *$"},
  };
  screen.load();
  const toolkit::DataGrid& grid = *screen.form->dbgPadrao;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totalFields.join(',').toStdString());
    screen.form->setTotalFields(screen.form->dbgPadrao, c.totalFields);
    const std::vector<int> totalled = framework::GridTotals::columnsOfPage(screen.form->activePage());
    ASSERT_EQ(totalled.size(), c.summed.size());

    screen.form->exportActiveGrid(path("t.xlsx"), ExportFormat::Xlsx);
    const QString sheet = QString::fromUtf8(zipMember(path("t.xlsx"), "xl/worksheets/sheet1.xml"));
    const auto cells = sheetCells(sheet.toUtf8());
    const auto styles = sheetStyles(zipMember(path("t.xlsx"), "xl/styles.xml"));
    auto style = [&](const Cell& cell) { return styles.at(std::size_t(cell.style)); };
    EXPECT_TRUE(sheet.contains(QStringLiteral("<autoFilter ref=\"A1:D4\"/>"))) << "the three rows, not the totals";
    const Cell& label = cells.at(QStringLiteral("A5"));
    EXPECT_EQ(label.value, QStringLiteral("Total"));
    EXPECT_FALSE(label.number);
    EXPECT_TRUE(style(label).bold);
    EXPECT_EQ(cells.count(QStringLiteral("B5")), 0u) << "a column with no sum is blank";
    for (std::size_t i = 0; i < totalled.size(); ++i) {
      const Cell& sum = cells.at(QString::fromLatin1(c.summed[i]) + QStringLiteral("5"));
      EXPECT_TRUE(sum.number);
      EXPECT_EQ(sum.value.toDouble(), framework::GridTotals::columnSum(grid, totalled[i]));
      EXPECT_TRUE(style(sum).bold);
      EXPECT_EQ(style(sum).format, style(cells.at(QString::fromLatin1(c.summed[i]) + QStringLiteral("2"))).format)
          << "the column's own format";
    }
    EXPECT_EQ(cells.count(QStringLiteral("A6")), 0u);
    if (totalled.size() == 1) {
      EXPECT_EQ(cells.count(QStringLiteral("D5")), 0u);
    }

    screen.form->exportActiveGrid(path("t.pdf"), ExportFormat::Pdf);
    const QString text = pdfText(path("t.pdf"));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Consultoria +Vr. Hora +-0,50"))));
    EXPECT_TRUE(text.section(QLatin1Char('\f'), 0, 0).contains(QRegularExpression(QString::fromUtf8(c.pdfRow))))
        << text.toStdString();

    screen.form->exportActiveGrid(path("t.csv"), ExportFormat::Csv);
    const QStringList lines = csvLines(path("t.csv"));
    EXPECT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.value(3).startsWith(QStringLiteral("Consultoria;")));
  }
}

}  // namespace
