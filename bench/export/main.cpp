// bench_export [ROWS]: a grid like the product-line grid (texts, a coded column
// shown as words, formatted values; 300,000 rows unless told) exported to CSV
// and XLSX in a temporary folder, as the screens export: the writing on the
// worker thread while this one takes the rows (exportGridInBackground), and
// then all on this thread (exportGrid) for comparison. Prints seconds per
// export, its ratio to one pass over every cell's display text, measured in
// the same run, and the ratio each format should stay under. The XLSX is also
// set against its true floor: libxlsxwriter alone (constant-memory mode, as
// ours) writing the same cells, taken beforehand, to a file of its own.
#include "framework/export/GridExport.h"
#include "toolkit/DataGrid.h"
#include "wire/packet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A grid of `rows` rows shaped like the product lines' (texts, a coded column,
// numbers with and without a format), over its own set.
struct Grid {
  toolkit::RecordSet set;
  toolkit::DataSource source;
  toolkit::DataGrid grid;

  explicit Grid(int rows) {
    wire::Packet p;
    p.fields = {{"NMFANTCLIE", wire::FieldKind::String, 50, false}, {"PROPOSTA", wire::FieldKind::String, 25, false},
                {"NMLINPCLIE", wire::FieldKind::String, 50, false}, {"IDMPROCLINPC", wire::FieldKind::String, 1, false},
                {"NRUSUALINPC", wire::FieldKind::Float, 0, false},   {"VRLICENCUSOLINP", wire::FieldKind::Float, 0, false},
                {"VRMENSALIDALINP", wire::FieldKind::Float, 0, false}};
    for (int i = 0; i < rows; ++i)
      p.rows.push_back({std::string("Cliente Exemplo ") + std::to_string(i % 997), std::string("P-") + std::to_string(i),
                        std::string("Linha de produto ") + std::to_string(i % 31), std::string(i % 2 ? "F" : "M"),
                        double(i % 50), i * 1.25, 1000.0 + (i % 10000) / 100.0});
    set.loadPacket(wire::encodePacket(p));
    for (const char* f : {"VRLICENCUSOLINP", "VRMENSALIDALINP"}) set.fieldByName(f).setDisplayFormat("###,##0.00");
    set.fieldByName("IDMPROCLINPC").onGetText = [](toolkit::Field& f, QString& t, bool) {
      t = f.asString() == "F" ? QStringLiteral("Filial") : QStringLiteral("Matriz");
    };
    source.setDataSet(&set);
    grid.setDataSource(&source);
    for (const wire::FieldDesc& f : p.fields) grid.addColumn(QString::fromStdString(f.name), 80);
  }
};

// One pass over every cell's display text: the reference, in seconds.
double passOverTheCells(Grid& g) {
  QElapsedTimer t;
  t.start();
  qsizetype chars = 0;
  for (int r = 0; r < g.set.recordCount(); ++r) {
    toolkit::RecordSet::RowScope scope(g.set, r);
    for (int c = 0; c < g.grid.columnCountDeclared(); ++c) chars += g.grid.columnField(c)->displayText().size();
  }
  const double seconds = t.nsecsElapsed() / 1e9;
  std::printf("referência (textos de %d linhas): %.2f s (%lld caracteres)\n", g.set.recordCount(), seconds,
              (long long)chars);
  return seconds;
}

// libxlsxwriter alone: the same titles, texts and numbers (with the same
// number format), every cell taken before the clock starts. In seconds.
double xlsxFloor(toolkit::DataGrid& grid, const QTemporaryDir& dir) {
  const framework::ExportSnapshot snapshot(grid, framework::ExportFormat::Xlsx);
  const framework::ExportRows cells = snapshot.rows(0, snapshot.rowCount());
  const std::size_t columns = snapshot.columns().size();
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("piso.xlsx")));
  const QByteArray tmp = QFile::encodeName(dir.path());
  QElapsedTimer t;
  t.start();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(tmp.constData());
  lxw_workbook* wb = workbook_new_opt(path.constData(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(wb, "Planilha1");
  lxw_format* money = workbook_add_format(wb);
  format_set_num_format(money, "#,##0.00");
  std::vector<lxw_format*> formats(columns, nullptr);
  for (std::size_t c = 0; c < columns; ++c) {
    if (!snapshot.columns()[c].numberFormat.isEmpty()) formats[c] = money;
    worksheet_write_string(sheet, 0, lxw_col_t(c), snapshot.columns()[c].title.toUtf8().constData(), nullptr);
  }
  std::string text;
  for (int r = 0; r < cells.count(); ++r)
    for (std::size_t c = 0; c < columns; ++c) {
      if (cells.isNull(r, int(c))) continue;
      if (cells.isNumber(r, int(c))) {
        worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), cells.number(r, int(c)), formats[c]);
      } else {
        text.assign(cells.text(r, int(c)));
        worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.c_str(), nullptr);
      }
    }
  workbook_close(wb);
  return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QApplication app(argc, argv);
  Grid g(argc > 1 ? std::atoi(argv[1]) : 300000);
  toolkit::DataGrid& grid = g.grid;
  const double reference = passOverTheCells(g);

  QTemporaryDir dir;
  const double floor = xlsxFloor(grid, dir);
  std::printf("piso XLSX (libxlsxwriter sozinha, as mesmas células): %.2f s  %.1fx a referência\n", floor,
              floor / reference);

  QElapsedTimer t;
  struct Case {
    const char* name;
    framework::ExportFormat format;
    bool background;
    double target;  // the ratio to stay under; 0: none
  } cases[] = {{"CSV", framework::ExportFormat::Csv, true, 1.1},
               // XLSX against libxlsxwriter alone, its floor (below): a pass over
               // the texts is no floor for it (libxlsxwriter alone is 4.4x that).
               {"XLSX", framework::ExportFormat::Xlsx, true, 0},
               {"CSV (um só thread)", framework::ExportFormat::Csv, false, 0},
               {"XLSX (um só thread)", framework::ExportFormat::Xlsx, false, 0}};
  for (const Case& c : cases) {
    const QString path = dir.filePath(c.format == framework::ExportFormat::Csv ? QStringLiteral("grade.csv") : QStringLiteral("grade.xlsx"));
    t.restart();
    if (c.background)
      framework::exportGridInBackground(grid, path, c.format);
    else
      framework::exportGrid(grid, path, c.format);
    const double s = t.nsecsElapsed() / 1e9;
    char goal[64] = "";
    if (c.target > 0)
      std::snprintf(goal, sizeof goal, "  (meta <= %.1fx: %s)", c.target, s / reference <= c.target ? "atingida" : "não atingida");
    std::printf("%-20s %.2f s  %.1fx a referência  %.1f MB%s\n", c.name, s, s / reference,
                QFileInfo(path).size() / 1048576.0, goal);
    if (c.format == framework::ExportFormat::Xlsx)
      std::printf("%-20s %.2fx o piso XLSX  (meta <= 1.2x: %s)\n", "", s / floor,
                  s / floor <= 1.2 ? "atingida" : "não atingida");
  }
  return 0;
}
