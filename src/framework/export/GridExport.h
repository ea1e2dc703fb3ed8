// Export of a grid as the user sees it: its visible columns in their order and
// titles, every row of its record set in the order shown (a sorted grid's),
// cells as displayed (codes as words, values formatted), to a file a
// spreadsheet opens as it is.
//
// - CSV: UTF-8 with a byte-order mark, ";" between cells, CRLF between rows,
//   cells quoted when they hold ";", quotes or line breaks; numbers with the
//   grid's decimals and decimal comma but no thousands separator ("1234,56":
//   "1.234" would read as 1.234 in an en-US import). The rows only: no
//   heading and no totals row (see ExportOptions::columnTotals).
// - XLSX (libxlsxwriter): one sheet, named as asked (the screen's tab), with
//   a frozen and filtered title row, then numbers as numbers with their
//   column's format ("#,##0.00" for "###,##0.00"), texts as texts; nulls are
//   blank cells; the totals rows bold; set up to print landscape, one page
//   wide, the title row on every page, the heading on top and page numbers
//   below. The file's mode follows the user's umask, as the CSV's does.
// - PDF (QPdfWriter): the heading, the title row on every page, the rows and
//   the totals rows bold, "Página N de M" at each page's foot.
//
// What a spreadsheet would read as something else is kept as it was typed:
// - A text column whose every value begins with a date ("10/12/2023 - Fusão")
//   is two columns: the date (an XLSX date cell, "dd/mm/aaaa") and the rest,
//   titled "Tipo de <title>". A column may also be declared a date column of
//   days, months ("03/2021") or years ("2021") (ExportOptions).
// - A text that a spreadsheet would evaluate (it begins with "=", "+", "-",
//   "@", a tab or a carriage return) is neutralized as the OWASP guidance on
//   CSV injection asks: in a CSV, quoted with a leading apostrophe; in an XLSX
//   it is a text cell (an inline string), which holds no formula and is shown
//   as typed, in the text number format ("@"), so that a spreadsheet keeps it
//   a text when the user edits the cell (libxlsxwriter 1.1.4 has no quote
//   prefix, which would do the same). A text that is a plain number ("-1,50")
//   stays as it is.
//
// An export is two halves. The snapshot (ExportSnapshot) reads the grid, its
// fields and their text handlers, so it runs on the user-interface thread;
// the writing (ExportWriter) reads only what the snapshot took and touches no
// widget or record set, so it may run on any thread. The snapshot is taken a
// run of rows at a time: on this thread, each run is written before the next
// is taken; in the background (the screens' export), the worker writes while
// the next runs are taken, a few runs apart at most. Either way rows stream
// to the file (constant memory): a million rows cost no more memory than a
// few. The XLSX writer is a library of its own, loaded on the first XLSX
// export (XlsxLibrary.h).
//
// The file appears complete or not at all: it is written under a temporary
// name in the same folder and renamed over the target at the end; a failure
// or a cancel removes what was written.
#pragma once

#include "toolkit/DataGrid.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;
class QRectF;
class QWidget;

namespace framework {

enum class ExportFormat { Csv, Xlsx, Pdf };

// What a date column holds: days ("dd/mm/aaaa"), months ("mm/aaaa") or years.
enum class ExportDates { None, Day, Month, Year };

// A column as the user sees it.
struct ExportColumn {
  QString title;
  int widthPixels = 0;
  // Written to a spreadsheet as a number (a number field without a text
  // handler, or a date column's serial day), with `numberFormat` (the
  // spreadsheet's; empty: general).
  bool number = false;
  QString numberFormat;
  // A date column: its cells are the spreadsheet's day numbers in XLSX, the
  // date's text in CSV and PDF; a text that is no date stays a text cell.
  ExportDates dates = ExportDates::None;
  bool rightAligned = false;  // PDF: as the grid aligns numbers
};

// What else an export writes besides the grid's shown columns and rows.
struct ExportOptions {
  ExportOptions() = default;
  ExportOptions(QString sheet) : sheetName(std::move(sheet)) {}  // NOLINT: a sheet's name alone
  QString sheetName;  // XLSX sheet (see xlsxSheetName)
  // On top of every printed or PDF page: what the rows are (tab, period,
  // filters), one line each.
  QStringList heading;
  // Fields written after the shown columns, with their titles (the one
  // value the user types, kept in a field the grid does not show).
  std::vector<std::pair<const toolkit::Field*, QString>> extraFields;
  // Grid columns (logical) whose texts are dates of that kind.
  std::vector<std::pair<int, ExportDates>> dateColumns;
  // Column titles that are periods of that kind (a pivot's months or years
  // across): in an XLSX, a title that reads as one ("03/2021", "2021") is a
  // date cell; the others ("Cliente", "(em branco)", "Total") stay texts.
  ExportDates titleDates = ExportDates::None;
  // The last rows are totals: bold, and outside the XLSX filter.
  int totalRows = 0;
  // The screen's totals, a sum per grid column (logical): in an XLSX and a
  // PDF, one more totals row after the rows, "Total" in its first column
  // that holds no sum, each sum in its column's format, the other cells
  // blank. A CSV has none: it is data to be read again, where a totals row
  // would be one more record (and a pivot of it would count it twice).
  std::vector<std::pair<int, double>> columnTotals;
  // PDF: a page after the rows, under the heading, drawn by this (a
  // summary's chart) in the page's room left. Called by the thread that
  // writes: only an export on this thread (exportGrid) may draw widgets.
  std::function<void(QPainter& painter, const QRectF& area)> pdfFigure;
};

// Whether an export in `format` with `options` ends in the totals row of
// options.columnTotals.
bool writesTotalsRow(ExportFormat format, const ExportOptions& options);

// The cells of a run of rows, taken from the grid: for each row, a cell per
// column. A cell is a text (UTF-8), a number or blank (null).
class ExportRows {
 public:
  ExportRows(int first, int count, int columns);
  int first() const { return first_; }
  int count() const { return count_; }
  std::string_view text(int row, int column) const;
  double number(int row, int column) const { return numbers_[cell(row, column)]; }
  bool isNull(int row, int column) const { return kinds_[cell(row, column)] == kNull; }
  bool isNumber(int row, int column) const { return kinds_[cell(row, column)] == kNumber; }

  // Filled cell by cell, row by row, in column order.
  void addText(std::string_view text);
  void addNumber(double value, bool null);

 private:
  enum : std::uint8_t { kText, kNumber, kNull };
  std::size_t cell(int row, int column) const { return std::size_t(row) * std::size_t(columns_) + std::size_t(column); }
  int first_, count_, columns_;
  std::string pool_;                 // every text, one after the other
  std::vector<std::uint32_t> ends_;  // per cell, where its text ends in the pool
  std::vector<double> numbers_;
  std::vector<std::uint8_t> kinds_;
};

// What an export of `grid` in `format` writes. The columns are taken at once;
// the cells a run of rows at a time, when asked. User-interface thread only.
class ExportSnapshot {
 public:
  ExportSnapshot(const toolkit::DataGrid& grid, ExportFormat format, const ExportOptions& options = {});
  const std::vector<ExportColumn>& columns() const { return columns_; }
  // The grid's shown rows, and the totals row when there is one.
  int rowCount() const { return rows_ + (totalsRow_ ? 1 : 0); }
  // The cells of rows first .. first + count - 1 as the grid shows them now
  // (positions in its shown order; the one past the grid's is the totals
  // row).
  ExportRows rows(int first, int count) const;

  // Where a column's cells come from: a field's shown text or value, or one
  // of the two halves of a dated text.
  enum class Part { Whole, Date, Rest };
  struct Source {
    const toolkit::Field* field = nullptr;  // null: a column that shows no field
    Part part = Part::Whole;
    int gridColumn = -1;  // logical; -1: a field the grid does not show
  };

 private:
  void addColumn(const toolkit::DataGrid& grid, int column, const ExportOptions& options);
  void addTotals(ExportRows& out) const;

  const toolkit::DataGrid& grid_;
  ExportFormat format_;
  std::vector<ExportColumn> columns_;
  std::vector<Source> sources_;  // per column
  int rows_ = 0;
  bool totalsRow_ = false;
  std::vector<std::optional<double>> totals_;  // per column: its sum in the totals row
};

// Writes a file from snapshots. Raises toolkit::Error (Portuguese, naming the
// file) when the file cannot be written: at once for a folder that cannot
// take it or an XLSX of more rows than a sheet holds, else while writing or
// finishing. Destroyed before finish() (a cancel, a failure), it removes what
// it wrote and leaves an old file of that name as it was.
class ExportWriter {
 public:
  // `rows` is the number of data rows there will be, the last
  // `options.totalRows` of them totals; `options.sheetName` names the XLSX
  // sheet (see xlsxSheetName), `options.heading` heads its printed pages and
  // the PDF's.
  ExportWriter(const QString& path, ExportFormat format, const std::vector<ExportColumn>& columns, int rows,
               const ExportOptions& options = {});
  ~ExportWriter();
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  void write(const ExportRows& rows);
  // Puts the complete file in place of the target: close(), then commit().
  void finish();
  // The two steps of finish(): the file written whole under its temporary
  // name, then put in place. A writer destroyed between them (an export
  // cancelled while its file was closing) leaves no trace.
  void close();
  void commit();

  class Backend;

 private:
  std::unique_ptr<Backend> backend_;
};

// Called every few thousand rows with the rows written and the total; false
// stops the export (which then raises toolkit::Abort).
using ExportProgress = std::function<bool(int done, int total)>;

// A whole export on this thread: the snapshot and the writing, run by run.
// Raises as ExportWriter does, and toolkit::Abort when the progress callback
// stopped it.
void exportGrid(const toolkit::DataGrid& grid, const QString& path, ExportFormat format,
                const ExportProgress& progress = {}, const ExportOptions& options = {});

// The same with the writing on a worker thread (ExportWorker): this thread
// takes the runs of rows and, between them, processes its events, the user's
// input aside, so the window keeps painting. `progress` is called on this
// thread. Raises as exportGrid does.
void exportGridInBackground(const toolkit::DataGrid& grid, const QString& path, ExportFormat format,
                            const ExportProgress& progress = {}, const ExportOptions& options = {});

// exportGridInBackground with a progress dialog ("dlgProgresso", the only
// window that takes input meanwhile) whose "Cancelar" stops the worker at
// its next run, shown when the export takes more than a moment.
void exportGridWithProgress(QWidget* parent, const toolkit::DataGrid& grid, const QString& path, ExportFormat format,
                            const ExportOptions& options = {});

// A name a spreadsheet takes for a sheet: what it cannot hold ([ ] : * ? / \)
// becomes "-", no apostrophe at either end, at most 31 characters; empty
// gives "Planilha1".
QString xlsxSheetName(const QString& wanted);

// By the file's suffix (".csv", ".pdf", else XLSX).
ExportFormat exportFormatOf(const QString& path);

// The spreadsheet's number format for a display format: the picture notation
// is the same, with its redundant leading "#" run dropped ("###,##0.00" gives
// "#,##0.00"). Empty for the general format.
QString spreadsheetNumberFormat(const QString& displayFormat);

// The largest number of data rows an XLSX sheet takes (one row is the titles).
constexpr int kXlsxMaxRows = 1048575;

// A text a spreadsheet would evaluate as a formula (see above).
bool evaluatedBySpreadsheet(std::string_view utf8);

// The day number a spreadsheet stores for a date (days since 30/12/1899).
double spreadsheetDay(int year, int month, int day);

// The spreadsheet's day of a text that is wholly a date of kind `dates`
// ("10/12/2023", "12/2023", "2023"); none for any other text.
std::optional<double> spreadsheetDayOf(QStringView text, ExportDates dates);

// A spreadsheet's number format for dates of that kind ("mm/yyyy").
QString spreadsheetDateFormat(ExportDates dates);

}  // namespace framework
