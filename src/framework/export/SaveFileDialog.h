// The save dialog of what a screen writes to a file (an export, a chart):
// Qt's own dialog with Portuguese labels, starting in the export folder
// (ExportLocation.h), the name proposed with the chosen type's suffix, and
// "já existe. Deseja substituí-lo?" asked before an existing file is taken.
#pragma once

#include "framework/export/GridExport.h"

#include <QList>
#include <QString>

class QWidget;

namespace framework {

struct SaveFileType {
  QString filter;  // "Imagem PNG (*.png)"
  QString suffix;  // "png"
};

// Asks where to save; false when the user gave up. `path` ends in one of
// the types' suffixes (the chosen type's when the name had none of them) and
// `type` is the index of that type; the folder is remembered.
bool askSaveFile(QWidget* parent, const QString& objectName, const QString& title, const QList<SaveFileType>& types,
                 const QString& baseName, QString& path, int& type);

// The same for an export: an XLSX workbook (the first offered) or a CSV file.
bool askExportFile(QWidget* parent, const QString& objectName, const QString& title, const QString& baseName,
                   QString& path, ExportFormat& format);

}  // namespace framework
