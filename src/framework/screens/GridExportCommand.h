// The export command of a grid screen ("Exportar...", Ctrl+E): the save
// dialog "dlgExportar" asks where and in which format (XLSX or CSV), starting
// in the user's last export folder with a name of screen code, tab and date,
// and asks before a file is replaced; then the shown page's grid is written
// with a progress dialog that can cancel (GridExport), with the page's memo
// field (what the user typed) after the shown columns and, on top of a PDF's
// or a printed sheet's pages, the screen, the tab, what the page says its
// rows are, the screen's totals and the filters in force; an XLSX and a PDF
// end in the screen's totals as a row (ExportOptions::columnTotals).
#pragma once

#include "framework/export/GridExport.h"
#include "framework/grid/GridPages.h"

#include <QString>

#include <functional>

class QWidget;

namespace framework {

class RowFilters;

class GridExportCommand {
 public:
  // `screen` is the dialogs' parent; `screenCode` names the proposed file.
  GridExportCommand(QWidget* screen, const GridPages& pages, std::function<QString()> screenCode);

  // The filters whose conditions head the pages (none: not said).
  void setFilters(const RowFilters* filters) { filters_ = filters; }

  // Asks, then exports; nothing when the user gives up in the dialog.
  void run();
  // Exports the shown page's grid to `path` without asking (the command's
  // work after the dialog); an XLSX sheet is named after the tab.
  void exportTo(const QString& path, ExportFormat format);
  // What the shown page's export writes besides its grid.
  ExportOptions options() const;

 private:
  // Raises when the shown page has nothing loaded to export.
  const toolkit::DataGrid& loadedGrid() const;
  // The save dialog; false when the user gave up.
  bool askPath(QString& path, ExportFormat& format);

  QWidget* screen_;
  const GridPages& pages_;
  std::function<QString()> screenCode_;
  const RowFilters* filters_ = nullptr;
};

}  // namespace framework
