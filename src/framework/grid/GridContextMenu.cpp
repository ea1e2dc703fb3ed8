/*
 * Builds and shows the popup menu of one column of a watched grid. watch() hooks the grid and its
 * viewport through the event filter and its header through a signal; both routes end in open(),
 * which gets a fresh menu from menuFor() and pops it up without waiting. What the user picks
 * therefore runs later, in slots that hold the grid through a QPointer and work inside
 * toolkit::guarded. The set of watched grids decides whose events the filter handles.
 */
#include "framework/grid/GridContextMenu.h"

#include "framework/grid/GridPage.h"
#include "framework/grid/RowFilter.h"
#include "framework/grid/TfrmFiltroColuna.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "toolkit/RowOrder.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace framework {

using toolkit::DataGrid;
using toolkit::RecordSet;

void GridContextMenu::watch(const GridPage& page) {
  DataGrid* grid = page.grid;
  // insert() tells whether the grid is new: a repeated call would otherwise connect the header
  // again, and one click would open two menus.
  if (!grid || !grids_.insert(grid).second) return;
  // Key presses reach the grid, mouse requests its viewport, so both are filtered.
  grid->installEventFilter(this);
  grid->viewport()->installEventFilter(this);
  grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  QPointer<DataGrid> guarded(grid);
  connect(grid->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this, guarded](const QPoint& pos) {
    if (!guarded) return;
    // Gives the model's column even after the user has moved columns, and -1 past the last title,
    // where no menu opens.
    const int column = guarded->horizontalHeader()->logicalIndexAt(pos);
    if (column >= 0) open(guarded, column, -1, guarded->horizontalHeader()->mapToGlobal(pos));
  });
  // The raw pointer is only the key to erase, since a QPointer is already null when destroyed is
  // emitted. A later grid at the same address can then be watched too.
  connect(grid, &QObject::destroyed, this, [this, grid] { grids_.erase(grid); });
}

QMenu* GridContextMenu::menuFor(DataGrid* grid, int column, int row) const {
  auto* menu = new QMenu(grid);
  menu->setObjectName(QStringLiteral("mnuColunaGrade"));
  const toolkit::Field* field = grid->columnField(column);
  RecordSet* set = grid->dataSet();
  // A column without a field, or a set that is not active, still gets the three sort items, but
  // disabled.
  const bool sortable = field && set && set->active();
  const bool sorted = grid->sortColumn() == column;
  struct Item {
    const char* name;
    const char* caption;
    bool checked;
    RecordSet::SortOrder order;
  };
  const QString name = field ? field->fieldName() : QString();
  // At most one item is checked. On the column sorted descending it is the second; on another
  // column of that grid none is, as long as the set has a sort order.
  const Item items[] = {
      {"mnuOrdenarCrescente", "Ordenar &crescente", sorted && !grid->sortDescending(), {name, false}},
      {"mnuOrdenarDecrescente", "Ordenar &decrescente", sorted && grid->sortDescending(), {name, true}},
      {"mnuOrdemServidor", "Ordem do &servidor", set && !set->sortOrder().sorted(), {}},
  };
  QPointer<DataGrid> guarded(grid);
  for (const Item& item : items) {
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    action->setCheckable(true);
    action->setChecked(item.checked);
    action->setEnabled(sortable);
    // Copied because the slot runs after this function has returned and `items` is gone.
    const RecordSet::SortOrder order = item.order;
    connect(action, &QAction::triggered, menu, [guarded, order] {
      toolkit::guarded([&] {
        if (!guarded || !guarded->dataSet()) return;
        guarded->dataSet()->setSortOrder(order);
      });
    });
  }
  if (filters_) addFilterItems(menu, grid, column, row);
  addColumnChooser(menu, grid);
  return menu;
}

void GridContextMenu::addColumnChooser(QMenu* menu, DataGrid* grid) {
  RecordSet* set = grid->dataSet();
  if (!set || set->fieldCount() == 0) return;
  menu->addSeparator();
  QMenu* columns = menu->addMenu(QStringLiteral("Colu&nas"));
  columns->setObjectName(QStringLiteral("mnuColunas"));
  QPointer<DataGrid> guarded(grid);
  const int shown = int(grid->visibleColumns().size());
  for (int i = 0; i < set->fieldCount(); ++i) {
    const toolkit::Field& field = set->field(i);
    int at = -1;
    // Matches field to column by name, ignoring case; `at` stays -1 for a field no column shows,
    // which is then listed unchecked under its own label.
    for (int c = 0; c < grid->columnCountDeclared() && at < 0; ++c)
      if (grid->columnFieldName(c).compare(field.fieldName(), Qt::CaseInsensitive) == 0) at = c;
    QAction* action = columns->addAction(at >= 0 ? grid->columnTitle(at) : field.displayLabel());
    action->setObjectName(QStringLiteral("mnuColuna_%1").arg(field.fieldName()));
    action->setCheckable(true);
    const bool visible = at >= 0 && !grid->isColumnHidden(at);
    // Set before toggled is connected, so giving the initial state changes no column.
    action->setChecked(visible);
    // With one column shown, only its own entry is disabled; the hidden ones can still be switched
    // on.
    action->setEnabled(!visible || shown > 1);  // the last column shown stays
    // The slot keeps the name and not `at`, and looks the column up again when it runs, as
    // positions may differ by then.
    const QString name = field.fieldName();
    connect(action, &QAction::toggled, menu, [guarded, name](bool on) {
      toolkit::guarded([&] {
        if (!guarded) return;
        for (int c = 0; c < guarded->columnCountDeclared(); ++c)
          if (guarded->columnFieldName(c).compare(name, Qt::CaseInsensitive) == 0) return guarded->setColumnHidden(c, !on);
        if (!on) return;
        // A field no column shows joins at the end; the user's layout stays.
        std::vector<DataGrid::ColumnState> layout = guarded->columnLayout();
        guarded->addColumn(name);
        // The width can be read only now that the new column exists, as the last declared one; the
        // layout itself was taken before it was added.
        layout.push_back({name, guarded->columnWidthPixels(guarded->columnCountDeclared() - 1)});
        guarded->setColumnLayout(layout);
      });
    });
  }
}

void GridContextMenu::addFilterItems(QMenu* menu, DataGrid* grid, int column, int row) const {
  const toolkit::Field* field = grid->columnField(column);
  RecordSet* set = grid->dataSet();
  const bool usable = field && set && set->active();
  // A title passes row -1, which turns off both items that need a cell's value.
  const bool onCell = usable && row >= 0 && row < set->shownCount();
  QString value;
  if (onCell) {
    // `row` counts shown rows; rowAt() turns it into the set's own row, on which the field is read
    // while the scope lasts.
    RecordSet::RowScope scope(*set, set->rowAt(row));
    value = field->displayText();
  }
  menu->addSeparator();
  RowFilters* filters = filters_;
  QPointer<DataGrid> guarded(grid);
  const QString fieldName = field ? field->fieldName() : QString();
  const QString title = grid->columnTitle(column);
  auto add = [&](const char* name, const QString& caption, bool enabled, std::function<void()> run) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    // Copies `guarded` and `run`, since this helper and its references end with the function;
    // nothing runs once the grid is gone.
    connect(action, &QAction::triggered, menu, [guarded, run] {
      if (guarded) toolkit::guarded(run);
    });
  };
  add("mnuFiltrarValor", QStringLiteral("&Filtrar por este valor"), onCell, [=] {
    filters->add(set, {fieldName, title, FilterCondition::Op::Equals, value});
  });
  add("mnuExcluirValor", QStringLiteral("&Excluir este valor"), onCell, [=] {
    filters->add(set, {fieldName, title, FilterCondition::Op::NotEquals, value});
  });
  // Numbers and texts of dates are filtered between two bounds.
  TfrmFiltroColuna::Kind kind = TfrmFiltroColuna::Kind::Text;
  // A field that is not a string and has no onGetText is a number without looking at a row.
  // Otherwise one row decides, the clicked one or, from a title, the first shown: text opening
  // with a valid date and a day above 0 gives Date, a day of 0 leaves Text.
  if (field && field->kind() != wire::FieldKind::String && !field->onGetText) kind = TfrmFiltroColuna::Kind::Number;
  else if (usable && set->shownCount() > 0) {
    RecordSet::RowScope scope(*set, set->rowAt(onCell ? row : 0));
    const toolkit::LeadingDate d = toolkit::leadingDate(field->displayText());
    if (d.valid() && d.day > 0) kind = TfrmFiltroColuna::Kind::Date;
  }
  add("mnuFiltrarColuna", QStringLiteral("Filtrar c&oluna..."), usable, [=] {
    TfrmFiltroColuna dialog(guarded->window(), title, kind);
    // Cancelling, or a dialog that yields no condition, leaves the filters as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    FilterCondition condition;
    if (dialog.condition(fieldName, condition)) filters->add(set, condition);
  });
  // `usable` comes first because it guarantees that `set` is not null.
  add("mnuLimparFiltros", QStringLiteral("&Limpar filtros"), usable && set->filtered(), [=] { filters->clear(set); });
}

void GridContextMenu::open(DataGrid* grid, int column, int row, const QPoint& global) {
  QMenu* menu = menuFor(grid, column, row);
  // popup() returns at once, so nobody here can delete the menu; it deletes itself on closing, or
  // goes with the grid, its parent.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(global);
}

void GridContextMenu::openAtCurrentCell(DataGrid* grid) {
  QModelIndex current = grid->currentIndex();
  if (!current.isValid()) {
    const std::vector<int> shown = grid->visibleColumns();
    if (shown.empty()) return;
    // Without a current cell the first shown column stands in, on row 0.
    current = grid->model()->index(0, shown.front());
  }
  const QRect cell = grid->visualRect(current);
  // visualRect() is in viewport coordinates and is invalid for a hidden cell; the menu then opens
  // at the viewport's corner.
  const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
  open(grid, current.column(), current.row(), grid->viewport()->mapToGlobal(at));
}

bool GridContextMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ContextMenu && event->type() != QEvent::KeyPress) return false;
  DataGrid* grid = nullptr;
  for (DataGrid* g : grids_)
    if (watched == g || watched == g->viewport()) grid = g;
  if (!grid) return false;
  if (event->type() == QEvent::KeyPress) {
    // The Menu key, and Shift+F10, its other name on desktops. Taken as a
    // key press, the Menu key opens one menu: the platform sends its own
    // context menu event only for a press nobody took.
    auto* key = static_cast<QKeyEvent*>(event);
    // Modifiers must match exactly: Ctrl+Shift+F10 is left to the grid.
    const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) return false;
    openAtCurrentCell(grid);
    return true;
  }
  auto* menuEvent = static_cast<QContextMenuEvent*>(event);
  if (menuEvent->reason() == QContextMenuEvent::Mouse && watched == grid->viewport()) {
    const QModelIndex at = grid->indexAt(menuEvent->pos());
    if (at.isValid()) {
      open(grid, at.column(), at.row(), menuEvent->globalPos());
      return true;
    }
    // A click beside the cells is passed on and opens nothing here.
    return false;
  }
  // Reached by requests that are not a mouse click on the viewport, such as those from the
  // keyboard.
  openAtCurrentCell(grid);
  return true;
}

}  // namespace framework
