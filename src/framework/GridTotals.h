// The totals a grid screen shows beside its navigator: the count of rows of a
// grid's record set and the sums of its value columns, each formatted as its
// column shows values.
#pragma once

#include "toolkit/DataGrid.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace GridTotals {

// The columns summed when a screen names none: those whose field is a number
// with a display format (money and the like; counts and quantities carry no
// format). Logical indexes, in the order the user sees them.
std::vector<int> valueColumns(const toolkit::DataGrid& grid);

// The columns of `grid` whose fields `fieldNames` names, in the order the
// user sees them (a name the grid does not show is skipped).
std::vector<int> columnsOf(const toolkit::DataGrid& grid, const QStringList& fieldNames);

// Nulls count as zero; the sum is compensated, so a million values of cents
// add up to the cent.
double columnSum(const toolkit::DataGrid& grid, int column);

// "Registros: 1.234   Vr.Mensal: 5.678,90 ..."; empty while the grid's set
// is closed (nothing was loaded).
QString totalsText(const toolkit::DataGrid& grid, const std::vector<int>& columns);

}  // namespace GridTotals
