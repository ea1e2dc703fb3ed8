/*
 * Cross-tabulates a grid's shown rows and loads the result into record sets. Each of the two
 * groupings first becomes an axis, an ordered list of labels plus the label index of each shown
 * position. A second pass over the same positions looks up both indexes and adds to that cell, so
 * both axes must come from the same set with its order unchanged in between. The finished pivot is
 * plain values, from which the groups' set and the totals' set are built with identical fields.
 */
#include "framework/summary/Pivot.h"

#include "framework/grid/GridTotals.h"
#include "toolkit/DataSource.h"
#include "toolkit/RowOrder.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace framework {

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

// A row's group as the user reads it, and its place in time (months and
// years; 0 for other groups and for rows with no date).
struct Label {
  QString text;
  int time = 0;
};
Label labelOf(const RecordSet& set, const Field& field, int row, SummaryPeriod period) {
  // The field reads this row while the scope lives, so the text must be taken after it.
  RecordSet::RowScope scope(set, row);
  const QString text = field.displayText();
  if (period == SummaryPeriod::Value) return {text.isEmpty() ? blankGroupText() : text, 0};
  const toolkit::LeadingDate d = toolkit::leadingDate(text);
  if (!d.valid()) return {blankGroupText(), 0};
  if (period == SummaryPeriod::Year) return {QString::number(d.year), d.year};
  // Counting months from zero keeps December in its own year when divided by 12: 03/2021 gives
  // 2021 * 12 + 2 = 24254.
  return {QStringLiteral("%1/%2").arg(d.month, 2, 10, QLatin1Char('0')).arg(d.year), d.year * 12 + d.month - 1};
}

// A period's place in time, as labelOf gives it, and its label.
int timeOfDay(const QDate& day, SummaryPeriod period) {
  return period == SummaryPeriod::Year ? day.year() : day.year() * 12 + day.month() - 1;
}
QString periodLabel(int time, SummaryPeriod period) {
  if (period == SummaryPeriod::Year) return QString::number(time);
  // Undoes the month count: 24254 % 12 + 1 = 3 and 24254 / 12 = 2021, so "03/2021". The text must
  // match labelOf's exactly, since axisOf looks groups up by it.
  return QStringLiteral("%1/%2").arg(time % 12 + 1, 2, 10, QLatin1Char('0')).arg(time / 12);
}

// The groups of one grouping: a label per row, then the labels in order.
struct Axis {
  QStringList labels;
  // Indexed by position in the shown order, not by the row number rowAt returns.
  std::vector<int> groupOfRow;  // per shown position
};
// Numbers the groups as they are first seen, then, for months and years, renumbers them in time
// order with the empty periods filled in.
Axis axisOf(const RecordSet& set, const Field& field, SummaryPeriod period, const RowsPeriod& days) {
  Axis axis;
  QHash<QString, int> index;
  std::vector<int> times;
  std::vector<int> firstSeen;
  for (int at = 0; at < set.shownCount(); ++at) {
    const Label l = labelOf(set, field, set.rowAt(at), period);
    auto it = index.constFind(l.text);
    if (it == index.constEnd()) {
      it = index.insert(l.text, int(axis.labels.size()));
      axis.labels << l.text;
      times.push_back(l.time == 0 ? std::numeric_limits<int>::max() : l.time);  // no date: last
    }
    axis.groupOfRow.push_back(*it);
  }
  if (period == SummaryPeriod::Value) return axis;
  // In time, every period from the first to the last (of the days asked
  // for, when known and not too many), the rows with no date last: renumber
  // the groups.
  constexpr int none = std::numeric_limits<int>::max();
  int from = none, to = std::numeric_limits<int>::min();
  for (int t : times)
    if (t != none) {
      from = std::min(from, t);
      to = std::max(to, t);
    }
  // The days asked for only widen the range, so dated rows outside them keep their period. They
  // also give a full axis when no row has a date. By month, 600 periods differ by 599 and pass;
  // 601 do not.
  if (days.known() && timeOfDay(days.last, period) - timeOfDay(days.first, period) < kMostPeriods) {
    from = std::min(from, timeOfDay(days.first, period));
    to = std::max(to, timeOfDay(days.last, period));
  }
  QStringList labels;
  QHash<QString, int> newIndexOf;
  for (int t = from; from != none && t <= to; ++t) {
    newIndexOf.insert(periodLabel(t, period), int(labels.size()));
    labels << periodLabel(t, period);
  }
  for (std::size_t i = 0; i < times.size(); ++i)
    if (times[i] == none) {
      // At most one group lands here, as labelOf gives all undated rows the same text.
      newIndexOf.insert(axis.labels[int(i)], int(labels.size()));
      labels << axis.labels[int(i)];
    }
  // Old index to new: rows seen as 03/2021 then 01/2021 had 0 and 1; with 02/2021 filled in they
  // become 2 and 0. Each old label is found, being either within the range or undated.
  std::vector<int> newIndex(axis.labels.size());
  for (qsizetype i = 0; i < axis.labels.size(); ++i) newIndex[std::size_t(i)] = newIndexOf.value(axis.labels[i]);
  axis.labels = labels;
  for (int& g : axis.groupOfRow) g = newIndex[std::size_t(g)];
  return axis;
}

}  // namespace

Pivot pivotOf(const DataGrid& grid, const SummaryGrouping& down, const SummaryGrouping& across, int valueColumn,
              const RowsPeriod& days) {
  Pivot p;
  p.rowTitle = down.title;
  p.columnTitle = across.title;
  const RecordSet* set = grid.dataSet();
  const Field* downField = grid.columnField(down.column);
  const Field* acrossField = grid.columnField(across.column);
  const Field* value = valueColumn >= 0 ? grid.columnField(valueColumn) : nullptr;
  // A text column cannot be summed, so it counts rows, as does a missing one. Below, value is
  // dereferenced only when this is false.
  const bool count = !value || value->kind() == wire::FieldKind::String;
  p.valueTitle = count ? QStringLiteral("Registros") : grid.columnTitle(valueColumn);
  p.valueFormat = count ? QStringLiteral("###,##0") : value->displayFormat();
  // Titles and format are already set, so a closed set or unknown column still gives a titled
  // pivot, without groups.
  if (!set || !set->active() || !downField || !acrossField) return p;
  const Axis rows = axisOf(*set, *downField, down.period, days);
  const Axis columns = axisOf(*set, *acrossField, across.period, days);
  p.rows = rows.labels;
  p.columns = columns.labels;
  // Starting at zero is what leaves periods without rows reading zero.
  p.cells.assign(std::size_t(p.rows.size()), std::vector<double>(std::size_t(p.columns.size()), 0));
  for (int at = 0; at < set->shownCount(); ++at) {
    const double v = count ? 1.0 : set->cellNumber(set->rowAt(at), value->index());
    p.cells[std::size_t(rows.groupOfRow[std::size_t(at)])][std::size_t(columns.groupOfRow[std::size_t(at)])] += v;
  }
  p.rowTotals.assign(p.cells.size(), 0);
  p.columnTotals.assign(std::size_t(p.columns.size()), 0);
  // Cells {1, 2} and {0, 3} give row totals 3 and 3, column totals 1 and 5.
  for (std::size_t r = 0; r < p.cells.size(); ++r)
    for (std::size_t c = 0; c < p.cells[r].size(); ++c) {
      p.rowTotals[r] += p.cells[r][c];
      p.columnTotals[c] += p.cells[r][c];
    }
  // The overall total is the screen's, to the last digit.
  p.total = count ? double(set->shownCount()) : GridTotals::columnSum(grid, valueColumn);
  return p;
}

namespace {

// The descriptors and the set's fields must be added in the same order, because the loader writes
// by position.
std::unique_ptr<RecordSet> pivotSet(const Pivot& p, QObject* parent, bool totals) {
  auto set = std::make_unique<RecordSet>(parent);
  std::vector<wire::FieldDesc> fields{{"GRUPO", wire::FieldKind::String, 0, true}};
  set->addField(QStringLiteral("GRUPO"), wire::FieldKind::String).setDisplayLabel(p.rowTitle);
  for (int c = 0; c < p.columns.size(); ++c) {
    // Appended rather than "C" + number: GCC 12 misreads the latter (-Wrestrict).
    std::string name(1, 'C');
    // Names go by position, so they stay unique whatever the labels hold.
    name += std::to_string(c + 1);
    fields.push_back({name, wire::FieldKind::Float, 0, false});
    Field& f = set->addField(QString::fromStdString(name), wire::FieldKind::Float);
    f.setDisplayLabel(p.columns[c]);
    f.setDisplayFormat(p.valueFormat);
  }
  fields.push_back({"TOTAL", wire::FieldKind::Float, 0, false});
  Field& total = set->addField(QStringLiteral("TOTAL"), wire::FieldKind::Float);
  total.setDisplayLabel(QStringLiteral("Total"));
  total.setDisplayFormat(p.valueFormat);
  RecordSet::Loader loader(*set);
  loader.fields(fields);
  auto row = [&](const QString& label, const std::vector<double>& cells, double sum) {
    loader.beginRow();
    loader.string(0, label.toStdString());
    // Field 0 is the label, hence c + 1; with three columns the cells fill 1 to 3 and the sum goes
    // to 4.
    for (std::size_t c = 0; c < cells.size(); ++c) loader.number(c + 1, cells[c]);
    loader.number(cells.size() + 1, sum);
    loader.endRow();
  };
  // The totals set has its one row even when the pivot has no groups.
  if (totals)
    row(QStringLiteral("Total"), p.columnTotals, p.total);
  else
    for (std::size_t r = 0; r < p.cells.size(); ++r) row(p.rows[int(r)], p.cells[r], p.rowTotals[r]);
  loader.commit();
  return set;
}

}  // namespace

std::unique_ptr<RecordSet> pivotRecordSet(const Pivot& p, QObject* parent) { return pivotSet(p, parent, false); }
std::unique_ptr<RecordSet> pivotTotalSet(const Pivot& p, QObject* parent) { return pivotSet(p, parent, true); }

}  // namespace framework
