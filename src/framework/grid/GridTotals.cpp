/*
 * Rewrites one label whenever the shown tab or the shown page's data changes. Signals lead to
 * update(), which takes the active page, picks its columns with columnsOfPage() and has
 * totalsText() format the row count and one columnSum() per column. The pages are held by
 * reference and must outlive this object. Pages described after construction need their own
 * watch() call to be followed.
 */
#include "framework/grid/GridTotals.h"

#include "framework/widgets/TPageControl.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/NumberFormat.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace framework {

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {


bool isValueField(const Field* f) {
  // A field with onGetText supplies its own cell text, so a sum in its display format might not
  // look like the cells above it.
  return f && f->kind() != wire::FieldKind::String && !f->displayFormat().isEmpty() && !f->onGetText;
}

}  // namespace

GridTotals::GridTotals(QLabel* label, const GridPages& pages) : label_(label), pages_(pages) {
  // Whatever shows another tab (a click, a menu item, the kept layout, code):
  // the page control's own notification, not the screen's change handler,
  // which runs only for the user's choice.
  connect(pages_.control(), &QTabWidget::currentChanged, this, [this] { toolkit::guarded([this] { update(); }); });
  // The label is not filled here; it waits for the first signal or a call to update().
  for (const GridPage& page : pages_.all()) watch(page);
}

void GridTotals::watch(const GridPage& page) {
  toolkit::DataSource* source = page.source;
  // Pages may share a source, and connecting twice would compute the totals twice per signal. The
  // list holds QPointers, which turn null when a source dies, so a new source at the same address
  // is not mistaken for a followed one.
  if (!source || std::find(watched_.begin(), watched_.end(), source) != watched_.end()) return;
  watched_.emplace_back(source);
  auto refresh = [this, source] {
    // Changes in a page behind another tab are ignored; the tab change itself brings the label up
    // to date.
    if (pages_.active().source == source) toolkit::guarded([this] { update(); });
  };
  connect(source, &toolkit::DataSource::contentReset, this, refresh);
  connect(source, &toolkit::DataSource::rowChanged, this, refresh);
  connect(source, &toolkit::DataSource::dataSetChanged, this, refresh);
  connect(source, &toolkit::DataSource::stateChanged, this, refresh);
  connect(source, &toolkit::DataSource::orderChanged, this, refresh);  // a filter shows other rows
}

void GridTotals::update() {
  const GridPage& page = pages_.active();
  if (!page.grid) {
    label_->clear();
    return;
  }
  label_->setText(totalsText(*page.grid, columnsOfPage(page)));
}

std::vector<int> GridTotals::columnsOfPage(const GridPage& page) {
  if (!page.grid) return {};
  return page.totalFields.isEmpty() ? valueColumns(*page.grid) : columnsOf(*page.grid, page.totalFields);
}

std::vector<int> GridTotals::valueColumns(const DataGrid& grid) {
  std::vector<int> columns;
  for (int c : grid.visibleColumns())
    if (isValueField(grid.columnField(c))) columns.push_back(c);
  return columns;
}

std::vector<int> GridTotals::columnsOf(const DataGrid& grid, const QStringList& fieldNames) {
  std::vector<int> columns;
  for (int c : grid.visibleColumns())
    if (fieldNames.contains(grid.columnFieldName(c), Qt::CaseInsensitive)) columns.push_back(c);
  return columns;
}

void CompensatedSum::add(double v) {
  const double t = sum + v;
  // Recovers what rounding took from t, and must run before sum is replaced. Adding 1e16, 1 and
  // -1e16 leaves sum at 0 but carry at 1, so value() gives 1. The larger operand goes first
  // because only then is the subtraction exact. Compiler options that reorder floating-point
  // arithmetic would cancel the carry away.
  carry += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
  sum = t;
}

double GridTotals::columnSum(const DataGrid& grid, int column) {
  const RecordSet* set = grid.dataSet();
  const Field* f = grid.columnField(column);
  // A closed grid, a column without a field and a text field all sum to 0.
  if (!set || !f || f->kind() == wire::FieldKind::String) return 0;
  CompensatedSum sum;
  // The rows shown (a filter's), in any order: the sum is the same.
  const int rows = set->shownCount();
  const int index = f->index();
  // rowAt() turns a position among the shown rows into the row number that cellNumber() takes.
  for (int at = 0; at < rows; ++at) sum.add(set->cellNumber(set->rowAt(at), index));
  return sum.value();
}

QString GridTotals::totalsText(const DataGrid& grid, const std::vector<int>& columns) {
  const RecordSet* set = grid.dataSet();
  if (!set || !set->active()) return {};
  QStringList parts;
  // Filtered: how many of all the rows are shown ("1.524 de 3.510 registros").
  if (set->filtered())
    parts << QStringLiteral("%1 de %2 registros")
                 .arg(QLocale().toString(set->shownCount()), QLocale().toString(set->recordCount()));
  else
    parts << QStringLiteral("Registros: %1").arg(QLocale().toString(set->recordCount()));
  // The sums cover only the shown rows, so they match the first of the two counts when a filter is
  // on.
  for (int c : columns) {
    const Field* f = grid.columnField(c);
    if (!f) continue;
    parts << QStringLiteral("%1: %2").arg(grid.columnTitle(c), toolkit::formatFloat(f->displayFormat(), columnSum(grid, c)));
  }
  return parts.join(QStringLiteral("    "));
}

}  // namespace framework
