#include "framework/screens/GridExportCommand.h"

#include "framework/export/ExportLocation.h"
#include "framework/export/SaveFileDialog.h"
#include "framework/grid/GridTotals.h"
#include "framework/grid/RowFilter.h"
#include "toolkit/DataMemo.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"

#include <QDate>

namespace framework {

GridExportCommand::GridExportCommand(QWidget* screen, const GridPages& pages, std::function<QString()> screenCode)
    : screen_(screen), pages_(pages), screenCode_(std::move(screenCode)) {}

const toolkit::DataGrid& GridExportCommand::loadedGrid() const {
  const toolkit::DataGrid* grid = pages_.active().grid;
  const toolkit::RecordSet* set = grid ? grid->dataSet() : nullptr;
  if (!set || !set->active()) throw toolkit::Error(QStringLiteral("Não há dados para exportar nesta aba."));
  return *grid;
}

void GridExportCommand::run() {
  loadedGrid();  // before the dialog: nothing to ask for
  QString path;
  ExportFormat format = ExportFormat::Xlsx;
  if (!askPath(path, format)) return;
  exportTo(path, format);
}

ExportOptions GridExportCommand::options() const {
  const GridPage& page = pages_.active();
  ExportOptions options(pages_.caption(page));
  // The title of the screen and its tab, then what the page says its rows
  // are (the period the filter asked for).
  const QString screenTitle = screen_ ? screen_->windowTitle() : QString();
  options.heading << (screenTitle.isEmpty() ? options.sheetName
                                            : QStringLiteral("%1 — %2").arg(screenTitle, options.sheetName));
  if (page.describeRows) options.heading << page.describeRows();
  // The screen's totals of the rows written: on top, and as the last row.
  if (page.grid) {
    const std::vector<int> totalled = GridTotals::columnsOfPage(page);
    options.heading << GridTotals::totalsText(*page.grid, totalled);
    for (int c : totalled) options.columnTotals.push_back({c, GridTotals::columnSum(*page.grid, c)});
  }
  if (filters_) {
    QStringList conditions;
    for (const FilterCondition& c : filters_->conditionsOf(page.dataSet())) conditions << c.describe();
    if (!conditions.isEmpty()) options.heading << QStringLiteral("Filtros: %1").arg(conditions.join(QStringLiteral("; ")));
  }
  // What the user types in the page's memo is a column of its own.
  if (page.memo && page.dataSet())
    if (const toolkit::Field* typed = page.dataSet()->findField(page.memo->dataField())) options.extraFields.push_back({typed, page.memoTitle});
  return options;
}

void GridExportCommand::exportTo(const QString& path, ExportFormat format) {
  exportGridWithProgress(screen_, loadedGrid(), path, format, options());
}

bool GridExportCommand::askPath(QString& path, ExportFormat& format) {
  return askExportFile(screen_, QStringLiteral("dlgExportar"), QStringLiteral("Exportar"),
                       exportFileName(screenCode_(), pages_.caption(pages_.active()), QDate::currentDate()), path,
                       format);
}

}  // namespace framework
