// The days a page's rows were asked for: the filter's first and last day.
// A summary grouped by month or year runs its time series over every period
// of these days, those with no rows at zero.
#pragma once

#include <QDate>

namespace framework {

struct RowsPeriod {
  QDate first, last;
  // Both days given, in order: otherwise the rows' own dates stand.
  bool known() const { return first.isValid() && last.isValid() && first <= last; }
};

}  // namespace framework
