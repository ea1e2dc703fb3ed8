/*
 * Writes a grid to a CSV or XLSX file in runs of rows. exportGrid takes an ExportSnapshot of the
 * grid's columns, asks it for ExportRows of up to 2048 rows and passes each to an ExportWriter,
 * whose backend depends on the format. Runs must arrive in ascending order, and only finish() puts
 * the file under its target name. Errors and cancels travel as exceptions, and the destructors
 * they pass remove the temporary file.
 */
#include "framework/GridExport.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>

// What each writer does with the snapshots it is given.
class ExportWriter::Backend {
 public:
  // Virtual because ExportWriter deletes the backend through this base, and the derived
  // destructors discard an unfinished file.
  virtual ~Backend() = default;
  virtual void write(const ExportRows& rows) = 0;
  virtual void finish() = 0;
};

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

// Rows per snapshot run, and per progress report.
constexpr int kRunRows = 2048;

// Null when the grid has no data source or the source has no record set; callers treat that as
// zero rows.
RecordSet* setOf(const DataGrid& grid) { return grid.dataSource() ? grid.dataSource()->dataSet() : nullptr; }

[[noreturn]] void failWrite(const QString& path, const QString& why) {
  throw toolkit::Error(
      QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(QDir::toNativeSeparators(path), why));
}

// Why a file cannot be written there, in the user's words; empty when the
// folder looks writable.
QString folderProblem(const QString& path) {
  // The checks run from the folder down to the file, so the first one that fails names the most
  // basic cause. A target that does not exist yet is no problem.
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

void checkFolder(const QString& path) {
  const QString problem = folderProblem(path);
  if (!problem.isEmpty()) failWrite(path, problem);
}

// Without a callback the export goes on; calling an empty std::function would throw.
bool report(const ExportProgress& progress, int done, int total) { return !progress || progress(done, total); }

// ---------------------------------------------------------------- CSV

// `text` is UTF-8: the characters that need quoting are ASCII, which never
// stands inside another character's bytes.
void appendCsvCell(QByteArray& out, std::string_view text) {
  // A cell is copied bare unless it holds one of these four characters. For example a;b becomes
  // "a;b" in quotes, and 5" tubo becomes "5"" tubo" with the inner quote doubled, while 1,5 stays
  // bare because the comma does not separate cells here.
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

// Gathers rows in out_ and passes them to the QSaveFile about 1 MiB at a time.
class CsvBackend : public ExportWriter::Backend {
 public:
  CsvBackend(const QString& path, const std::vector<ExportColumn>& columns)
      : path_(path), file_(path), columns_(int(columns.size())) {
    // The target is replaced only by commit(): a failure or a cancel leaves
    // the old file (or none) and removes the temporary one.
    file_.setDirectWriteFallback(false);
    // The folder is examined only after opening has failed, to give the user a reason; if nothing
    // shows, a general text is used.
    if (!file_.open(QIODevice::WriteOnly)) {
      const QString problem = folderProblem(path);
      failWrite(path, problem.isEmpty() ? QStringLiteral("o arquivo não pôde ser criado") : problem);
    }
    out_.reserve(1 << 20);
    // The byte-order mark must be the very first bytes of the file, ahead of the titles.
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
      // Tested after a whole row, so the buffer can pass 1 MiB by as much as one row.
      if (out_.size() > (1 << 20)) flush();
    }
  }

  void finish() override {
    // Rows below the 1 MiB mark are still in out_ and must reach the file before commit() renames
    // it.
    flush();
    if (!file_.commit()) failWrite(path_, QStringLiteral("falha ao concluir a gravação (disco cheio?)"));
  }

 private:
  void flush() {
    // A short count is a failure too. cancelWriting() makes sure that a later commit() cannot
    // replace the target with a truncated file.
    if (file_.write(out_) != out_.size()) {
      file_.cancelWriting();
      failWrite(path_, QStringLiteral("falha de gravação (disco cheio?)"));
    }
    out_.clear();
  }

  QString path_;
  QSaveFile file_;  // destroyed without commit(): its temporary file goes
  int columns_;
  QByteArray out_;
};

// ---------------------------------------------------------------- XLSX

struct WorkbookDeleter {
  // Runs only when the export ends before finish(), which releases the workbook first.
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// The temporary file's name, reserved in the target's folder; removed unless
// kept.
struct TempName {
  QString name;
  bool keep = false;
  // Also runs when the XlsxBackend constructor throws after the name was set, since members
  // already built are destroyed then.
  ~TempName() {
    if (!keep && !name.isEmpty()) QFile::remove(name);
  }
};

void checkLxw(lxw_error error, const QString& path) {
  if (error != LXW_NO_ERROR) failWrite(path, QStringLiteral("falha ao montar a planilha (%1)").arg(QString::fromUtf8(lxw_strerror(error))));
}

// Builds the sheet through libxlsxwriter under a temporary name, then renames it over the target.
// The constructor writes the titles as row 0; write() adds the data below them.
class XlsxBackend : public ExportWriter::Backend {
 public:
  XlsxBackend(const QString& path, const std::vector<ExportColumn>& columns, int rows, const QString& sheetName)
      : path_(path), columns_(columns) {
    // The titles take one row, so 1,048,575 data rows fill the sheet's 1,048,576. Checked before a
    // file is created.
    if (rows > kXlsxMaxRows)
      throw toolkit::Error(QStringLiteral("A planilha comporta no máximo %1 linhas e a grade tem %2; exporte em CSV.")
                               .arg(QLocale().toString(kXlsxMaxRows), QLocale().toString(rows)));
    checkFolder(path);

    const QFileInfo target(path);
    {
      // Creates an empty file with a unique name beside the target, because rename() works only
      // within one file system. Auto-removal is off: the object closes at the end of this block,
      // but the name must stay reserved until the library writes to it.
      QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
      reserve.setAutoRemove(false);
      if (!reserve.open()) failWrite(path, QStringLiteral("sem permissão de gravação na pasta"));
      temp_.name = reserve.fileName();
    }
    tempName_ = QFile::encodeName(temp_.name);
    tmpdir_ = QFile::encodeName(target.absolutePath());
    lxw_workbook_options options{};
    // The library keeps only the current row in memory, so rows must be written in ascending order
    // and cannot be revisited.
    options.constant_memory = LXW_TRUE;
    // The library's own scratch files go to the target's folder too.
    options.tmpdir = tmpdir_.data();
    wb_.reset(workbook_new_opt(tempName_.constData(), &options));
    if (!wb_) failWrite(path, QStringLiteral("sem memória para a planilha"));
    const QByteArray name = xlsxSheetName(sheetName).toUtf8();
    sheet_ = workbook_add_worksheet(wb_.get(), name.constData());
    if (!sheet_) failWrite(path, QStringLiteral("falha ao montar a planilha"));

    lxw_format* titleFormat = workbook_add_format(wb_.get());
    format_set_bold(titleFormat);
    lxw_format* numberTitleFormat = workbook_add_format(wb_.get());
    format_set_bold(numberTitleFormat);
    format_set_align(numberTitleFormat, LXW_ALIGN_RIGHT);
    // A null format means the default one; text columns and number columns without a display
    // format keep it.
    formats_.assign(columns_.size(), nullptr);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const ExportColumn& c = columns_[i];
      if (c.number && !c.numberFormat.isEmpty()) {
        formats_[i] = workbook_add_format(wb_.get());
        format_set_num_format(formats_[i], c.numberFormat.toUtf8().constData());
      }
      // In constant-memory mode columns are set before any row is written;
      // widths follow the grid's (pixels).
      worksheet_set_column_pixels(sheet_, lxw_col_t(i), lxw_col_t(i), uint32_t(std::max(c.widthPixels, 8)), formats_[i]);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i)
      checkLxw(worksheet_write_string(sheet_, 0, lxw_col_t(i), columns_[i].title.toUtf8().constData(),
                                      columns_[i].number ? numberTitleFormat : titleFormat),
               path);
    // The titles stay in sight while the rows scroll.
    worksheet_freeze_panes(sheet_, 1, 0);
  }

  void write(const ExportRows& rows) override {
    std::string text;  // the library takes texts that end in a NUL
    for (int row = 0; row < rows.count(); ++row) {
      // Sheet rows count from 0 and row 0 holds the titles: the first row of the run that starts
      // at 2048 goes to sheet row 2049.
      const lxw_row_t r = lxw_row_t(rows.first() + row) + 1;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const int c = int(i);
        if (columns_[i].number) {
          // A null stays a blank cell; written as 0 it would count in sums and averages.
          if (rows.isNull(row, c)) continue;
          checkLxw(worksheet_write_number(sheet_, r, lxw_col_t(i), rows.number(row, c), formats_[i]), path_);
        } else if (!rows.text(row, c).empty()) {
          text.assign(rows.text(row, c));
          checkLxw(worksheet_write_string(sheet_, r, lxw_col_t(i), text.c_str(), nullptr), path_);
        }
      }
    }
  }

  void finish() override {
    // release() gives up ownership before the call, or the destructor would free the workbook a
    // second time.
    const lxw_error closed = workbook_close(wb_.release());  // frees the workbook
    if (closed != LXW_NO_ERROR) {
      // The folder is examined again here, since it may have changed while the rows were written.
      const QString problem = folderProblem(path_);
      failWrite(path_, problem.isEmpty() ? QStringLiteral("falha de gravação (disco cheio?)") : problem);
    }
    // rename() replaces the target in one step: readers see the old file or
    // the new one, never a part.
    if (std::rename(tempName_.constData(), QFile::encodeName(QFileInfo(path_).absoluteFilePath()).constData()) != 0)
      failWrite(path_, QStringLiteral("não foi possível substituir o arquivo"));
    // After the rename nothing of this export is left under the temporary name, so the destructor
    // must not remove it.
    temp_.keep = true;
  }

 private:
  QString path_;
  std::vector<ExportColumn> columns_;
  // Declared before the workbook: freed after it (its file, its folder name).
  TempName temp_;
  QByteArray tempName_, tmpdir_;
  std::unique_ptr<lxw_workbook, WorkbookDeleter> wb_;
  // The sheet and the formats belong to the workbook and are freed with it.
  lxw_worksheet* sheet_ = nullptr;
  std::vector<lxw_format*> formats_;
};

}  // namespace

ExportFormat exportFormatOf(const QString& path) {
  return path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? ExportFormat::Csv : ExportFormat::Xlsx;
}

QString spreadsheetNumberFormat(const QString& displayFormat) {
  QString format = displayFormat;
  // Matches two or more leading "#" only when a comma follows the integer digits: "###,##0.00"
  // becomes "#,##0.00", while "##0.00" and "#,##0.00" stay as they are.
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
  // Cut before the trailing apostrophes are dropped, because the cut itself can leave one at the
  // end. A name made only of apostrophes ends up empty and takes the default.
  name = name.left(31);
  while (name.endsWith(QLatin1Char('\''))) name.chop(1);
  return name.isEmpty() ? QStringLiteral("Planilha1") : name;
}

// Only reserves room. The cells are then added row by row, left to right, one addText() or
// addNumber() each, so that the three arrays stay in step.
ExportRows::ExportRows(int first, int count, int columns) : first_(first), count_(count), columns_(columns) {
  const std::size_t cells = std::size_t(count) * std::size_t(columns);
  ends_.reserve(cells);
  numbers_.reserve(cells);
  nulls_.reserve(cells);
}

// A cell's text runs from the end of the cell before it to its own end. Adding "ab", "" and "c"
// gives ends_ of 2, 2 and 3, so the third text is the one character at offset 2.
std::string_view ExportRows::text(int row, int column) const {
  const std::size_t c = cell(row, column);
  const std::uint32_t begin = c == 0 ? 0 : ends_[c - 1];
  return std::string_view(pool_).substr(begin, ends_[c] - begin);
}

void ExportRows::addText(std::string_view text) {
  // Ends are 32-bit offsets, so the texts of one run together must stay below 4 GiB.
  pool_.append(text);
  ends_.push_back(std::uint32_t(pool_.size()));
  numbers_.push_back(0);
  nulls_.push_back(0);
}

void ExportRows::addNumber(double value, bool null) {
  // Repeats the previous end, which gives a number cell an empty text and keeps later offsets
  // right.
  ends_.push_back(std::uint32_t(pool_.size()));
  numbers_.push_back(value);
  nulls_.push_back(null ? 1 : 0);
}

ExportSnapshot::ExportSnapshot(const DataGrid& grid, ExportFormat format) : grid_(grid), format_(format) {
  for (int c : grid.visibleColumns()) {
    const Field* f = grid.columnField(c);
    // A field with an onGetText handler is exported as text even when its kind is numeric, so the
    // file shows what the handler makes of the value. A column without a field counts as text too,
    // and its cells are empty.
    const bool number = f && f->kind() != wire::FieldKind::String && !f->onGetText;
    columns_.push_back({grid.columnTitle(c), grid.columnWidthPixels(c), number,
                        number ? spreadsheetNumberFormat(f->displayFormat()) : QString()});
    fields_.push_back(f);
  }
  const RecordSet* set = setOf(grid);
  // Without a record set there are zero rows, and the export writes the titles alone.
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
    // displayText() takes no row argument, so the scope has to name the row; cellNumber() and
    // cellIsNull() receive it directly.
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

// Creates the temporary file and writes the titles, so a bad path raises here, before any row is
// read. The row count and the sheet name matter to XLSX only.
ExportWriter::ExportWriter(const QString& path, ExportFormat format, const std::vector<ExportColumn>& columns, int rows,
                           const QString& sheetName) {
  if (format == ExportFormat::Csv)
    backend_ = std::make_unique<CsvBackend>(path, columns);
  else
    backend_ = std::make_unique<XlsxBackend>(path, columns, rows, sheetName);
}

// Defined here because deleting backend_ needs the complete Backend type, which only this file
// has.
ExportWriter::~ExportWriter() = default;

void ExportWriter::write(const ExportRows& rows) { backend_->write(rows); }

void ExportWriter::finish() { backend_->finish(); }

void exportGrid(const DataGrid& grid, const QString& path, ExportFormat format, const ExportProgress& progress,
                const QString& sheetName) {
  const ExportSnapshot snapshot(grid, format);
  const int rows = snapshot.rowCount();
  ExportWriter writer(path, format, snapshot.columns(), rows, sheetName);
  // 5000 rows go out as 2048, 2048 and 904, with progress reported at 2048 and 4096 here and at
  // 5000 after the loop.
  for (int first = 0; first < rows; first += kRunRows) {
    const int count = std::min(kRunRows, rows - first);
    writer.write(snapshot.rows(first, count));
    // Abort unwinds through the writer, whose destructor discards the temporary file and leaves
    // the target untouched.
    if (count == kRunRows && !report(progress, first + count, rows)) throw toolkit::Abort();
  }
  // The answer is not used: with all rows written, a cancel no longer stops the export.
  report(progress, rows, rows);
  writer.finish();
}

void exportGridWithProgress(QWidget* parent, const DataGrid& grid, const QString& path, ExportFormat format,
                            const QString& sheetName) {
  const RecordSet* set = setOf(grid);
  const int rows = set ? set->recordCount() : 0;
  toolkit::ModalScope scope;
  const QString file = QFileInfo(path).fileName();
  // The maximum is at least 1, because Qt shows a range of 0 to 0 as a bar without an end.
  QProgressDialog dialog(rows == 1 ? QStringLiteral("Exportando 1 linha para \"%1\"...").arg(file)
                                   : QStringLiteral("Exportando %1 linhas para \"%2\"...").arg(QLocale().toString(rows), file),
                         QStringLiteral("Cancelar"), 0, std::max(rows, 1), parent ? parent->window() : nullptr);
  dialog.setObjectName(QStringLiteral("dlgProgresso"));
  dialog.setWindowTitle(QStringLiteral("Exportar"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(400);
  // With auto-reset, reaching the maximum would reset and hide the dialog while finish() still has
  // to complete the file.
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  dialog.setValue(0);
  exportGrid(
      grid, path, format,
      [&](int done, int) {
        // On a modal dialog setValue() also processes events, which is how a click on the cancel
        // button arrives during the export.
        dialog.setValue(done);
        return !dialog.wasCanceled();
      },
      sheetName);
}
