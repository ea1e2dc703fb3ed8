// The summary of what a grid shows: its rows grouped by one of its columns,
// with each group's row count and the sums of the value columns, and the
// totals of all the rows.
//
// A group is a value as the user reads it: the text a cell shows (words for
// codes), or a number's value; a date column (see isDateColumn) also groups by
// month ("03/2021") and by year ("2021"). Rows with nothing to read there (a
// null, an empty text, no date) form one group of their own. The totals are
// the screen's own (GridTotals::columnSum over the same rows), so the
// summary's totals row reads as the screen's totals do.
#pragma once

#include "toolkit/DataGrid.h"
#include "toolkit/RecordSet.h"

#include <QString>

#include <memory>
#include <vector>

namespace framework {

enum class SummaryPeriod { Value, Month, Year };

// Periods past which the days asked for (RowsPeriod) are taken for no
// period at all ("01/01/1900 a 31/12/2999"): a series of months or years
// then runs from the first to the last with rows.
constexpr int kMostPeriods = 600;

// One way to group: a grid column (logical index) and how.
struct SummaryGrouping {
  int column = -1;
  SummaryPeriod period = SummaryPeriod::Value;
  QString title;  // "Rescisão", "Rescisão (mês)", "Rescisão (ano)"
};

// A text column whose every value with something to read begins with a date
// (dd/mm/aaaa), at least one of them.
bool isDateColumn(const toolkit::DataGrid& grid, int column);

// Every grouping the grid offers, in the order the user sees the columns.
std::vector<SummaryGrouping> groupingsOf(const toolkit::DataGrid& grid);

struct SummaryGroup {
  // The group's value: a text (empty for the rows with nothing to read) or,
  // grouping a number column, a number (null: nothing to read).
  QString text;
  double number = 0;
  bool null = false;
  int count = 0;
  std::vector<double> sums;  // per value column
};

struct Summary {
  QString groupTitle;
  bool numberGroups = false;    // the groups are a number column's values
  QString groupFormat;          // their display format
  std::vector<QString> sumTitles, sumFields, sumFormats;  // per value column
  std::vector<SummaryGroup> groups;    // in the order of their first row as shown
  int totalCount = 0;
  std::vector<double> totalSums;
};

// Groups the rows of `grid`'s set; `valueColumns` are the columns summed
// (the screen's totals' columns, GridTotals). A closed set gives no groups.
Summary summarize(const toolkit::DataGrid& grid, const SummaryGrouping& grouping, const std::vector<int>& valueColumns);

// The summary as a record set, one row per group in the summary's order:
// GRUPO (its title as label; a number column's kind and format, else text,
// where the rows with nothing to read show "(em branco)"), REGISTROS
// ("Registros") and one field per value column, named, titled and formatted
// as it is. Sorting it (its grid's titles) sorts the groups.
std::unique_ptr<toolkit::RecordSet> summaryRecordSet(const Summary& summary, QObject* parent = nullptr);

// The text shown for the group of the rows with nothing to read.
QString blankGroupText();

}  // namespace framework
