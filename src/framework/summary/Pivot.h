// The pivot of what a grid shows ("Tabela dinâmica"): its rows grouped by one
// shown column down and by another across (a date column also by month or
// year, as the summary groups), each cell the rows' count or the sum of one
// value column; totals per row, per column and overall, the overall equal to
// the screen's totals (GridTotals) over the same rows.
//
// Groups are values as the user reads them (GridSummary); the rows with
// nothing to read form "(em branco)". Months and years stand in time order,
// every one of the rows' period (the filter's days, RowsPeriod) or from the
// first to the last with rows, those with none at zero, "(em branco)" last;
// other groups in the order of their first row as shown.
#pragma once

#include "framework/grid/RowsPeriod.h"
#include "framework/summary/GridSummary.h"
#include "toolkit/DataGrid.h"
#include "toolkit/RecordSet.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace framework {

struct Pivot {
  QString rowTitle, columnTitle, valueTitle;
  QString valueFormat;       // the cells' display format
  QStringList rows, columns;  // the groups' labels, in order
  std::vector<std::vector<double>> cells;  // [row][column]
  std::vector<double> rowTotals, columnTotals;
  double total = 0;
};

// `valueColumn` is the grid column summed; -1 counts the rows. A grouping by
// month or year covers every period of `days` when they are known.
Pivot pivotOf(const toolkit::DataGrid& grid, const SummaryGrouping& down, const SummaryGrouping& across, int valueColumn,
              const RowsPeriod& days = {});

// The pivot as a record set, one row per row group: GRUPO (titled by the
// down grouping), C1..Cn (titled by the across groups), TOTAL ("Total"),
// numbers in the value's format. Sorting it sorts the row groups.
std::unique_ptr<toolkit::RecordSet> pivotRecordSet(const Pivot& pivot, QObject* parent = nullptr);
// The totals row, the same fields, its group reading "Total".
std::unique_ptr<toolkit::RecordSet> pivotTotalSet(const Pivot& pivot, QObject* parent = nullptr);

}  // namespace framework
