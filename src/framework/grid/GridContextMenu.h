// The menu of a grid's column, for the mouse and the keyboard alike: a right
// click on a cell or on a title, the Menu key or Shift+F10 on the current
// cell. It offers the column's sort: "Ordenar crescente", "Ordenar
// decrescente" and "Ordem do servidor" (the order the rows came in), the one
// in force checked; the same order a click on the title gives. Then the
// filters (RowFilter): on a cell "Filtrar por este valor" and "Excluir este
// valor", on any "Filtrar coluna..." and, while the page is filtered,
// "Limpar filtros"; last the column chooser, "Colunas".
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
class RowFilters;

class GridContextMenu : public QObject {
  Q_OBJECT

 public:
  explicit GridContextMenu(RowFilters* filters = nullptr) : filters_(filters) {}
  // Gives `page`'s grid the menu (once per grid).
  void watch(const GridPage& page);

  // The menu of `column` of `grid` on the shown row `row` (-1: a title),
  // made anew (the caller owns it).
  QMenu* menuFor(toolkit::DataGrid* grid, int column, int row) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the menu of `column` at `global` and runs what the user picks.
  void open(toolkit::DataGrid* grid, int column, int row, const QPoint& global);
  void addFilterItems(QMenu* menu, toolkit::DataGrid* grid, int column, int row) const;
  // "Colunas": every field of the grid's set, those no column shows too, to
  // show or hide (kept per user with the layout, GridPreferences).
  static void addColumnChooser(QMenu* menu, toolkit::DataGrid* grid);
  // The current cell's column and a point on it, for the keyboard.
  void openAtCurrentCell(toolkit::DataGrid* grid);

  RowFilters* filters_;
  std::set<toolkit::DataGrid*> grids_;
};

}  // namespace framework
