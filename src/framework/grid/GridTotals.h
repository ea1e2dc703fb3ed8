// The totals a grid screen shows beside its navigator: the count of rows of
// the shown page's record set and the sums of its value columns, each
// formatted as its column shows values.
#pragma once

#include "framework/grid/GridPages.h"
#include "toolkit/DataGrid.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;

namespace framework {

// A sum that carries each addition's error along (Neumaier's summation), so
// that a million values of cents add up to the cent.
struct CompensatedSum {
  double sum = 0, carry = 0;
  void add(double v);
  double value() const { return sum + carry; }
};

class GridTotals : public QObject {
  Q_OBJECT

 public:
  // Keeps `label` showing the totals of the page shown: from now on when
  // another tab is shown, and, for the pages described so far and those given
  // to watch(), when the shown page's set is loaded, closed, moved, changed or
  // swapped.
  GridTotals(QLabel* label, const GridPages& pages);

  // Follows a page's data source too (a source already followed is not
  // followed twice).
  void watch(const GridPage& page);
  // The label from the page shown, now.
  void update();

  // The columns summed when a page names none: those whose field is a number
  // with a display format (money and the like; counts and quantities carry no
  // format). Logical indexes, in the order the user sees them.
  static std::vector<int> valueColumns(const toolkit::DataGrid& grid);

  // The columns of `grid` whose fields `fieldNames` names, in the order the
  // user sees them (a name the grid does not show is skipped).
  static std::vector<int> columnsOf(const toolkit::DataGrid& grid, const QStringList& fieldNames);
  // The columns a page's totals sum: those its totalFields name, else its
  // grid's value columns.
  static std::vector<int> columnsOfPage(const GridPage& page);

  // Nulls count as zero; the sum is compensated, so a million values of cents
  // add up to the cent.
  static double columnSum(const toolkit::DataGrid& grid, int column);

  // "Registros: 1.234   Vr.Mensal: 5.678,90 ..."; empty while the grid's set
  // is closed (nothing was loaded).
  static QString totalsText(const toolkit::DataGrid& grid, const std::vector<int>& columns);

 private:
  QLabel* label_;
  const GridPages& pages_;
  std::vector<QPointer<toolkit::DataSource>> watched_;
};

}  // namespace framework
