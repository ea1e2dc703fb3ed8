// Filters by value over a grid screen's pages: conditions on the values the
// user reads, each on one field, all of which a row meets to be shown.
//
// - "igual a" / "diferente de": the text the cell shows (words for codes,
//   numbers as formatted), as the user picked it from a cell;
// - "contém": the shown text holds the words typed, accents and case aside;
// - "entre": a number field's value, or the date a text begins with
//   ("dd/mm/aaaa"), from the first to the second bound, both included.
//
// The rows are hidden through the record set's shown order
// (RecordSet::setRowFilter), not dropped: the totals, summary, search,
// copy, navigator and export follow the rows shown, while a row's pending
// change and bookmarks stay. The conditions stay with the page's set through
// every reload (F5), as its sort does. An edit in progress is posted before a
// filter applies, as moving to another row would post it.
#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace toolkit {
class RecordSet;
}

namespace framework {

struct FilterCondition {
  enum class Op { Equals, NotEquals, Contains, Between };
  QString fieldName;
  QString title;  // the column's title, for the filter line
  Op op = Op::Equals;
  QString text;            // Equals, NotEquals, Contains
  double low = 0, high = 0;  // Between: numbers, or dates as Julian days
  bool dates = false;        // Between over the dates texts begin with

  // "Cliente = Óptica Sol", "Cliente ≠ ...", "Cliente contém sol",
  // "Vr.Hora entre 10,00 e 20,00".
  QString describe() const;
};

// The conditions of each record set, applied to it.
class RowFilters : public QObject {
  Q_OBJECT

 public:
  const std::vector<FilterCondition>& conditionsOf(const toolkit::RecordSet* set) const;
  // Adds a condition to `set`'s and applies them all.
  void add(toolkit::RecordSet* set, const FilterCondition& condition);
  void remove(toolkit::RecordSet* set, std::size_t index);
  void clear(toolkit::RecordSet* set);

  // Whether a row of `set` meets `condition`.
  static bool meets(const toolkit::RecordSet& set, int row, const FilterCondition& condition);

 signals:
  void changed(toolkit::RecordSet* set);

 private:
  void apply(toolkit::RecordSet* set);
  std::map<const toolkit::RecordSet*, std::vector<FilterCondition>> conditions_;
};

}  // namespace framework
