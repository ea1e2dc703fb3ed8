/*
 * Exports the grid of the active page to a file the user picks. run() checks that there is data,
 * lets askPath choose path and format, and hands both to exportTo, which can also be called alone
 * with a known path.
 */
#include "framework/GridExportCommand.h"

#include "framework/ExportLocation.h"
#include "framework/TMessages.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <QDate>
#include <QFileDialog>
#include <QFileInfo>

namespace framework {

GridExportCommand::GridExportCommand(QWidget* screen, const GridPages& pages, std::function<QString()> screenCode)
    : screen_(screen), pages_(pages), screenCode_(std::move(screenCode)) {}

// Raises an error when the active page has no grid, no record set or an inactive one, so callers
// always get a usable grid.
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
  // The grid is looked up again, so a call that skips run() gets the same check.
  exportGridWithProgress(screen_, loadedGrid(), path, format, pages_.caption(pages_.active()));
}

// `path` and `format` count only when this returns true; a cancel may leave a path behind.
bool GridExportCommand::askPath(QString& path, ExportFormat& format) {
  const QString xlsx = QStringLiteral("Pasta de trabalho do Excel (*.xlsx)");
  const QString csv = QStringLiteral("CSV separado por ponto e vírgula (*.csv)");
  const QString name = exportFileName(screenCode_(), pages_.caption(pages_.active()), QDate::currentDate());

  toolkit::ModalScope scope;
  QFileDialog dialog(screen_, QStringLiteral("Exportar"));
  dialog.setObjectName(QStringLiteral("dlgExportar"));
  // Qt's own dialog: the same on every desktop, and reachable by a walk.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, in Portuguese
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({xlsx, csv});
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Salvar"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  dialog.setDirectory(exportStartFolder());
  dialog.setDefaultSuffix(QStringLiteral("xlsx"));
  dialog.selectFile(name + QStringLiteral(".xlsx"));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const QString suffix = filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name + QLatin1Char('.') + suffix);
  });
  // Refusing to replace an existing file opens the dialog again; only a cancel or an empty choice
  // gives up.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return false;
    // An unknown suffix is kept and the right one added, since it may be part of the name:
    // "vendas.2024" becomes "vendas.2024.xlsx".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx"))
      path += dialog.selectedNameFilter() == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // The final name decides, not the filter: "vendas.csv" typed under the Excel filter gives a
    // CSV.
    format = exportFormatOf(path);
    // Asked after the suffix is added, so the question concerns the file that would really be
    // replaced.
    if (QFileInfo::exists(path) &&
        MessageDlg(QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(QFileInfo(path).fileName()),
                   mtConfirmation, mbYes | mbNo) != toolkit::mrYes)
      continue;
    // Remembered only once the choice is final.
    rememberExportFolder(QFileInfo(path).absolutePath());
    return true;
  }
}

}  // namespace framework
