/*
 * Asks for a target file and loops until a usable name is settled or the user gives up. One dialog
 * object serves every round, so a refused overwrite returns to the dialog as the user left it.
 * askExportFile is askSaveFile with a fixed list of three types, and turns the index it gets back
 * into a format. The path and type outputs are written along the way and count only when the
 * result is true.
 */
#include "framework/export/SaveFileDialog.h"

#include "framework/export/ExportLocation.h"
#include "framework/export/FileListLook.h"
#include "framework/messages/TMessages.h"
#include "toolkit/Form.h"

#include <QFileDialog>
#include <QFileInfo>

namespace framework {

bool askSaveFile(QWidget* parent, const QString& objectName, const QString& title, const QList<SaveFileType>& types,
                 const QString& baseName, QString& path, int& type) {
  if (types.isEmpty()) return false;
  toolkit::ModalScope scope;
  QFileDialog dialog(parent, title);
  dialog.setObjectName(objectName);
  // Qt's own dialog: the same on every desktop, and reachable by a walk.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, in Portuguese
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const SaveFileType& t : types) filters << t.filter;
  dialog.setNameFilters(filters);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Salvar"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  dialog.setDirectory(exportStartFolder());
  dressFileList(dialog);
  dialog.setDefaultSuffix(types.first().suffix);
  dialog.selectFile(baseName + QLatin1Char('.') + types.first().suffix);
  // Filters and types share their order, so the filter's index also finds the suffix. With
  // baseName "vendas", choosing the CSV filter proposes "vendas.csv".
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const int i = int(filters.indexOf(filter));
    if (i < 0) return;
    dialog.setDefaultSuffix(types[i].suffix);
    dialog.selectFile(baseName + QLatin1Char('.') + types[i].suffix);
  });
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A known suffix in the name wins over the selected filter: "vendas.CSV" is CSV even under the
    // XLSX filter. An unknown one is kept as part of the name, so "vendas.2024" becomes
    // "vendas.2024.xlsx" there.
    type = -1;
    for (int i = 0; i < types.size() && type < 0; ++i)
      if (types[i].suffix == suffix) type = i;
    if (type < 0) {
      type = std::max(0, int(filters.indexOf(dialog.selectedNameFilter())));
      path += QLatin1Char('.') + types[type].suffix;
    }
    // Checked after the suffix is completed, so the question is about the file that will really be
    // written.
    if (QFileInfo::exists(path) &&
        MessageDlg(QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(QFileInfo(path).fileName()),
                   mtConfirmation, mbYes | mbNo) != toolkit::mrYes)
      continue;
    rememberExportFolder(QFileInfo(path).absolutePath());
    return true;
  }
}

bool askExportFile(QWidget* parent, const QString& objectName, const QString& title, const QString& baseName,
                   QString& path, ExportFormat& format) {
  int type = 0;
  if (!askSaveFile(parent, objectName, title,
                   {{QStringLiteral("Pasta de trabalho do Excel (*.xlsx)"), QStringLiteral("xlsx")},
                    {QStringLiteral("CSV separado por ponto e vírgula (*.csv)"), QStringLiteral("csv")},
                    {QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf")}},
                   baseName, path, type))
    return false;
  // Follows the order of the list above: 1 is CSV, 2 is PDF, 0 is XLSX. Reordering the list means
  // changing this too.
  format = type == 1 ? ExportFormat::Csv : type == 2 ? ExportFormat::Pdf : ExportFormat::Xlsx;
  return true;
}

}  // namespace framework
