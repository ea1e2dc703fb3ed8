// The menu of a grid's column, for the mouse and the keyboard alike: a right
// click on a cell or on a title, the Menu key or Shift+F10 on the current
// cell. It offers the column's sort: "Ordenar crescente", "Ordenar
// decrescente" and "Ordem do servidor" (the order the rows came in), the one
// in force checked; the same order a click on the title gives.
#pragma once

#include <QObject>
#include <QPoint>

#include <set>

class QMenu;

namespace toolkit {
class DataGrid;
}

namespace framework {

struct GridPage;

class GridContextMenu : public QObject {
  Q_OBJECT

 public:
  GridContextMenu() = default;
  // Gives `page`'s grid the menu (once per grid).
  void watch(const GridPage& page);

  // The menu of `column` of `grid`, made anew (the caller owns it).
  static QMenu* menuFor(toolkit::DataGrid* grid, int column);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the menu of `column` at `global` and runs what the user picks.
  void open(toolkit::DataGrid* grid, int column, const QPoint& global);
  // The current cell's column and a point on it, for the keyboard.
  void openAtCurrentCell(toolkit::DataGrid* grid);

  std::set<toolkit::DataGrid*> grids_;
};

}  // namespace framework
