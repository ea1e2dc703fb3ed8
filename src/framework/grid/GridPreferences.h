// The remembered layout of a grid screen: per user and per screen code, the
// order, widths and hidden state of each page's grid columns (and the fields
// the user added as columns) and the last tab shown, in an
// INI file under the user's config folder
// ($XDG_CONFIG_HOME/mrv-host/layout/<user>/<code>.ini).
#pragma once

#include "framework/grid/GridPages.h"
#include "toolkit/DataGrid.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>

namespace framework {

class GridPreferences : public QObject {
  Q_OBJECT

 public:
  // `screenCode` names the screen's file when it is read or written (the code
  // is the screen's label, set after the base layout is made).
  GridPreferences(GridPages& pages, std::function<QString()> screenCode);

  // The one entry point of the kept layout, once the screen's whole layout
  // exists: every page's grid takes its kept order and widths and the kept
  // tab is shown; from then on a column the user moves or resizes is written
  // once the drag has settled (a drag resizes many times).
  void restore();
  // Writes the layout now (the screen closing, "Restaurar colunas"). A screen
  // left as declared writes nothing until it has a layout to keep. A file that
  // cannot be written is no reason to stop closing the screen.
  void save();
  // "Restaurar colunas": the shown page's grid back to its declared order and
  // widths, kept so.
  void restoreDeclared();
  // A change of the user's waits for its drag to settle before it is written.
  bool saveScheduled() const { return saveTimer_.isActive(); }

  // Where the layout of `screenCode` is kept for the current user.
  static QString layoutPath(const QString& screenCode);
  // A grid whose layout is as declared leaves no entry (and removes an old one),
  // so the declared widths apply again when the screen changes them.
  static void saveGrid(QSettings& settings, const toolkit::DataGrid& grid);
  // False when nothing was kept for the grid.
  static bool restoreGrid(QSettings& settings, toolkit::DataGrid& grid);

 private:
  void saveSoon() { saveTimer_.start(); }

  GridPages& pages_;
  std::function<QString()> screenCode_;
  QTimer saveTimer_;
  // Per grid, the fields of the screen's own columns ("Restaurar colunas"
  // drops the others).
  std::map<const toolkit::DataGrid*, QStringList> declared_;
};

}  // namespace framework
