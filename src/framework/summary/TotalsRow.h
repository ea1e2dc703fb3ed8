// The one-row grid under a summary's table that holds the screen's totals.
#pragma once

namespace toolkit {
class DataGrid;
}

namespace framework {

// Makes `grid` a totals row: bold, named "Total" for a screen reader, no title
// of its own, out of the focus and never shown as selected (its row is no
// choice of the user's), one row high. With `scrollsAcross` it keeps a
// horizontal scroll bar, for a table wider than its window.
void dressAsTotalsRow(toolkit::DataGrid* grid, bool scrollsAcross);

}  // namespace framework
