/*
 * Chooses which visible columns of a grid to sum, adds up their cells straight from the record
 * set, and joins the row count and the sums into one line of text. A screen passes the result of
 * valueColumns or columnsOf to totalsText, which calls columnSum once per column. Nothing is
 * cached, so each call walks all rows again.
 */
#include "framework/GridTotals.h"

#include "toolkit/NumberFormat.h"

#include <QLocale>

namespace GridTotals {

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

RecordSet* setOf(const DataGrid& grid) { return grid.dataSource() ? grid.dataSource()->dataSet() : nullptr; }

// A field with its own onGetText handler is left out, because the sum is written with the display
// format alone.
bool isValueField(const Field* f) {
  return f && f->kind() != wire::FieldKind::String && !f->displayFormat().isEmpty() && !f->onGetText;
}

}  // namespace

std::vector<int> valueColumns(const DataGrid& grid) {
  std::vector<int> columns;
  for (int c : grid.visibleColumns())
    if (isValueField(grid.columnField(c))) columns.push_back(c);
  return columns;
}

std::vector<int> columnsOf(const DataGrid& grid, const QStringList& fieldNames) {
  std::vector<int> columns;
  for (int c : grid.visibleColumns())
    if (fieldNames.contains(grid.columnFieldName(c), Qt::CaseInsensitive)) columns.push_back(c);
  return columns;
}

double columnSum(const DataGrid& grid, int column) {
  const RecordSet* set = setOf(grid);
  const Field* f = grid.columnField(column);
  if (!set || !f || f->kind() == wire::FieldKind::String) return 0;
  // Neumaier's summation: the error of each addition is carried along.
  double sum = 0, carry = 0;
  const int rows = set->recordCount();
  const int index = f->index();
  for (int row = 0; row < rows; ++row) {
    const double v = set->cellNumber(row, index);
    const double t = sum + v;
    // The smaller operand loses digits, so the error is taken from it. For 1e16, 1, -1e16 the
    // plain sum ends at 0, while carry has kept the 1 and the result is 1.
    carry += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  return sum + carry;
}

QString totalsText(const DataGrid& grid, const std::vector<int>& columns) {
  const RecordSet* set = setOf(grid);
  // An open set without rows still gives text, with a count of 0.
  if (!set || !set->active()) return {};
  QStringList parts;
  parts << QStringLiteral("Registros: %1").arg(QLocale().toString(set->recordCount()));
  for (int c : columns) {
    const Field* f = grid.columnField(c);
    if (!f) continue;
    parts << QStringLiteral("%1: %2").arg(grid.columnTitle(c), toolkit::formatFloat(f->displayFormat(), columnSum(grid, c)));
  }
  return parts.join(QStringLiteral("    "));
}

}  // namespace GridTotals
