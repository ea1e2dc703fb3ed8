// Where the export's save dialog starts and the name it proposes.
//
// The folder is the one the user last exported to, kept per user in their
// config folder ($XDG_CONFIG_HOME/mrv-host/exportar/<user>.ini), while it
// still exists; else the user's documents folder (the desktop's, created when
// it is missing); else their home.
#pragma once

#include <QDate>
#include <QString>

namespace framework {

QString exportStartFolder();
void rememberExportFolder(const QString& folder);

// "<screen code> - <tab> - <yyyy-mm-dd>", with what a file name cannot hold
// replaced; no suffix.
QString exportFileName(const QString& screenCode, const QString& tab, const QDate& date);

}  // namespace framework
