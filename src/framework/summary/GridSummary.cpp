/*
 * Groups the shown rows of a grid by one column, counts them and sums chosen numeric columns, then
 * turns the result into a record set. groupingsOf offers the choices, summarize works one of them
 * out into a Summary, and summaryRecordSet loads that Summary as rows. Display text is read once
 * per distinct stored value, not once per row. The sum lists of a Summary run parallel: the same
 * index k gives a sum's field name, title, format, total and its value in each group.
 */
#include "framework/summary/GridSummary.h"

#include "framework/grid/GridTotals.h"
#include "toolkit/RowOrder.h"

#include <QHash>

#include <map>
#include <optional>

namespace framework {

using toolkit::DataGrid;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

// Summed as the totals are.
using Sum = CompensatedSum;

// displayText takes no row, so the scope has to stay alive until the text has been read.
QString shownText(const RecordSet& set, const Field& field, int row) {
  RecordSet::RowScope scope(set, row);
  return field.displayText();
}

// March 2024 gives "03/2024" by month and "2024" by year. An invalid date gives an empty text,
// which summarize puts in the blank group.
QString periodText(const toolkit::LeadingDate& date, SummaryPeriod period) {
  if (!date.valid()) return {};
  const QString year = QStringLiteral("%1").arg(date.year, 4, 10, QLatin1Char('0'));
  return period == SummaryPeriod::Year ? year : QStringLiteral("%1/%2").arg(date.month, 2, 10, QLatin1Char('0')).arg(year);
}

}  // namespace

QString blankGroupText() { return QStringLiteral("(em branco)"); }

// Tests the shown text of each distinct value instead of every row. Blanks are passed over, but
// one other text without a full date (day 0 included) rules the column out, and a column of blanks
// alone is no date column.
bool isDateColumn(const DataGrid& grid, int column) {
  const RecordSet* set = grid.dataSet();
  const Field* field = grid.columnField(column);
  if (!set || !field || field->kind() != wire::FieldKind::String || set->isEmpty()) return false;
  const toolkit::DistinctValues distinct = toolkit::distinctValues(*set, *field);
  bool any = false;
  for (int row : distinct.rowOfClass) {
    const QString text = shownText(*set, *field, row);
    if (text.isEmpty()) continue;
    const toolkit::LeadingDate date = toolkit::leadingDate(text);
    if (!date.valid() || date.day == 0) return false;
    any = true;
  }
  return any;
}

// Follows the order of the visible columns and skips those without a field. A date column gives
// three entries in a row: its values, its months and its years.
std::vector<SummaryGrouping> groupingsOf(const DataGrid& grid) {
  std::vector<SummaryGrouping> out;
  for (int c : grid.visibleColumns()) {
    if (!grid.columnField(c)) continue;
    const QString title = grid.columnTitle(c);
    out.push_back({c, SummaryPeriod::Value, title});
    if (isDateColumn(grid, c)) {
      out.push_back({c, SummaryPeriod::Month, QStringLiteral("%1 (mês)").arg(title)});
      out.push_back({c, SummaryPeriod::Year, QStringLiteral("%1 (ano)").arg(title)});
    }
  }
  return out;
}

Summary summarize(const DataGrid& grid, const SummaryGrouping& grouping, const std::vector<int>& valueColumns) {
  Summary summary;
  // A column out of range still yields the titles and the totals, but no groups.
  const bool column = grouping.column >= 0 && grouping.column < grid.columnCountDeclared();
  summary.groupTitle = grouping.title.isEmpty() && column ? grid.columnTitle(grouping.column) : grouping.title;
  std::vector<const Field*> sumFields;
  for (int c : valueColumns) {
    const Field* f = grid.columnField(c);
    // Text columns are dropped here, before any list grows, which keeps the lists parallel.
    if (!f || f->kind() == wire::FieldKind::String) continue;
    sumFields.push_back(f);
    summary.sumTitles.push_back(grid.columnTitle(c));
    summary.sumFields.push_back(f->fieldName());
    summary.sumFormats.push_back(f->displayFormat());
    summary.totalSums.push_back(framework::GridTotals::columnSum(grid, c));
  }
  const RecordSet* set = grid.dataSet();
  const Field* field = column ? grid.columnField(grouping.column) : nullptr;
  // Numbers are grouped by their stored value only when nothing rewrites their text. With an
  // onGetText the shown word is the key, so codes that read alike fall together.
  summary.numberGroups = field && grouping.period == SummaryPeriod::Value && field->kind() != wire::FieldKind::String &&
                         !field->onGetText;
  if (field) summary.groupFormat = field->displayFormat();
  if (!set || !set->active() || !field) return summary;
  summary.totalCount = set->shownCount();

  // Each distinct stored value is read once and mapped to its group; the
  // values that read the same (two codes of one word, dates of one month)
  // share it.
  const toolkit::DistinctValues distinct = toolkit::distinctValues(*set, *field);
  // Here -1 marks a class whose group is not known yet. Groups are made only when a shown row
  // reaches them, so none is empty and they stand in order of first appearance.
  std::vector<int> groupOfClass(distinct.rowOfClass.size(), -1);
  int blank = -1;
  QHash<QString, int> byText;
  std::map<double, int> byNumber;
  // Returns an index and not a reference, because a later push_back may move the groups.
  auto newGroup = [&](const QString& text, double number, bool null) {
    SummaryGroup g;
    g.text = text;
    g.number = number;
    g.null = null;
    g.sums.assign(sumFields.size(), 0);
    summary.groups.push_back(std::move(g));
    return int(summary.groups.size()) - 1;
  };
  auto groupFor = [&](const QString& text, std::optional<double> number) {
    if (number) {
      auto it = byNumber.find(*number);
      if (it == byNumber.end()) it = byNumber.emplace(*number, newGroup({}, *number, false)).first;
      return it->second;
    }
    if (text.isEmpty()) {
      if (blank < 0) blank = newGroup({}, 0, true);
      return blank;
    }
    auto it = byText.constFind(text);
    if (it == byText.constEnd()) it = byText.insert(text, newGroup(text, 0, false));
    return *it;
  };
  // Null rows have no class (a negative one), so their group is remembered apart.
  int groupOfNull = -1;
  auto groupOfRow = [&](int row) {
    const int cls = distinct.classOfRow[std::size_t(row)];
    if (cls < 0 && groupOfNull >= 0) return groupOfNull;
    if (cls >= 0 && groupOfClass[std::size_t(cls)] >= 0) return groupOfClass[std::size_t(cls)];
    int g;
    // A null among number groups goes to the blank group. Any other row there has a class, hence a
    // stored number to dereference. A null in a text grouping is still read through its shown
    // text, which an onGetText may have filled.
    if (cls < 0 && summary.numberGroups)
      g = groupFor({}, std::nullopt);
    else if (summary.numberGroups)
      g = groupFor({}, *set->storedNumber(row, field->index()));
    else {
      const QString text = shownText(*set, *field, row);
      g = groupFor(grouping.period == SummaryPeriod::Value ? text : periodText(toolkit::leadingDate(text), grouping.period),
                   std::nullopt);
    }
    (cls >= 0 ? groupOfClass[std::size_t(cls)] : groupOfNull) = g;
    return g;
  };

  std::vector<std::vector<Sum>> sums;
  for (int at = 0; at < set->shownCount(); ++at) {
    const int row = set->rowAt(at);
    const int g = groupOfRow(row);
    // A new group's index is always the next one, so sums grows in step with the groups and ends
    // at the same size. Rows reading A, B, A give indexes 0, 1, 0 and counts 2 and 1.
    if (std::size_t(g) >= sums.size()) sums.resize(std::size_t(g) + 1, std::vector<Sum>(sumFields.size()));
    ++summary.groups[std::size_t(g)].count;
    // A row with a null value still counts in its group but adds nothing to that sum.
    for (std::size_t k = 0; k < sumFields.size(); ++k)
      if (const std::optional<double> v = set->storedNumber(row, sumFields[k]->index())) sums[std::size_t(g)][k].add(*v);
  }
  for (std::size_t g = 0; g < summary.groups.size(); ++g)
    for (std::size_t k = 0; k < sumFields.size(); ++k) summary.groups[g].sums[k] = sums[g][k].value();
  return summary;
}

// Column 0 holds the group, column 1 the row count and column 2 + k the sum k. The descriptions,
// the added fields and the loader's indexes must all keep this order.
std::unique_ptr<RecordSet> summaryRecordSet(const Summary& summary, QObject* parent) {
  auto set = std::make_unique<RecordSet>(parent);
  std::vector<wire::FieldDesc> fields;
  fields.push_back({"GRUPO", summary.numberGroups ? wire::FieldKind::Float : wire::FieldKind::String, 0, true});
  fields.push_back({"REGISTROS", wire::FieldKind::Integer, 0, false});
  for (const QString& name : summary.sumFields) fields.push_back({name.toStdString(), wire::FieldKind::Float, 0, false});

  Field& group = set->addField(QStringLiteral("GRUPO"), fields[0].kind);
  group.setDisplayLabel(summary.groupTitle);
  if (summary.numberGroups) {
    group.setDisplayFormat(summary.groupFormat);
  } else {
    // The blank group is stored as null and gets its wording only on display. The lambda captures
    // nothing, so it does not depend on the summary staying alive.
    group.onGetText = [](Field& f, QString& text, bool) { text = f.isNull() ? blankGroupText() : f.asString(); };
  }
  Field& count = set->addField(QStringLiteral("REGISTROS"), wire::FieldKind::Integer);
  count.setDisplayLabel(QStringLiteral("Registros"));
  count.setDisplayFormat(QStringLiteral("###,##0"));
  for (std::size_t k = 0; k < summary.sumFields.size(); ++k) {
    Field& f = set->addField(summary.sumFields[k], wire::FieldKind::Float);
    f.setDisplayLabel(summary.sumTitles[k]);
    f.setDisplayFormat(summary.sumFormats[k]);
  }

  RecordSet::Loader loader(*set);
  loader.fields(fields);
  loader.reserveRows(summary.groups.size());
  // Rows are loaded in the order of the groups, unsorted.
  for (const SummaryGroup& g : summary.groups) {
    loader.beginRow();
    if (g.null)
      loader.null(0);
    else if (summary.numberGroups)
      loader.number(0, g.number);
    else
      loader.string(0, g.text.toUtf8().toStdString());
    loader.number(1, g.count);
    for (std::size_t k = 0; k < g.sums.size(); ++k) loader.number(2 + k, g.sums[k]);
    loader.endRow();
  }
  loader.commit();
  return set;
}

}  // namespace framework
