#include "framework/screens/GridExportCommand.h"

#include "framework/export/ExportLocation.h"
#include "framework/export/SaveFileDialog.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"

#include <QDate>

namespace framework {

GridExportCommand::GridExportCommand(QWidget* screen, const GridPages& pages, std::function<QString()> screenCode)
    : screen_(screen), pages_(pages), screenCode_(std::move(screenCode)) {}

const toolkit::DataGrid& GridExportCommand::loadedGrid() const {
  const toolkit::DataGrid* grid = pages_.active().grid;
  const toolkit::RecordSet* set = grid && grid->dataSource() ? grid->dataSource()->dataSet() : nullptr;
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

void GridExportCommand::exportTo(const QString& path, ExportFormat format) {
  exportGridWithProgress(screen_, loadedGrid(), path, format, pages_.caption(pages_.active()));
}

bool GridExportCommand::askPath(QString& path, ExportFormat& format) {
  return askExportFile(screen_, QStringLiteral("dlgExportar"), QStringLiteral("Exportar"),
                       exportFileName(screenCode_(), pages_.caption(pages_.active()), QDate::currentDate()), path,
                       format);
}

}  // namespace framework
