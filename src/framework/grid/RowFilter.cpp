/*
 * Turns each record set's list of conditions into one row predicate. add(), remove() and clear()
 * edit the list and end in apply(), which gives the set a new predicate and then emits changed().
 * The predicate calls meets() for each condition and hides the row at the first one that fails.
 */
#include "framework/grid/RowFilter.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/NumberFormat.h"
#include "toolkit/RecordSet.h"
#include "toolkit/RowOrder.h"

namespace framework {

using toolkit::RecordSet;

namespace {

// A text as compared by "contém": no accents, no case.
QString folded(const QString& text) {
  // Form D splits an accented letter into its base and a combining mark, and the marks are
  // dropped: "Óptica" and "OPTICA" both end as "optica".
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_D))
    if (c.category() != QChar::Mark_NonSpacing) out += c;
  return out.toCaseFolded();
}

QString boundText(const FilterCondition& c, double value) {
  // Undoes the Julian day stored as a bound: 2460311 reads "01/01/2024". A double holds such whole
  // numbers exactly.
  if (c.dates) return QDate::fromJulianDay(qint64(value)).toString(QStringLiteral("dd/MM/yyyy"));
  return toolkit::formatFloat(QStringLiteral("#,##0.##"), value);
}

}  // namespace

QString FilterCondition::describe() const {
  switch (op) {
    case Op::Equals: return QStringLiteral("%1 = %2").arg(title, text.isEmpty() ? QStringLiteral("(em branco)") : text);
    case Op::NotEquals: return QStringLiteral("%1 ≠ %2").arg(title, text.isEmpty() ? QStringLiteral("(em branco)") : text);
    case Op::Contains: return QStringLiteral("%1 contém %2").arg(title, text);
    case Op::Between: return QStringLiteral("%1 entre %2 e %3").arg(title, boundText(*this, low), boundText(*this, high));
  }
  return title;
}

bool RowFilters::meets(const RecordSet& set, int row, const FilterCondition& c) {
  const toolkit::Field* f = set.findField(c.fieldName);
  // A condition on a field the set does not have hides nothing.
  if (!f) return true;
  // The field reads below are for `row` only while this scope lives, so it must come before them.
  RecordSet::RowScope scope(set, row);
  switch (c.op) {
    case FilterCondition::Op::Equals: return f->displayText() == c.text;
    case FilterCondition::Op::NotEquals: return f->displayText() != c.text;
    case FilterCondition::Op::Contains: return folded(f->displayText()).contains(folded(c.text));
    case FilterCondition::Op::Between: {
      // A null lies in no range, not even one that includes zero.
      if (f->isNull()) return false;
      double value = 0;
      if (c.dates) {
        const toolkit::LeadingDate d = toolkit::leadingDate(f->displayText());
        // Text with no leading date, or a date without its day, cannot be placed between two days
        // and fails.
        if (!d.valid() || d.day == 0) return false;
        value = double(QDate(d.year, d.month, d.day).toJulianDay());
      } else {
        value = f->asFloat();
      }
      return value >= c.low && value <= c.high;
    }
  }
  return true;
}

const std::vector<FilterCondition>& RowFilters::conditionsOf(const RecordSet* set) const {
  // Gives callers a lasting empty list to refer to when the set has no conditions.
  static const std::vector<FilterCondition> none;
  const auto it = conditions_.find(set);
  return it == conditions_.end() ? none : it->second;
}

void RowFilters::add(RecordSet* set, const FilterCondition& condition) {
  if (!set) return;
  if (!conditions_.count(set))
    connect(set, &QObject::destroyed, this, [this, set] { conditions_.erase(set); });
  conditions_[set].push_back(condition);
  apply(set);
}

void RowFilters::remove(RecordSet* set, std::size_t index) {
  auto it = conditions_.find(set);
  if (it == conditions_.end() || index >= it->second.size()) return;
  it->second.erase(it->second.begin() + std::ptrdiff_t(index));
  apply(set);
}

void RowFilters::clear(RecordSet* set) {
  conditions_.erase(set);
  apply(set);
}

// The set filters by a copy of the conditions, so an edit to conditions_ has no effect on the rows
// until this runs.
void RowFilters::apply(RecordSet* set) {
  if (!set) return;
  const auto it = conditions_.find(set);
  if (it == conditions_.end() || it->second.empty()) {
    conditions_.erase(set);
    set->setRowFilter({});
  } else {
    // The filter holds its own copy: the set keeps it through reloads.
    set->setRowFilter([conditions = it->second](const RecordSet& s, int row) {
      for (const FilterCondition& c : conditions)
        if (!meets(s, row, c)) return false;
      return true;
    });
  }
  // Emitted last, so that listeners already see the new rows and conditions.
  emit changed(set);
}

}  // namespace framework
