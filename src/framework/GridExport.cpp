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

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

constexpr int kProgressStep = 2048;

struct Column {
  int logical;
  QString title;
  Field* field;
  bool number;  // written as a number to a spreadsheet
  int width;
};

std::vector<Column> columnsOf(const DataGrid& grid) {
  std::vector<Column> columns;
  for (int c : grid.visibleColumns()) {
    Field* f = grid.columnField(c);
    const bool number = f && f->kind() != wire::FieldKind::String && !f->onGetText;
    columns.push_back({c, grid.columnTitle(c), f, number, grid.columnWidthPixels(c)});
  }
  return columns;
}

RecordSet* setOf(const DataGrid& grid) { return grid.dataSource() ? grid.dataSource()->dataSet() : nullptr; }

QString displayText(const RecordSet& set, const Field* f, int row) {
  if (!f) return {};
  RecordSet::RowScope scope(set, row);
  return f->displayText();
}

[[noreturn]] void failWrite(const QString& path, const QString& why) {
  throw toolkit::Error(
      QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(QDir::toNativeSeparators(path), why));
}

// Why a file cannot be written there, in the user's words; empty when the
// folder looks writable.
QString folderProblem(const QString& path) {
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

bool report(const ExportProgress& progress, int done, int total) { return !progress || progress(done, total); }

// ---------------------------------------------------------------- CSV

void appendCsvCell(QByteArray& out, const QString& text) {
  const bool special = std::any_of(text.begin(), text.end(), [](QChar ch) {
    return ch == QLatin1Char(';') || ch == QLatin1Char('"') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n');
  });
  if (!special) {
    out += text.toUtf8();
    return;
  }
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  out += '"';
  out += quoted.toUtf8();
  out += '"';
}

void writeCsv(const DataGrid& grid, const QString& path, const ExportProgress& progress) {
  const RecordSet* set = setOf(grid);
  const std::vector<Column> columns = columnsOf(grid);
  QSaveFile file(path);
  // The target is replaced only by commit(): a failure or a cancel leaves the
  // old file (or none) and removes the temporary one.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    const QString problem = folderProblem(path);
    failWrite(path, problem.isEmpty() ? QStringLiteral("o arquivo não pôde ser criado") : problem);
  }

  QByteArray out;
  out.reserve(1 << 20);
  out += "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ';';
    appendCsvCell(out, columns[i].title);
  }
  out += "\r\n";
  auto flush = [&] {
    if (file.write(out) != out.size()) {
      file.cancelWriting();
      failWrite(path, QStringLiteral("falha de gravação (disco cheio?)"));
    }
    out.clear();
  };

  const int rows = set ? set->recordCount() : 0;
  for (int shown = 0; shown < rows; ++shown) {
    const int row = set->rowAt(shown);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) out += ';';
      appendCsvCell(out, displayText(*set, columns[i].field, row));
    }
    out += "\r\n";
    if (out.size() > (1 << 20)) flush();
    if ((shown + 1) % kProgressStep == 0 && !report(progress, shown + 1, rows)) {
      file.cancelWriting();
      throw toolkit::Abort();
    }
  }
  flush();
  report(progress, rows, rows);
  if (!file.commit()) failWrite(path, QStringLiteral("falha ao concluir a gravação (disco cheio?)"));
}

// ---------------------------------------------------------------- XLSX

struct WorkbookDeleter {
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

// The temporary file's name, reserved in the target's folder; removed unless
// kept.
struct TempName {
  QString name;
  bool keep = false;
  ~TempName() {
    if (!keep && !name.isEmpty()) QFile::remove(name);
  }
};

void checkLxw(lxw_error error, const QString& path) {
  if (error != LXW_NO_ERROR) failWrite(path, QStringLiteral("falha ao montar a planilha (%1)").arg(QString::fromUtf8(lxw_strerror(error))));
}

void writeXlsx(const DataGrid& grid, const QString& path, const ExportProgress& progress, const QString& sheetName) {
  const RecordSet* set = setOf(grid);
  const std::vector<Column> columns = columnsOf(grid);
  const int rows = set ? set->recordCount() : 0;
  if (rows > kXlsxMaxRows)
    throw toolkit::Error(QStringLiteral("A planilha comporta no máximo %1 linhas e a grade tem %2; exporte em CSV.")
                             .arg(QLocale().toString(kXlsxMaxRows), QLocale().toString(rows)));
  checkFolder(path);

  const QFileInfo target(path);
  TempName temp;
  {
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open()) failWrite(path, QStringLiteral("sem permissão de gravação na pasta"));
    temp.name = reserve.fileName();
  }
  const QByteArray tempName = QFile::encodeName(temp.name);
  QByteArray tmpdir = QFile::encodeName(target.absolutePath());
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  std::unique_ptr<lxw_workbook, WorkbookDeleter> wb(workbook_new_opt(tempName.constData(), &options));
  if (!wb) failWrite(path, QStringLiteral("sem memória para a planilha"));
  const QByteArray name = xlsxSheetName(sheetName).toUtf8();
  lxw_worksheet* sheet = workbook_add_worksheet(wb.get(), name.constData());
  if (!sheet) failWrite(path, QStringLiteral("falha ao montar a planilha"));

  lxw_format* titleFormat = workbook_add_format(wb.get());
  format_set_bold(titleFormat);
  lxw_format* numberTitleFormat = workbook_add_format(wb.get());
  format_set_bold(numberTitleFormat);
  format_set_align(numberTitleFormat, LXW_ALIGN_RIGHT);
  std::vector<lxw_format*> formats(columns.size(), nullptr);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (c.number && c.field && !c.field->displayFormat().isEmpty()) {
      formats[i] = workbook_add_format(wb.get());
      format_set_num_format(formats[i], spreadsheetNumberFormat(c.field->displayFormat()).toUtf8().constData());
    }
    // In constant-memory mode columns are set before any row is written;
    // widths follow the grid's (pixels).
    worksheet_set_column_pixels(sheet, lxw_col_t(i), lxw_col_t(i), uint32_t(std::max(c.width, 8)), formats[i]);
  }
  for (std::size_t i = 0; i < columns.size(); ++i)
    checkLxw(worksheet_write_string(sheet, 0, lxw_col_t(i), columns[i].title.toUtf8().constData(),
                                    columns[i].number ? numberTitleFormat : titleFormat),
             path);
  // The titles stay in sight while the rows scroll.
  worksheet_freeze_panes(sheet, 1, 0);

  for (int shown = 0; shown < rows; ++shown) {
    const int row = set->rowAt(shown);
    const lxw_row_t r = lxw_row_t(shown) + 1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (!c.field) continue;
      if (c.number) {
        if (set->cellIsNull(row, c.field->index())) continue;
        checkLxw(worksheet_write_number(sheet, r, lxw_col_t(i), set->cellNumber(row, c.field->index()), formats[i]), path);
      } else {
        const QByteArray text = displayText(*set, c.field, row).toUtf8();
        if (!text.isEmpty()) checkLxw(worksheet_write_string(sheet, r, lxw_col_t(i), text.constData(), nullptr), path);
      }
    }
    if ((shown + 1) % kProgressStep == 0 && !report(progress, shown + 1, rows)) throw toolkit::Abort();
  }
  report(progress, rows, rows);

  const lxw_error closed = workbook_close(wb.release());  // frees the workbook
  if (closed != LXW_NO_ERROR) {
    const QString problem = folderProblem(path);
    failWrite(path, problem.isEmpty() ? QStringLiteral("falha de gravação (disco cheio?)") : problem);
  }
  // rename() replaces the target in one step: readers see the old file or the
  // new one, never a part.
  if (std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
    failWrite(path, QStringLiteral("não foi possível substituir o arquivo"));
  temp.keep = true;
}

}  // namespace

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

void exportGrid(const DataGrid& grid, const QString& path, ExportFormat format, const ExportProgress& progress,
                const QString& sheetName) {
  if (format == ExportFormat::Csv)
    writeCsv(grid, path, progress);
  else
    writeXlsx(grid, path, progress, sheetName);
}

void exportGridWithProgress(QWidget* parent, const DataGrid& grid, const QString& path, ExportFormat format,
                            const QString& sheetName) {
  const RecordSet* set = setOf(grid);
  const int rows = set ? set->recordCount() : 0;
  toolkit::ModalScope scope;
  const QString file = QFileInfo(path).fileName();
  QProgressDialog dialog(rows == 1 ? QStringLiteral("Exportando 1 linha para \"%1\"...").arg(file)
                                   : QStringLiteral("Exportando %1 linhas para \"%2\"...").arg(QLocale().toString(rows), file),
                         QStringLiteral("Cancelar"), 0, std::max(rows, 1), parent ? parent->window() : nullptr);
  dialog.setObjectName(QStringLiteral("dlgProgresso"));
  dialog.setWindowTitle(QStringLiteral("Exportar"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(400);
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  dialog.setValue(0);
  exportGrid(
      grid, path, format,
      [&](int done, int) {
        dialog.setValue(done);
        return !dialog.wasCanceled();
      },
      sheetName);
}
