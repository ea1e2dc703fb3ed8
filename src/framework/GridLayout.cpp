/*
 * Stores the column order and widths of each grid as a string list, in a settings group named
 * after the grid, and builds the path of the INI file for one user and screen. The caller opens
 * the settings on that path and passes them in; saving replaces the grid's group, restoring reads
 * it back into the grid.
 */
#include "framework/GridLayout.h"

#include "framework/Settings.h"

#include <QStandardPaths>

namespace GridLayout {

namespace {

QString safeName(QString text) {
  text.replace(QLatin1Char('/'), QLatin1Char('_'));
  text.replace(QLatin1Char('\\'), QLatin1Char('_'));
  // A nameless grid gets the group "_"; under an empty group name the remove in saveGrid would
  // clear the whole file.
  return text.isEmpty() ? QStringLiteral("_") : text;
}

const QString kColumns = QStringLiteral("colunas");

}  // namespace

QString layoutPath(const QString& screenCode) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + QStringLiteral("/mrv-host/layout/") + safeName(UserName()) + QLatin1Char('/') + safeName(screenCode) +
         QStringLiteral(".ini");
}

void saveGrid(QSettings& settings, const toolkit::DataGrid& grid) {
  settings.beginGroup(safeName(grid.objectName()));
  // An empty key removes all that the current group holds.
  settings.remove(QString());
  if (!grid.layoutIsDeclared()) {
    QStringList columns;
    for (const toolkit::DataGrid::ColumnState& c : grid.columnLayout())
      columns << c.fieldName + QLatin1Char(':') + QString::number(c.width);
    settings.setValue(kColumns, columns);
  }
  settings.endGroup();
}

bool restoreGrid(QSettings& settings, toolkit::DataGrid& grid) {
  settings.beginGroup(safeName(grid.objectName()));
  const QStringList columns = settings.value(kColumns).toStringList();
  settings.endGroup();
  if (columns.isEmpty()) return false;
  std::vector<toolkit::DataGrid::ColumnState> layout;
  for (const QString& entry : columns) {
    // The last colon splits, so "A:B:80" gives field "A:B" and width 80; an entry with no name or
    // no integer width is skipped.
    const int colon = entry.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int width = colon > 0 ? entry.mid(colon + 1).toInt(&ok) : 0;
    if (ok) layout.push_back({entry.left(colon), width});
  }
  grid.setColumnLayout(layout);
  return true;
}

}  // namespace GridLayout
