// Export of a grid as the user sees it: its visible columns in their order and
// titles, every row of its record set in the order shown (a sorted grid's),
// cells as displayed (codes as words, values formatted), to a file a
// spreadsheet opens as it is.
//
// - CSV: UTF-8 with a byte-order mark, ";" between cells, CRLF between rows,
//   cells quoted when they hold ";", quotes or line breaks; numbers as the grid
//   shows them ("1.234,56"), which a pt-BR spreadsheet reads as numbers.
// - XLSX (libxlsxwriter): one sheet, named as asked (the screen's tab), with
//   a frozen title row, then numbers as numbers with their column's format
//   ("#,##0.00" for "###,##0.00"), texts as texts; nulls are blank cells. Rows stream to the file (constant memory), so a million rows
//   cost no more memory than a few.
//
// The file appears complete or not at all: it is written under a temporary
// name in the same folder and renamed over the target at the end; a failure
// or a cancel removes what was written.
#pragma once

#include "toolkit/DataGrid.h"

#include <QString>

#include <functional>

class QWidget;

enum class ExportFormat { Csv, Xlsx };

// Called every few thousand rows with the rows written and the total; false
// stops the export (which then raises toolkit::Abort).
using ExportProgress = std::function<bool(int done, int total)>;

// Raises toolkit::Error (Portuguese, naming the file) when the file cannot be
// written, toolkit::Abort when the progress callback stopped it.
// `sheetName` names the XLSX sheet (see xlsxSheetName); CSV has none.
void exportGrid(const toolkit::DataGrid& grid, const QString& path, ExportFormat format,
                const ExportProgress& progress = {}, const QString& sheetName = {});

// The same, with a progress dialog ("dlgProgresso") that can cancel, shown
// when the export takes more than a moment.
void exportGridWithProgress(QWidget* parent, const toolkit::DataGrid& grid, const QString& path, ExportFormat format,
                            const QString& sheetName = {});

// A name a spreadsheet takes for a sheet: what it cannot hold ([ ] : * ? / \)
// becomes "-", no apostrophe at either end, at most 31 characters; empty
// gives "Planilha1".
QString xlsxSheetName(const QString& wanted);

// By the file's suffix (".csv", else XLSX).
ExportFormat exportFormatOf(const QString& path);

// The spreadsheet's number format for a display format: the picture notation
// is the same, with its redundant leading "#" run dropped ("###,##0.00" gives
// "#,##0.00"). Empty for the general format.
QString spreadsheetNumberFormat(const QString& displayFormat);

// The largest number of data rows an XLSX sheet takes (one row is the titles).
constexpr int kXlsxMaxRows = 1048575;
