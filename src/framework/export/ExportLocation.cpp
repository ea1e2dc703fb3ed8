/*
 * Finds the folder an export dialog opens in, remembers the one last used, and builds the proposed
 * file name. The reader and the writer of the folder meet in one INI file per user, so both must
 * go through settingsPath() and the same key.
 */
#include "framework/export/ExportLocation.h"

#include "framework/app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace framework {

namespace {

const QString kFolderKey = QStringLiteral("exportar/pasta");

QString settingsPath() {
  QString user = UserName();
  // A slash in the user name would otherwise put the file in a subfolder.
  user.replace(QLatin1Char('/'), QLatin1Char('_'));
  if (user.isEmpty()) user = QStringLiteral("_");
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mrv-host/exportar/") +
         user + QStringLiteral(".ini");
}

}  // namespace

QString exportStartFolder() {
  const QString kept = QSettings(settingsPath(), QSettings::IniFormat).value(kFolderKey).toString();
  if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir().mkpath(documents)) return documents;
  return QDir::homePath();
}

void rememberExportFolder(const QString& folder) {
  const QString path = settingsPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  settings.setValue(kFolderKey, QDir(folder).absolutePath());
  // A folder that cannot be kept is no reason to fail the export.
  settings.sync();
}

QString exportFileName(const QString& screenCode, const QString& tab, const QDate& date) {
  QStringList parts{screenCode};
  // The "&" marks a shortcut letter in Qt tab titles and is not part of the name.
  if (!tab.isEmpty()) parts << QString(tab).remove(QLatin1Char('&'));
  parts << date.toString(QStringLiteral("yyyy-MM-dd"));
  static const QRegularExpression unfit(QStringLiteral("[/\\\\:*?\"<>|]"));
  // Replacing after the join covers every part: a tab "A/B" gives "A-B".
  return parts.join(QStringLiteral(" - ")).replace(unfit, QStringLiteral("-"));
}

}  // namespace framework
