/*
 * Turns a grid into columns and runs of cells, and passes them to the writer of the chosen format.
 * ExportSnapshot decides once, per column, where its cells come from; rows() then fills an
 * ExportRows by those decisions, and ExportWriter forwards it to a CSV, PDF or XLSX backend.
 * columns_ and sources_ are parallel lists, and the cells of a row follow the same order, so a
 * change to one must be matched in the others. A file is made by writing the runs in order, then
 * close(), then commit().
 */
#include "framework/export/GridExport.h"

#include "framework/export/ExportBackend.h"
#include "framework/export/PdfBackend.h"
#include "framework/export/XlsxLibrary.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/NumberFormat.h"
#include "toolkit/RowOrder.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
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


// No callback counts as "go on".
bool report(const ExportProgress& progress, int done, int total) { return !progress || progress(done, total); }

// ---------------------------------------------------------------- CSV

// `text` is UTF-8: the characters that need quoting are ASCII, which never
// stands inside another character's bytes. A text a spreadsheet would
// evaluate goes quoted behind an apostrophe, which the spreadsheet reads as
// "this is a text".
void appendCsvCell(QByteArray& out, std::string_view text, bool neutralize) {
  // With `neutralize`, the text =A"1 is written as "'=A""1": the apostrophe goes inside the quotes
  // and the inner quote is doubled. Without it, the quote in the text still forces quoting, but no
  // apostrophe is added.
  const bool evaluated = neutralize && evaluatedBySpreadsheet(text);
  const bool special = evaluated || text.find_first_of(";\"\r\n") != std::string_view::npos;
  if (!special) {
    out.append(text.data(), qsizetype(text.size()));
    return;
  }
  out += '"';
  if (evaluated) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Gathers rows in a buffer and passes it to a QSaveFile about every mebibyte, so the memory used
// does not grow with the number of rows.
class CsvBackend : public ExportWriter::Backend {
 public:
  CsvBackend(const QString& path, const std::vector<ExportColumn>& columns)
      : path_(path), file_(path), columns_(int(columns.size())) {
    for (const ExportColumn& c : columns) textColumns_.push_back(!c.number && c.dates == ExportDates::None);
    // The target is replaced only by commit(): a failure or a cancel leaves
    // the old file (or none) and removes the temporary one.
    file_.setDirectWriteFallback(false);
    if (!file_.open(QIODevice::WriteOnly)) {
      const QString problem = exportFolderProblem(path);
      failExportWrite(path, problem.isEmpty() ? QStringLiteral("o arquivo não pôde ser criado") : problem);
    }
    out_.reserve(1 << 20);
    // The mark and the titles only enter the buffer here; they reach the file with the first
    // flush(), which close() makes even when there are no rows.
    out_ += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) out_ += ';';
      const QByteArray title = columns[i].title.toUtf8();
      appendCsvCell(out_, std::string_view(title.constData(), std::size_t(title.size())), true);
    }
    out_ += "\r\n";
  }

  void write(const ExportRows& rows) override {
    for (int row = 0; row < rows.count(); ++row) {
      for (int c = 0; c < columns_; ++c) {
        if (c) out_ += ';';
        appendCsvCell(out_, rows.text(row, c), textColumns_[std::size_t(c)]);
      }
      out_ += "\r\n";
      // Checked after a whole row, so the buffer can pass the limit by one row's length.
      if (out_.size() > (1 << 20)) flush();
    }
  }

  void close() override { flush(); }

  void commit() override {
    // QSaveFile renames its temporary file over the target here, and refuses if an earlier write
    // failed.
    if (!file_.commit()) {
      const QString problem = exportFolderProblem(path_);
      failExportWrite(path_, problem.isEmpty() ? QStringLiteral("falha ao concluir a gravação (disco cheio?)") : problem);
    }
  }

 private:
  void flush() {
    // A short write counts as a failure. cancelWriting() makes a later commit() fail too, so a
    // truncated file cannot replace the target.
    if (file_.write(out_) != out_.size()) {
      file_.cancelWriting();
      failExportWrite(path_, QStringLiteral("falha de gravação (disco cheio?)"));
    }
    out_.clear();
  }

  QString path_;
  QSaveFile file_;  // destroyed without commit(): its temporary file goes
  int columns_;
  std::vector<bool> textColumns_;  // per column: texts that may need neutralizing
  QByteArray out_;
};

}  // namespace

void failExportWrite(const QString& path, const QString& why) {
  // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
  // for a place to fill.
  throw toolkit::Error(
      QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(QDir::toNativeSeparators(path), why));
}

// The checks go from the folder to the file, so the first problem found explains the failure best.
// An empty answer does not promise that a write will work, which is why the callers have a text of
// their own for that case.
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
  if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return ExportFormat::Csv;
  if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return ExportFormat::Pdf;
  return ExportFormat::Xlsx;
}

unsigned fileModeOfUmask() {
  // The umask is read where the kernel tells it without changing it; where
  // it does not, the usual one.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    // The value is octal text after the label: "Umask:" followed by 0022 gives 0666 less 022,
    // which is 0644.
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("Umask:")) return 0666u & ~line.mid(6).trimmed().toUInt(nullptr, 8);
  }
  return 0644u;
}

QString spreadsheetNumberFormat(const QString& displayFormat) {
  QString format = displayFormat;
  // The lookahead asks for a comma after the run, so "###,##0.00" becomes "#,##0.00", while
  // "##0.00", which has no thousands mark, stays as it is.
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
  // Cut before the trailing apostrophes are removed, because the cut can leave one at the new end;
  // removing them can only shorten the name further.
  name = name.left(31);
  while (name.endsWith(QLatin1Char('\''))) name.chop(1);
  return name.isEmpty() ? QStringLiteral("Planilha1") : name;
}

// Only reserves room: the cells come from addText() and addNumber(), one call per cell. A skipped
// or extra call would shift each later cell, since a cell is found by its position alone.
ExportRows::ExportRows(int first, int count, int columns) : first_(first), count_(count), columns_(columns) {
  const std::size_t cells = std::size_t(count) * std::size_t(columns);
  ends_.reserve(cells);
  numbers_.reserve(cells);
  kinds_.reserve(cells);
}

// A text begins where the previous cell's ended. Cells "ab", a number and "cde" give the ends 2,
// 2, 5, so the third text is 3 bytes from offset 2 and the number's text is empty. The view points
// into the pool and must not outlive this object or a later addText().
std::string_view ExportRows::text(int row, int column) const {
  const std::size_t c = cell(row, column);
  const std::uint32_t begin = c == 0 ? 0 : ends_[c - 1];
  return std::string_view(pool_).substr(begin, ends_[c] - begin);
}

void ExportRows::addText(std::string_view text) {
  pool_.append(text);
  // Offsets have 32 bits, so the texts of one run must stay below 4 GiB in total.
  ends_.push_back(std::uint32_t(pool_.size()));
  numbers_.push_back(0);
  kinds_.push_back(kText);
}

void ExportRows::addNumber(double value, bool null) {
  // Repeats the last end, which gives the cell an empty text and keeps the lists the same length.
  ends_.push_back(std::uint32_t(pool_.size()));
  numbers_.push_back(value);
  kinds_.push_back(null ? kNull : kNumber);
}

bool evaluatedBySpreadsheet(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) return false;
  // A plain number ("-1,50", "+3") is what it says; anything else after the
  // sign is read as a formula.
  static const QRegularExpression plainNumber(QStringLiteral("^[-+]?[0-9][0-9.]*(,[0-9]+)?$|^[-+]?[0-9]+(\\.[0-9]+)?$"));
  // "-1,50" and "+1.234,56" match and are left alone; "-1+2" and a lone "-" do not, and are
  // reported. The pattern allows just a sign or a digit first, so a text that begins with "=",
  // "@", a tab or a carriage return is reported whatever follows.
  return !plainNumber.match(QString::fromUtf8(text.data(), qsizetype(text.size()))).hasMatch();
}

double spreadsheetDay(int year, int month, int day) {
  // 01/03/1900 gives 61, the number Excel has for it. Excel counts a 29/02/1900 that did not
  // exist, so the days before that differ by one. An invalid date gives 0, as daysTo() does.
  return double(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

namespace {

// A date column's date: a day, "mm/aaaa" or "aaaa" as the column holds.
struct TextDate {
  QDate date;
  int length = 0;  // characters taken; 0: none
};
TextDate dateOf(QStringView text, ExportDates dates) {
  if (dates == ExportDates::Year) {
    // The lookahead refuses "20215" and "2021/03", whose first four digits are not the whole year,
    // but takes "2021 - x".
    static const QRegularExpression year(QStringLiteral("^([0-9]{4})(?![0-9/])"));
    const auto m = year.match(text.toString());
    return m.hasMatch() ? TextDate{QDate(m.captured(1).toInt(), 1, 1), 4} : TextDate{};
  }
  const toolkit::LeadingDate d = toolkit::leadingDate(text);
  // Months need a date without a day, other kinds one with a day: "03/2021" is no date for Day.
  // None behaves as Day here, and rows() relies on that for the Rest half of a split column, whose
  // `dates` is None.
  if (!d.valid() || (d.day == 0) != (dates == ExportDates::Month)) return {};
  return {QDate(d.year, d.month, d.day == 0 ? 1 : d.day), d.length};
}

// What follows a date in a dated text: "10/12/2023 - Fusão" gives "Fusão".
QStringView restAfter(QStringView text, int length) {
  // The result is a view into `text`, which has to stay alive while it is used. One hyphen is
  // dropped, so a second one stays in the rest.
  QStringView rest = text.mid(length).trimmed();
  if (rest.startsWith(u'-')) rest = rest.mid(1).trimmed();
  return rest;
}

// A text column whose every value with something to read begins with a day
// ("dd/mm/aaaa"), at least one of them, is a date column; when some go on
// after the date, it is two columns.
enum class Dated { No, Date, DateAndRest };
Dated datedColumn(const RecordSet& set, const Field& f) {
  Dated dated = Dated::No;
  // Looks at the stored texts of the whole record set, since a single value without a date decides
  // against the column.
  for (int row = 0; row < set.recordCount(); ++row) {
    const std::optional<std::string_view> stored = set.storedText(row, f.index());
    if (!stored || stored->empty()) continue;
    const QString text = QString::fromUtf8(stored->data(), qsizetype(stored->size()));
    const toolkit::LeadingDate d = toolkit::leadingDate(text);
    // Blank values were skipped above, so a column with nothing but blanks also ends as No.
    if (!d.valid() || d.day == 0) return Dated::No;
    // DateAndRest is final among dated values: "10/12/2023 - Fusão" sets it, and a bare date later
    // does not turn it back to Date.
    if (!restAfter(text, d.length).isEmpty()) dated = Dated::DateAndRest;
    else if (dated == Dated::No) dated = Dated::Date;
  }
  return dated;
}

QString dateFormatOf(ExportDates dates) { return spreadsheetDateFormat(dates); }

// A number as a CSV cell: the grid's decimals and decimal comma, no
// thousands separator.
QString csvNumberFormat(const QString& displayFormat) {
  QString format = displayFormat;
  // The thousands mark of the picture ("," outside quotes) goes; a
  // literal text keeps its commas.
  QChar quote;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u',') {
      // Steps back after the removal so that the character that moved into this place is looked at
      // as well. "#,##0.00" becomes "###0.00", and a comma between quotes is kept.
      format.remove(i--, 1);
    }
  }
  return format;
}

}  // namespace

QString spreadsheetDateFormat(ExportDates dates) {
  switch (dates) {
    case ExportDates::Day: return QStringLiteral("dd/mm/yyyy");
    case ExportDates::Month: return QStringLiteral("mm/yyyy");
    case ExportDates::Year: return QStringLiteral("yyyy");
    case ExportDates::None: break;
  }
  return {};
}

std::optional<double> spreadsheetDayOf(QStringView text, ExportDates dates) {
  if (dates == ExportDates::None) return std::nullopt;
  const TextDate d = dateOf(text, dates);
  // The date must take the whole text: "10/12/2023" gives 45270, but "10/12/2023 - Fusão" gives
  // none because only its first 10 characters are the date.
  if (d.length == 0 || d.length != text.size()) return std::nullopt;
  return spreadsheetDay(d.date.year(), d.date.month(), d.date.day());
}

bool writesTotalsRow(ExportFormat format, const ExportOptions& options) {
  // Both the snapshot's row count and the writer's number of bold rows depend on this answer, so
  // they agree on whether the row exists.
  return format != ExportFormat::Csv && !options.columnTotals.empty();
}

// The first case that fits wins: a number field, a column declared as dates, a text column found
// to hold dates, then plain text. Each push to columns_ needs its push to sources_, and a split
// column makes two of both.
void ExportSnapshot::addColumn(const DataGrid& grid, int c, const ExportOptions& options) {
  const Field* f = grid.columnField(c);
  const QString title = grid.columnTitle(c);
  const int width = grid.columnWidthPixels(c);
  // A field with a text handler can show something other than its value, so it is exported as the
  // text it shows.
  const bool number = f && f->kind() != wire::FieldKind::String && !f->onGetText;
  ExportDates dates = ExportDates::None;
  // When a column is listed twice, the last kind counts.
  for (const auto& [column, kind] : options.dateColumns)
    if (column == c) dates = kind;
  if (number) {
    columns_.push_back({title, width, true, spreadsheetNumberFormat(f->displayFormat()), ExportDates::None, true});
    sources_.push_back({f, Part::Whole, c});
  } else if (dates != ExportDates::None && f) {
    columns_.push_back({title, width, true, dateFormatOf(dates), dates});
    sources_.push_back({f, Part::Date});
  } else if (const Dated dated = f && f->kind() == wire::FieldKind::String && !f->onGetText && grid.dataSet()
                                       ? datedColumn(*grid.dataSet(), *f)
                                       : Dated::No;
             dated != Dated::No) {
    // The split date half needs no more than a date's width, measured with one digit to spare and
    // 8 pixels more, while the rest keeps the full width of the grid column.
    const QFontMetrics metrics(grid.font());
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("00/00/00000")) + 8;
    columns_.push_back({title, dated == Dated::Date ? width : std::min(width, dateWidth), true,
                        dateFormatOf(ExportDates::Day), ExportDates::Day});
    sources_.push_back({f, Part::Date});
    if (dated == Dated::DateAndRest) {
      columns_.push_back({QStringLiteral("Tipo de %1").arg(title), width, false, {}});
      sources_.push_back({f, Part::Rest});
    }
  } else {
    columns_.push_back({title, width, false, {}});
    sources_.push_back({f, Part::Whole, c});
  }
}

// Keeps a reference to the grid, which must outlive the snapshot. Columns, row count and sums are
// fixed here, but rows() reads the cells later, so the record set should not change between runs.
ExportSnapshot::ExportSnapshot(const DataGrid& grid, ExportFormat format, const ExportOptions& options)
    : grid_(grid), format_(format) {
  for (int c : grid.visibleColumns()) addColumn(grid, c, options);
  // The extra fields that no shown column holds already.
  for (const auto& [f, title] : options.extraFields) {
    // sources_ grows in this loop, so an extra field listed twice is written once.
    if (!f || std::any_of(sources_.begin(), sources_.end(), [f = f](const Source& s) { return s.field == f; })) continue;
    // `number` is false, so even a number field is written here as its displayed text.
    columns_.push_back({title.isEmpty() ? f->displayLabel() : title, 300, false, {}});
    sources_.push_back({f, Part::Whole});
  }
  const RecordSet* set = grid.dataSet();
  rows_ = set ? set->shownCount() : 0;
  // Each sum under the column that shows its field whole.
  totalsRow_ = writesTotalsRow(format, options);
  if (totalsRow_) {
    // One entry per column, as addTotals() indexes it by column; it stays empty when there is no
    // totals row.
    totals_.assign(columns_.size(), std::nullopt);
    for (std::size_t i = 0; i < sources_.size(); ++i)
      for (const auto& [column, sum] : options.columnTotals)
        if (sources_[i].field && sources_[i].part == Part::Whole && sources_[i].gridColumn == column) totals_[i] = sum;
  }
}

void ExportSnapshot::addTotals(ExportRows& out) const {
  // "Total" in the first column that holds no sum.
  std::size_t label = 0;
  while (label < totals_.size() && totals_[label]) ++label;
  // Sums of none, 10, none give "Total", 10 and a blank. If each column has a sum, `label` is past
  // the end and the word is left out.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const ExportColumn& column = columns_[i];
    if (const std::optional<double> sum = totals_[i]) {
      if (format_ == ExportFormat::Xlsx && column.number) {
        out.addNumber(*sum, false);
      } else {
        // The field is not null here: the constructor gives a sum just to columns that have one.
        const QByteArray text = toolkit::formatFloat(sources_[i].field->displayFormat(), *sum).toUtf8();
        out.addText(std::string_view(text.constData(), std::size_t(text.size())));
      }
    } else if (i == label) {
      out.addText("Total");
    } else {
      out.addNumber(0, true);
    }
  }
}

ExportRows ExportSnapshot::rows(int first, int count) const {
  ExportRows out(first, count, int(columns_.size()));
  const RecordSet* set = grid_.dataSet();  // null: no rows (rows_ is 0)
  // A spreadsheet takes numbers and dates themselves; a CSV and a PDF their
  // texts (a CSV's numbers without the thousands separator).
  const bool values = format_ == ExportFormat::Xlsx;
  // Worked out once per run instead of once per cell; entries for other columns stay empty and are
  // not read.
  std::vector<QString> csvFormats(columns_.size());
  if (format_ == ExportFormat::Csv)
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (columns_[i].number && sources_[i].part == Part::Whole)
        csvFormats[i] = csvNumberFormat(sources_[i].field->displayFormat());
  auto addText = [&out](const QString& text) {
    const QByteArray bytes = text.toUtf8();
    out.addText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  };
  // Rows as the grid shows them: a sorted grid's in its order.
  for (int shown = first; shown < first + count; ++shown) {
    // The position after the last grid row is the totals row. This also guards `set`: without a
    // record set rows_ is 0, so the code below is not reached. Callers must stay within
    // rowCount(), or the totals would be repeated.
    if (shown >= rows_) {
      addTotals(out);
      continue;
    }
    const int row = set->rowAt(shown);
    // Must be in place before displayText() is called below, since that call names no row.
    RecordSet::RowScope scope(*set, row);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Field* f = sources_[i].field;
      if (!f) {
        // A column without a field still takes its cell, to keep the row's length.
        out.addText({});
        continue;
      }
      const ExportColumn& column = columns_[i];
      // Date columns are marked as numbers too, but their value has to be read from the text, so
      // they go on below.
      if (column.number && column.dates == ExportDates::None) {
        if (values)
          out.addNumber(set->cellNumber(row, f->index()), set->cellIsNull(row, f->index()));
        else if (format_ == ExportFormat::Csv && !set->cellIsNull(row, f->index()))
          addText(toolkit::formatFloat(csvFormats[i], set->cellNumber(row, f->index())));
        else
          addText(f->displayText());
        continue;
      }
      const QString text = f->displayText();
      if (sources_[i].part == Part::Whole) {
        addText(text);
        continue;
      }
      // "10/12/2023 - Fusão" gives 45270 in an XLSX or "10/12/2023" elsewhere for the Date half,
      // and "Fusão" for the Rest half. A text without a date goes whole to the Rest half and
      // leaves the Date cell empty; when the next column is not its other half, it stays in the
      // Date cell so that nothing is lost.
      const TextDate date = dateOf(text, column.dates);
      if (sources_[i].part == Part::Rest)
        addText(date.length ? restAfter(text, date.length).toString() : text);
      else if (!date.length)  // a text that holds no date stays whole here
        addText(sources_.size() > i + 1 && sources_[i + 1].field == f ? QString() : text);
      else if (values)
        out.addNumber(spreadsheetDay(date.date.year(), date.date.month(), date.date.day()), false);
      else
        addText(text.left(date.length));
    }
  }
  return out;
}

ExportWriter::ExportWriter(const QString& path, ExportFormat format, const std::vector<ExportColumn>& columns, int rows,
                           const ExportOptions& options) {
  // The screen's totals row is dressed as the other totals rows are.
  ExportOptions written = options;
  // The caller's totalRows does not include the row the snapshot adds. `written` lives only as
  // long as this constructor, so a backend must copy the options it needs later.
  if (writesTotalsRow(format, options)) ++written.totalRows;
  if (format == ExportFormat::Csv)
    backend_ = std::make_unique<CsvBackend>(path, columns);
  else if (format == ExportFormat::Pdf)
    backend_ = newPdfBackend(path, columns, rows, written);
  else
    backend_ = newXlsxBackend({path, &columns, rows, &written});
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
                const ExportOptions& options) {
  const ExportSnapshot snapshot(grid, format, options);
  const int rows = snapshot.rowCount();
  ExportWriter writer(path, format, snapshot.columns(), rows, options);
  // 5000 rows go in runs of 2048, 2048 and 904. With no rows the loop is skipped and the file
  // still gets its titles.
  for (int first = 0; first < rows; first += kRunRows) {
    const int count = std::min(kRunRows, rows - first);
    writer.write(snapshot.rows(first, count));
    // Full runs alone report here, the end being reported below. The exception destroys the writer
    // before commit(), which drops the temporary file.
    if (count == kRunRows && !report(progress, first + count, rows)) throw toolkit::Abort();
  }
  // The answer is ignored: with all rows written, the export is no longer stopped.
  report(progress, rows, rows);
  writer.finish();
}

}  // namespace framework
