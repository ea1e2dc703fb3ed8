// Export of a grid screen's active grid: what the user sees, read back from
// the CSV and from the XLSX archive (opened with minizip).
#include "fixtures/grid_screen.h"
#include "fixtures/written_file.h"
#include "framework/export/GridExport.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>


#include <map>

using gridtest::Screen;
using gridtest::zipMember;
using gridtest::readFile;

namespace {

// The sheet's cells by reference ("B2"): the text or number and the style.
struct Cell {
  QString value;
  // True only for a cell not marked as a string whose <v> element holds text, so a styled cell
  // with no value stays false.
  bool number = false;
  // An index into the list styleFormats returns; it stays 0, the first cell format, when the cell
  // has no s attribute.
  int style = 0;
};
// Scans the sheet XML with patterns instead of a parser and keys each cell by its reference. A
// cell the sheet doesn't write has no entry at all, which is how the tests tell a blank from an
// empty text.
std::map<QString, Cell> sheetCells(const QByteArray& xml) {
  std::map<QString, Cell> cells;
  // Group 1 is the reference, group 2 the other attributes and group 3 the body. The two endings
  // cover a self-closed cell, whose body is then empty, and one with content. The lazy groups keep
  // a match from running into the next cell.
  static const QRegularExpression cellRe(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(.*?)</c>)"));
  static const QRegularExpression styleRe(QStringLiteral("s=\"([0-9]+)\""));
  static const QRegularExpression valueRe(QStringLiteral("<v>(.*?)</v>"));
  static const QRegularExpression textRe(QStringLiteral("<t[^>]*>(.*?)</t>"));
  auto it = cellRe.globalMatch(QString::fromUtf8(xml));
  while (it.hasNext()) {
    const auto m = it.next();
    Cell c;
    const auto s = styleRe.match(m.captured(2));
    if (s.hasMatch()) c.style = s.captured(1).toInt();
    const QString inner = m.captured(3);
    if (m.captured(2).contains(QStringLiteral("inlineStr")) || m.captured(2).contains(QStringLiteral("t=\"str\""))) {
      c.value = textRe.match(inner).captured(1);
      // The ampersand must be decoded last. An escaped "&amp;quot;" then gives the literal text
      // "&quot;"; in the other order it would be decoded twice, into a plain quote.
      c.value.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    } else {
      c.value = valueRe.match(inner).captured(1);
      c.number = !c.value.isEmpty();
    }
    cells[m.captured(1)] = c;
  }
  return cells;
}

// The number format codes of the styles' cell formats, by style index.
std::vector<QString> styleFormats(const QByteArray& styles) {
  // Holds only the formats the workbook declares itself. An id used by a cell format but absent
  // here falls back to "general" below.
  std::map<int, QString> codes;
  static const QRegularExpression numFmtRe(QStringLiteral("<numFmt numFmtId=\"([0-9]+)\" formatCode=\"([^\"]*)\""));
  for (auto it = numFmtRe.globalMatch(QString::fromUtf8(styles)); it.hasNext();) {
    const auto m = it.next();
    codes[m.captured(1).toInt()] = m.captured(2);
  }
  std::vector<QString> result;
  const QString s = QString::fromUtf8(styles);
  // Only the xf elements inside cellXfs count, because a cell's style is a position in that list.
  // The cellStyleXfs block has xf elements too, and including them would shift every index.
  const int xfs = s.indexOf(QStringLiteral("<cellXfs"));
  static const QRegularExpression xfRe(QStringLiteral("<xf numFmtId=\"([0-9]+)\""));
  for (auto it = xfRe.globalMatch(s.mid(xfs, s.indexOf(QStringLiteral("</cellXfs>")) - xfs)); it.hasNext();) {
    const int id = it.next().captured(1).toInt();
    // The push order is the style index. With only id 164 declared, as "#,##0.00", cell formats
    // using ids 0 and 164 give {"general", "#,##0.00"}, so a cell of style 1 reads as "#,##0.00".
    result.push_back(codes.count(id) ? codes[id] : QStringLiteral("general"));
  }
  return result;
}

// Each test gets its own temporary folder and its own screen, loaded before the test body runs.
// The folder starts empty, so leftovers() can be compared with an exact list of names.
class GridExportTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.load(); }
  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  QStringList leftovers() const {
    // Hidden files are listed so that a temporary file with a dotted name is noticed as well.
    // Subfolders are not listed, and the names come back in QDir's default name order.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir;
  Screen screen;
};

TEST_F(GridExportTest, CsvHoldsTheVisibleColumnsInTheirOrderWithTheTextsShown) {
  // The user moved the value before the name and hid the quantity.
  QHeaderView* header = screen.form->dbgPadrao->horizontalHeader();
  // moveSection takes visual positions, so the logical column 2 is translated first; the shown
  // order becomes 2, 0, 1, 3.
  header->moveSection(header->visualIndex(2), 0);
  // hideSection takes a logical index, so 3 is still Qt.Horas after the move.
  header->hideSection(3);
  screen.form->exportActiveGrid(path("grade.csv"), framework::ExportFormat::Csv);

  const QByteArray bytes = readFile(path("grade.csv"));
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "byte-order mark";
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
  // The last row ends with a line break too, hence the empty last item. A text holding the
  // separator is quoted, quotes inside a text are doubled, and a null value leaves nothing before
  // its semicolon.
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Vr.Hora;Serviço;Modalidade"),
                                QStringLiteral("1234,50;\"Suporte; remoto\";Vr. Hora"),
                                QStringLiteral(";\"Treino \"\"básico\"\"\";Vr. Fixo"),
                                QStringLiteral("-0,50;Consultoria;Vr. Hora"), QString()}));
  EXPECT_EQ(leftovers(), QStringList{QStringLiteral("grade.csv")});
}

TEST_F(GridExportTest, XlsxHoldsNumbersAsNumbersWithTheirFormatAndWordsAsShown) {
  screen.form->exportActiveGrid(path("grade.xlsx"), framework::ExportFormat::Xlsx);
  ASSERT_EQ(leftovers(), QStringList{QStringLiteral("grade.xlsx")}) << "no temporary file stays";
  const auto cells = sheetCells(zipMember(path("grade.xlsx"), "xl/worksheets/sheet1.xml"));
  const std::vector<QString> formats = styleFormats(zipMember(path("grade.xlsx"), "xl/styles.xml"));
  ASSERT_FALSE(cells.empty());

  // Values are compared as the XML holds them, not as the grid shows them: 1234.5 here is 1234,50
  // in the CSV, and the two decimals come from the cell's format.
  struct Expect {
    const char* ref;
    const char* value;
    bool number;
    const char* format;  // null: not checked
  } expected[] = {
      {"A1", "Serviço", false, nullptr},  {"B1", "Modalidade", false, nullptr}, {"C1", "Vr.Hora", false, nullptr},
      {"D1", "Qt.Horas", false, nullptr}, {"A2", "Suporte; remoto", false, nullptr},
      {"B2", "Vr. Hora", false, nullptr}, {"C2", "1234.5", true, "#,##0.00"},   {"D2", "2", true, "general"},
      {"A3", "Treino \"básico\"", false, nullptr}, {"B3", "Vr. Fixo", false, nullptr}, {"D3", "0.25", true, "general"},
      {"C4", "-0.5", true, "#,##0.00"},
  };
  for (const Expect& e : expected) {
    const auto it = cells.find(QString::fromLatin1(e.ref));
    ASSERT_NE(it, cells.end()) << e.ref;
    EXPECT_EQ(it->second.value, QString::fromUtf8(e.value)) << e.ref;
    EXPECT_EQ(it->second.number, e.number) << e.ref;
    if (e.format) {
      // The bound is asserted before the style is used as an index, since an out-of-range access
      // to the vector would be undefined behaviour.
      ASSERT_LT(std::size_t(it->second.style), formats.size()) << e.ref;
      EXPECT_EQ(formats[it->second.style], QString::fromUtf8(e.format)) << e.ref;
    }
  }
  EXPECT_EQ(cells.count(QStringLiteral("C3")), 0u) << "a null value is a blank cell";
  EXPECT_EQ(cells.count(QStringLiteral("D4")), 0u);
}

TEST_F(GridExportTest, TheSheetIsNamedAfterTheTabAndItsTitleRowIsFrozen) {
  // Each of [ ] / : * ? turns into one hyphen, so "[a/b]:" becomes "-a-b--". The last tab name is
  // cut to 31 characters, the longest a sheet name may be.
  struct Case {
    const char* tab;
    const char* sheet;
  } cases[] = {{"Serviço", "Serviço"},
               {"Linha de Produto", "Linha de Produto"},
               // What a sheet name cannot hold, and its length.
               {"Custos [a/b]: 1*2?", "Custos -a-b-- 1-2-"},
               {"Uma aba com um nome bem mais longo que o permitido", "Uma aba com um nome bem mais lo"}};
  for (const Case& c : cases) {
    screen.form->pgcPadrao->setTabText(0, QString::fromUtf8(c.tab));
    // Every pass writes over the same file, so this also exercises an export onto an existing
    // workbook.
    screen.form->exportActiveGrid(path("grade.xlsx"), framework::ExportFormat::Xlsx);
    const QString workbook = QString::fromUtf8(zipMember(path("grade.xlsx"), "xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains(QStringLiteral("<sheet name=\"%1\"").arg(QString::fromUtf8(c.sheet))))
        << c.tab << "\n" << workbook.toStdString();
    const QString sheet = QString::fromUtf8(zipMember(path("grade.xlsx"), "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>")))
        << sheet.left(600).toStdString();
  }
}

TEST_F(GridExportTest, AFileThatCannotBeWrittenIsAClearErrorAndLeavesNothing) {
  const QString notThere = path("sem-pasta/grade.csv");
  // An empty ordinary file, used below as if it were a folder in "arquivo/grade.xlsx". It is also
  // the only file that may remain at the end.
  QFile blocker(path("arquivo"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  struct Case {
    QString target;
    framework::ExportFormat format;
    const char* why;
  } cases[] = {{notThere, framework::ExportFormat::Csv, "a pasta não existe"},
               {path("sem-pasta/grade.xlsx"), framework::ExportFormat::Xlsx, "a pasta não existe"},
               {path("arquivo/grade.xlsx"), framework::ExportFormat::Xlsx, "o caminho da pasta não é uma pasta"},
               {dir.path(), framework::ExportFormat::Csv, "já existe uma pasta com esse nome"}};
  for (const Case& c : cases) {
    try {
      screen.form->exportActiveGrid(c.target, c.format);
      // Reached only when the export returns without throwing. It records the failure and goes on,
      // so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.target.toStdString();
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.")
                                 .arg(QDir::toNativeSeparators(c.target), QString::fromUtf8(c.why)));
    }
  }
  EXPECT_EQ(leftovers(), QStringList{QStringLiteral("arquivo")});
}

TEST_F(GridExportTest, ACancelLeavesTheOldFileAsItWasAndNoTemporaryOne) {
  std::vector<std::vector<wire::Value>> rows;
  // Enough rows for progress to be reported more than once; the cancel below needs a second call.
  for (int i = 0; i < 10000; ++i) rows.push_back({std::to_string(i), std::string("Linha"), std::string("H"), i * 1.0, 1.0});
  screen.load(gridtest::packet(rows));
  for (framework::ExportFormat format : {framework::ExportFormat::Csv, framework::ExportFormat::Xlsx}) {
    const QString target = path(format == framework::ExportFormat::Csv ? "antigo.csv" : "antigo.xlsx");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("antigo");
    old.close();
    int calls = 0;
    EXPECT_THROW(framework::exportGrid(*screen.form->dbgPadrao, target, format, [&](int done, int total) {
                   EXPECT_EQ(total, 10000);
                   EXPECT_GT(done, 0);
                   // Returning false asks for the cancel. The first call returns true and the
                   // second false, so the export must throw Abort and make no third call, which
                   // the count of 2 confirms.
                   return ++calls < 2;
                 }),
                 toolkit::Abort);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(readFile(target), QByteArray("antigo"));
  }
  EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("antigo.csv"), QStringLiteral("antigo.xlsx")}));
}

// The writing needs nothing but what the snapshot took: the rows may change
// or go once taken (as they may while another thread writes), and the file
// holds them as they were taken. A writer never finished leaves no trace.
TEST_F(GridExportTest, TheWritingReadsOnlyWhatTheSnapshotTook) {
  toolkit::DataGrid& grid = *screen.form->dbgPadrao;
  for (framework::ExportFormat format : {framework::ExportFormat::Csv, framework::ExportFormat::Xlsx}) {
    SCOPED_TRACE(format == framework::ExportFormat::Csv ? "csv" : "xlsx");
    // The set is closed further down in each pass, so the rows have to be loaded again before the
    // next snapshot.
    screen.load();
    const framework::ExportSnapshot snapshot(grid, format);
    ASSERT_EQ(snapshot.rowCount(), 3);
    ASSERT_EQ(snapshot.columns().size(), 4u);
    EXPECT_EQ(snapshot.columns()[2].title, QStringLiteral("Vr.Hora"));
    EXPECT_EQ(snapshot.columns()[2].number, true);
    EXPECT_EQ(snapshot.columns()[2].numberFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(snapshot.columns()[1].number, false) << "a coded column is the words it shows";
    const framework::ExportRows head = snapshot.rows(0, 1);
    // The arguments are the first row and a count, so this run holds rows 1 and 2. Inside a run
    // rows count from zero: text(0, 1) is grid row 1, column 1.
    const framework::ExportRows tail = snapshot.rows(1, 2);
    EXPECT_EQ(tail.first(), 1);
    EXPECT_EQ(tail.text(0, 1), "Vr. Fixo");
    // Both runs are taken by now. From here on the writers can draw only on them and on the
    // snapshot's columns.
    screen.set->close();

    const QString target = path(format == framework::ExportFormat::Csv ? "tomada.csv" : "tomada.xlsx");
    {
      // Announces three rows, gets one and leaves the scope without finish(), so its destructor
      // has to clear away whatever it had begun.
      framework::ExportWriter unfinished(target, format, snapshot.columns(), 3, QStringLiteral("Aba"));
      unfinished.write(head);
    }
    EXPECT_EQ(leftovers(), QStringList()) << "a writer never finished leaves nothing";

    framework::ExportWriter writer(target, format, snapshot.columns(), 3, QStringLiteral("Aba"));
    // The runs go in row order, and finish() must come before the file is read back.
    writer.write(head);
    writer.write(tail);
    writer.finish();
    if (format == framework::ExportFormat::Csv) {
      const QStringList lines = QString::fromUtf8(readFile(target).mid(3)).split(QStringLiteral("\r\n"));
      EXPECT_EQ(lines.value(1), QStringLiteral("\"Suporte; remoto\";Vr. Hora;1234,50;2"));
      EXPECT_EQ(lines.value(3), QStringLiteral("Consultoria;Vr. Hora;-0,50;"));
    } else {
      const auto cells = sheetCells(zipMember(target, "xl/worksheets/sheet1.xml"));
      ASSERT_TRUE(cells.count(QStringLiteral("C2")));
      EXPECT_EQ(cells.at(QStringLiteral("C2")).value, QStringLiteral("1234.5"));
      EXPECT_EQ(cells.at(QStringLiteral("A4")).value, QStringLiteral("Consultoria"));
      EXPECT_EQ(cells.count(QStringLiteral("C3")), 0u) << "a null value is a blank cell";
    }
    // The next pass expects an empty folder after its unfinished writer, so this file must go
    // first.
    QFile::remove(target);
  }
}

TEST(GridExportFormat, SpreadsheetFormatsDropTheRedundantLeadingRun) {
  // Only the extra run before the comma is shortened, "###,##0.00" to "#,##0.00"; pictures without
  // it, the empty one included, come back unchanged.
  struct Case {
    const char* picture;
    const char* spreadsheet;
  } cases[] = {{"###,##0.00", "#,##0.00"}, {"#,##0.00", "#,##0.00"}, {"0.00", "0.00"}, {"", ""}, {"0.00%", "0.00%"}};
  for (const Case& c : cases)
    EXPECT_EQ(framework::spreadsheetNumberFormat(QString::fromUtf8(c.picture)), QString::fromUtf8(c.spreadsheet)) << c.picture;
  // The extension is matched whatever its case.
  EXPECT_EQ(framework::exportFormatOf(QStringLiteral("a/b.CSV")), framework::ExportFormat::Csv);
  EXPECT_EQ(framework::exportFormatOf(QStringLiteral("a/b.xlsx")), framework::ExportFormat::Xlsx);
}

}  // namespace
