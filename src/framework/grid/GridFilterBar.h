// The line above a grid screen's pages that shows the shown page's filters
// (RowFilter): one button per condition, which removes it, then "Limpar
// filtros". Hidden while the page has none.
#pragma once

#include <QFrame>

namespace framework {

class GridPages;
class RowFilters;

class GridFilterBar : public QFrame {
  Q_OBJECT

 public:
  GridFilterBar(QWidget* parent, GridPages& pages, RowFilters& filters);
  // Shows the shown page's conditions.
  void showConditions();

 private:
  GridPages& pages_;
  RowFilters& filters_;
};

}  // namespace framework
