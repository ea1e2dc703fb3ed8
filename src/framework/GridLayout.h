// The remembered layout of a grid screen: per user and per screen code, the
// order and widths of each grid's columns and the last active tab, in an INI
// file under the user's config folder
// ($XDG_CONFIG_HOME/mrv-host/layout/<user>/<code>.ini).
#pragma once

#include "toolkit/DataGrid.h"

#include <QSettings>
#include <QString>

namespace GridLayout {

QString layoutPath(const QString& screenCode);

// A grid whose layout is as declared leaves no entry (and removes an old one),
// so the declared widths apply again when the screen changes them.
void saveGrid(QSettings& settings, const toolkit::DataGrid& grid);
// False when nothing was kept for the grid.
bool restoreGrid(QSettings& settings, toolkit::DataGrid& grid);

}  // namespace GridLayout
