#include "framework/export/GridExport.h"

#include "framework/export/ExportBackend.h"
#include "framework/export/XlsxLibrary.h"

#include "toolkit/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace framework {

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

// Rows per snapshot run, and per progress report.
constexpr int kRunRows = 2048;

RecordSet* setOf(const DataGrid& grid) { return grid.dataSource() ? grid.dataSource()->dataSet() : nullptr; }

bool report(const ExportProgress& progress, int done, int total) { return !progress || progress(done, total); }

// ---------------------------------------------------------------- CSV

// `text` is UTF-8: the characters that need quoting are ASCII, which never
// stands inside another character's bytes.
void appendCsvCell(QByteArray& out, std::string_view text) {
  const bool special = text.find_first_of(";\"\r\n") != std::string_view::npos;
  if (!special) {
    out.append(text.data(), qsizetype(text.size()));
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

class CsvBackend : public ExportWriter::Backend {
 public:
  CsvBackend(const QString& path, const std::vector<ExportColumn>& columns)
      : path_(path), file_(path), columns_(int(columns.size())) {
    // The target is replaced only by commit(): a failure or a cancel leaves
    // the old file (or none) and removes the temporary one.
    file_.setDirectWriteFallback(false);
    if (!file_.open(QIODevice::WriteOnly)) {
      const QString problem = exportFolderProblem(path);
      failExportWrite(path, problem.isEmpty() ? QStringLiteral("o arquivo não pôde ser criado") : problem);
    }
    out_.reserve(1 << 20);
    out_ += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) out_ += ';';
      const QByteArray title = columns[i].title.toUtf8();
      appendCsvCell(out_, std::string_view(title.constData(), std::size_t(title.size())));
    }
    out_ += "\r\n";
  }

  void write(const ExportRows& rows) override {
    for (int row = 0; row < rows.count(); ++row) {
      for (int c = 0; c < columns_; ++c) {
        if (c) out_ += ';';
        appendCsvCell(out_, rows.text(row, c));
      }
      out_ += "\r\n";
      if (out_.size() > (1 << 20)) flush();
    }
  }

  void close() override { flush(); }

  void commit() override {
    if (!file_.commit()) {
      const QString problem = exportFolderProblem(path_);
      failExportWrite(path_, problem.isEmpty() ? QStringLiteral("falha ao concluir a gravação (disco cheio?)") : problem);
    }
  }

 private:
  void flush() {
    if (file_.write(out_) != out_.size()) {
      file_.cancelWriting();
      failExportWrite(path_, QStringLiteral("falha de gravação (disco cheio?)"));
    }
    out_.clear();
  }

  QString path_;
  QSaveFile file_;  // destroyed without commit(): its temporary file goes
  int columns_;
  QByteArray out_;
};

}  // namespace

void failExportWrite(const QString& path, const QString& why) {
  throw toolkit::Error(
      QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(QDir::toNativeSeparators(path), why));
}

QString exportFolderProblem(const QString& path) {
  const QFileInfo target(path);
  const QFileInfo folder(target.absolutePath());
  if (!folder.exists()) return QStringLiteral("a pasta não existe");
  if (!folder.isDir()) return QStringLiteral("o caminho da pasta não é uma pasta");
  if (!folder.isWritable()) return QStringLiteral("sem permissão de gravação na pasta");
  if (target.exists() && (target.isDir() || !target.isWritable()))
    return target.isDir() ? QStringLiteral("já existe uma pasta com esse nome")
                          : QStringLiteral("o arquivo existente está protegido contra gravação");
  return {};
}

ExportFormat exportFormatOf(const QString& path) {
  return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? ExportFormat::Csv : ExportFormat::Xlsx;
}

QString spreadsheetNumberFormat(const QString& displayFormat) {
  QString format = displayFormat;
  static const QRegularExpression leadingRun(QStringLiteral("^#{2,}(?=[#0]*,)"));
  format.replace(leadingRun, QStringLiteral("#"));
  return format;
}

QString xlsxSheetName(const QString& wanted) {
  QString name = wanted;
  static const QRegularExpression unfit(QStringLiteral("[\\[\\]:*?/\\\\]"));
  name.replace(unfit, QStringLiteral("-"));
  name = name.trimmed();
  while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
  name = name.left(31);
  while (name.endsWith(QLatin1Char('\''))) name.chop(1);
  return name.isEmpty() ? QStringLiteral("Planilha1") : name;
}

ExportRows::ExportRows(int first, int count, int columns) : first_(first), count_(count), columns_(columns) {
  const std::size_t cells = std::size_t(count) * std::size_t(columns);
  ends_.reserve(cells);
  numbers_.reserve(cells);
  nulls_.reserve(cells);
}

std::string_view ExportRows::text(int row, int column) const {
  const std::size_t c = cell(row, column);
  const std::uint32_t begin = c == 0 ? 0 : ends_[c - 1];
  return std::string_view(pool_).substr(begin, ends_[c] - begin);
}

void ExportRows::addText(std::string_view text) {
  pool_.append(text);
  ends_.push_back(std::uint32_t(pool_.size()));
  numbers_.push_back(0);
  nulls_.push_back(0);
}

void ExportRows::addNumber(double value, bool null) {
  ends_.push_back(std::uint32_t(pool_.size()));
  numbers_.push_back(value);
  nulls_.push_back(null ? 1 : 0);
}

ExportSnapshot::ExportSnapshot(const DataGrid& grid, ExportFormat format) : grid_(grid), format_(format) {
  for (int c : grid.visibleColumns()) {
    const Field* f = grid.columnField(c);
    const bool number = f && f->kind() != wire::FieldKind::String && !f->onGetText;
    columns_.push_back({grid.columnTitle(c), grid.columnWidthPixels(c), number,
                        number ? spreadsheetNumberFormat(f->displayFormat()) : QString()});
    fields_.push_back(f);
  }
  const RecordSet* set = setOf(grid);
  rows_ = set ? set->recordCount() : 0;
}

ExportRows ExportSnapshot::rows(int first, int count) const {
  ExportRows out(first, count, int(columns_.size()));
  const RecordSet* set = setOf(grid_);
  if (!set) return out;
  // A CSV writes what the grid shows, numbers too; a spreadsheet takes the
  // numbers themselves.
  const bool numbers = format_ == ExportFormat::Xlsx;
  // Rows as the grid shows them: a sorted grid's in its order.
  for (int shown = first; shown < first + count; ++shown) {
    const int row = set->rowAt(shown);
    RecordSet::RowScope scope(*set, row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Field* f = fields_[i];
      if (numbers && columns_[i].number) {
        out.addNumber(set->cellNumber(row, f->index()), set->cellIsNull(row, f->index()));
      } else {
        const QByteArray text = f ? f->displayText().toUtf8() : QByteArray();
        out.addText(std::string_view(text.constData(), std::size_t(text.size())));
      }
    }
  }
  return out;
}

ExportWriter::ExportWriter(const QString& path, ExportFormat format, const std::vector<ExportColumn>& columns, int rows,
                           const QString& sheetName) {
  if (format == ExportFormat::Csv)
    backend_ = std::make_unique<CsvBackend>(path, columns);
  else
    backend_ = newXlsxBackend({path, &columns, rows, sheetName});
}

ExportWriter::~ExportWriter() = default;

void ExportWriter::write(const ExportRows& rows) { backend_->write(rows); }

void ExportWriter::close() { backend_->close(); }

void ExportWriter::commit() { backend_->commit(); }

void ExportWriter::finish() {
  close();
  commit();
}

void exportGrid(const DataGrid& grid, const QString& path, ExportFormat format, const ExportProgress& progress,
                const QString& sheetName) {
  const ExportSnapshot snapshot(grid, format);
  const int rows = snapshot.rowCount();
  ExportWriter writer(path, format, snapshot.columns(), rows, sheetName);
  for (int first = 0; first < rows; first += kRunRows) {
    const int count = std::min(kRunRows, rows - first);
    writer.write(snapshot.rows(first, count));
    if (count == kRunRows && !report(progress, first + count, rows)) throw toolkit::Abort();
  }
  report(progress, rows, rows);
  writer.finish();
}

}  // namespace framework
