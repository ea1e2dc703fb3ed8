/*
 * Shows a RecordSet, reached through a DataSource, as a table whose rows are read from the set on
 * demand and not copied. The source's signals either rebuild the grid, repaint one row or move the
 * current cell, while a cell picked by the user goes back to the set as a cursor move. The user's
 * widths, hidden columns and order are kept beside the declared columns, because a model reset
 * makes the header forget them. Two flags separate the grid's own changes from the user's:
 * syncing_ for the current cell, applyingLayout_ for the header's sections. Sorting is asked of
 * the set, and the header marks are derived from the set's order.
 */
#include "toolkit/DataGrid.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/GridCellDelegate.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>
#include <QProxyStyle>
#include <QStyleOptionHeader>

#include <algorithm>

namespace toolkit {

// A declared column and what the user changed of it. Its index in the model's vector is the
// header's logical section number, which order_ also uses, so erasing one renumbers those after
// it.
struct GridColumn {
  QString fieldName;
  // In pixels; a negative width asks for one computed from the field (see declaredWidth).
  int width;
  QString title;
  Qt::Alignment titleAlignment;
  int shownWidth = -1;  // the user's width; -1: the declared one
  bool hidden = false;  // the user hid it
};

class DataGridModel : public QAbstractTableModel {
 public:
  explicit DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  // Null without a source or a data set; the callers treat that as an empty grid.
  RecordSet* set() const { return source ? source->dataSet() : nullptr; }

  int rowCount(const QModelIndex& parent) const override {
    RecordSet* s = set();
    return parent.isValid() || !s ? 0 : s->shownCount();  // a closed set has no rows
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  // Gives the text of a shown row, counted as the grid displays it; a position out of range or an
  // unknown field gives an empty text.
  QString cell(int row, int column) const {
    RecordSet* s = set();
    if (!s || row < 0 || row >= s->shownCount() || column < 0 || column >= int(columns.size())) return {};
    Field* f = s->findField(columns[column].fieldName);
    if (!f) return {};
    QString text;
    // A field gives its text for the set's row in effect, so the scope selects the asked row just
    // for this read; rowAt turns the shown position into the set's own row number.
    RecordSet::RowScope scope(*s, s->rowAt(row));
    guarded([&] { text = f->displayText(); });
    return text;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
      RecordSet* s = set();
      Field* f = s ? s->findField(columns[index.column()].fieldName) : nullptr;
      // Every kind but String goes to the right; a column whose field is not found is aligned like
      // text.
      const bool numeric = f && f->kind() != wire::FieldKind::String;
      return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
  }

  // Sorted by several columns: each key's rank and direction after its
  // title (" (2 ↓)"), as spreadsheets show them.
  QString sortRank(int column) const {
    // With a single key the header's arrow is enough, so ranks appear from the second key on.
    // Sorted by A and then by B descending, A gets " (1 ↑)" and B " (2 ↓)".
    RecordSet* s = set();
    if (!s || s->sortOrder().then.empty()) return {};
    const RecordSet::SortOrder& order = s->sortOrder();
    auto mark = [](int rank, bool descending) {
      return QStringLiteral(" (%1 %2)").arg(rank).arg(descending ? QChar(0x2193) : QChar(0x2191));
    };
    const QString& name = columns[column].fieldName;
    if (name.compare(order.fieldName, Qt::CaseInsensitive) == 0) return mark(1, order.descending);
    // The first key lives outside `then`, so entry 0 of `then` has rank 2.
    for (std::size_t i = 0; i < order.then.size(); ++i)
      if (name.compare(order.then[i].fieldName, Qt::CaseInsensitive) == 0) return mark(int(i) + 2, order.then[i].descending);
    return {};
  }

  QString title(int column) const {
    // The declared title comes first, then the field's label, and the bare field name while no
    // field can be found.
    const GridColumn& c = columns[column];
    if (!c.title.isEmpty()) return c.title;
    RecordSet* s = set();
    Field* f = s ? s->findField(c.fieldName) : nullptr;
    return f ? f->displayLabel() : c.fieldName;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns.size()))
      return QAbstractTableModel::headerData(section, orientation, role);
    // The rank is added here and not in title(), so that columnTitle() hands out the title without
    // sort marks.
    if (role == Qt::DisplayRole) return title(section) + sortRank(section);
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment(columns[section].titleAlignment | Qt::AlignVCenter));
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // Nothing changes between the two calls: the set or the columns have changed already, and the
  // reset makes the view and the header ask for everything again.
  void resetAll() {
    beginResetModel();
    endResetModel();
  }

  // Repaints the cursor's row alone, which spares the selection and the layout a reset. A cursor
  // with no shown row has nothing to repaint.
  void currentRowChanged() {
    RecordSet* s = set();
    const int shown = s ? s->positionOf(s->recNo()) : -1;
    if (shown < 0 || columns.empty() || shown >= rowCount({})) return;
    emit dataChanged(index(shown, 0), index(shown, int(columns.size()) - 1));
  }

  // Becomes null by itself when the source is destroyed.
  QPointer<DataSource> source;
  std::vector<GridColumn> columns;
};

namespace {

// The application's style, with the classic grid's cell margin: two pixels
// before and after a cell's text where the style keeps three. The declared
// column widths are drawn for that margin; with the style's own, a value that
// fits the column by its letters' widths is cut all the same.
class GridCellStyle : public QProxyStyle {
 public:
  // A style of the application style's kind (a proxy over the application
  // style itself would take it over).
  GridCellStyle() : QProxyStyle(QApplication::style()->name()) {}
  // The cast confines the narrower margin to the grid: its header has the same style but is no
  // DataGrid, so it keeps the usual metric.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // The item's text margin is this metric plus one pixel on each side.
    if (metric == PM_FocusFrameHMargin && qobject_cast<const DataGrid*>(widget)) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  // The title's sort arrow points up while the column sorts up (the style
  // points it the other way) and fills the room the style gives it, so that it
  // is seen at a glance.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
    if (element != PE_IndicatorHeaderArrow || !header || header->sortIndicator == QStyleOptionHeader::None)
      return QProxyStyle::drawPrimitive(element, option, painter, widget);
    // QHeaderView says SortDown for an ascending column.
    const bool up = header->sortIndicator == QStyleOptionHeader::SortDown;
    const QRectF room = option->rect;
    // The width is capped at 1.6 times the room's height, which keeps the arrow's height (0.6 of
    // its width) within the room. A room of 20 by 5 gives a width of 8 and a height of 4.8; one of
    // 10 by 10 gives 10 and 6.
    const qreal side = std::min(room.width(), room.height() * 1.6);
    const qreal height = side * 0.6;
    const QPointF centre = room.center();
    const qreal top = centre.y() - height / 2, bottom = centre.y() + height / 2;
    const QPolygonF arrow = up ? QPolygonF({QPointF(centre.x(), top), QPointF(centre.x() + side / 2, bottom),
                                            QPointF(centre.x() - side / 2, bottom)})
                               : QPolygonF({QPointF(centre.x() - side / 2, top), QPointF(centre.x() + side / 2, top),
                                            QPointF(centre.x(), bottom)});
    // The painter belongs to the caller, so its pen, brush and hints are put back after the arrow.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.color(QPalette::Text));
    painter->drawPolygon(arrow);
    painter->restore();
  }
};

// One style serves the grids and their headers. setStyle takes no ownership, so the application
// object is made its parent; the QPointer notices when it is gone, and the next call makes a new
// one.
QStyle* gridCellStyle() {
  static QPointer<GridCellStyle> style;
  if (!style) {
    style = new GridCellStyle;
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), model_(new DataGridModel(this)), cells_(new GridCellDelegate(this)) {
  setStyle(gridCellStyle());
  // A style set on a widget does not reach its children, so the header needs its own call.
  horizontalHeader()->setStyle(gridCellStyle());
  setModel(model_);
  setItemDelegate(cells_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One rectangle of cells, as a spreadsheet selects them, for Ctrl+C.
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsMovable(true);
  // Both signals also fire for the grid's own layout changes; the slots tell these by
  // applyingLayout_.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &DataGrid::sectionResized);
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &DataGrid::sectionMoved);
  // A title sorts; it does not select its column, which would also move the
  // cursor to the first row in sight.
  disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, nullptr);
  // Entered comes while the pointer is dragged over further titles, and would extend a column
  // selection.
  disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, nullptr);
  // The header reports sectionClicked only while its sections are clickable, and sorting hangs on
  // that signal.
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(false);
  // Shift on the press that made the click adds the column to the sort.
  horizontalHeader()->viewport()->installEventFilter(this);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
    guarded([&] { titleShift_ ? titleShiftClicked(logical) : titleClicked(logical); });
  });
}

DataGrid::~DataGrid() {
  // The source holds a link to this grid, which must not outlive it.
  if (source_) source_->removeLink(this);
}

// Moves the grid from one source to another: the old one loses its connections and its link before
// the new one is attached. Null is allowed and leaves the grid without rows.
void DataGrid::setDataSource(DataSource* source) {
  if (source == source_) return;
  if (source_) {
    disconnect(source_, nullptr, this, nullptr);
    source_->removeLink(this);
  }
  source_ = source;
  model_->source = source;
  if (source_) {
    source_->addLink(this);
    connect(source_, &DataSource::contentReset, this, &DataGrid::rebuild);
    connect(source_, &DataSource::dataSetChanged, this, &DataGrid::rebuild);
    connect(source_, &DataSource::cursorMoved, this, &DataGrid::followCursor);
    connect(source_, &DataSource::rowChanged, this, [this] { model_->currentRowChanged(); });
    // A new order moves rows to other positions, so it takes a whole rebuild, as a new content
    // does.
    connect(source_, &DataSource::orderChanged, this, &DataGrid::rebuild);
    connect(source_, &QObject::destroyed, this, [this] {
      // Cleared before the rebuild, which would otherwise go through the source to its set.
      model_->source = nullptr;
      rebuild();
    });
  }
  rebuild();
}

// Characters times the font's average width, plus 6 pixels of room. An unknown field counts as 10
// characters, so with an average of 7 pixels it gets 76; a display width below 1 counts as 1.
int DataGrid::defaultWidth(const QString& fieldName) const {
  RecordSet* s = model_->set();
  Field* f = s ? s->findField(fieldName) : nullptr;
  const int chars = f ? f->displayWidth() : 10;
  return std::max(chars, 1) * fontMetrics().averageCharWidth() + 6;
}

void DataGrid::addColumn(const QString& fieldName, int widthPixels, const QString& title, Qt::Alignment titleAlignment) {
  model_->columns.push_back({fieldName, widthPixels, title, titleAlignment, -1});
  // order_ is either empty or holds each column once, since applyLayout indexes it for every
  // column. A new column would break that, so the user's order is dropped; widths and hidden marks
  // stay.
  order_.clear();
  rebuild();
}

void DataGrid::removeColumn(int column) {
  if (column < 0 || column >= int(model_->columns.size())) return;
  model_->columns.erase(model_->columns.begin() + column);
  // The order loses the column and the higher numbers close the gap: with order_ 2, 0, 1, removing
  // column 0 leaves 2, 1, which becomes 1, 0.
  std::erase(order_, column);
  for (int& logical : order_)
    if (logical > column) --logical;
  rebuild();
}

void DataGrid::setColumnHidden(int column, bool hidden) {
  // An unknown column or an unchanged state returns early, without announcing a layout change.
  if (column < 0 || column >= int(model_->columns.size()) || model_->columns[column].hidden == hidden) return;
  model_->columns[column].hidden = hidden;
  applyLayout();
  emit columnLayoutChanged();
}

bool DataGrid::isColumnHidden(int column) const {
  return column >= 0 && column < int(model_->columns.size()) && model_->columns[column].hidden;
}

void DataGrid::clearColumns() {
  model_->columns.clear();
  order_.clear();
  rebuild();
}

int DataGrid::columnCountDeclared() const { return static_cast<int>(model_->columns.size()); }
// An index outside the declared columns makes at() throw std::out_of_range, whereas cellText
// answers it with an empty text.
QString DataGrid::columnFieldName(int column) const { return model_->columns.at(column).fieldName; }
QString DataGrid::columnTitle(int column) const { return model_->title(column); }
QString DataGrid::cellText(int row, int column) const { return model_->cell(row, column); }

Field* DataGrid::columnField(int column) const {
  RecordSet* s = model_->set();
  if (!s || column < 0 || column >= int(model_->columns.size())) return nullptr;
  return s->findField(model_->columns[column].fieldName);
}

// Starts the view afresh after the rows or columns changed. The reset drops the current cell, and
// syncing_ keeps currentChanged from taking that for a move by the user; followCursor then puts
// the cell back on the set's row.
void DataGrid::rebuild() {
  syncing_ = true;
  model_->resetAll();
  applyLayout();
  syncing_ = false;
  followCursor();
}

int DataGrid::declaredWidth(int column) const {
  const GridColumn& col = model_->columns[column];
  return col.width >= 0 ? col.width : defaultWidth(col.fieldName);
}

// A model reset gives the header its declared state back: the user's widths
// and order are put on it again.
void DataGrid::applyLayout() {
  // While this is set, sectionResized and sectionMoved do not take the changes below for the
  // user's, which would store them and announce a new layout.
  applyingLayout_ = true;
  QHeaderView* header = horizontalHeader();
  const int n = int(model_->columns.size());
  for (int c = 0; c < n && c < header->count(); ++c) {
    const GridColumn& col = model_->columns[c];
    setColumnWidth(c, col.shownWidth >= 0 ? col.shownWidth : declaredWidth(c));
    // A model reset shows every section again: the user's choice is ours.
    header->setSectionHidden(c, col.hidden);
  }
  // Moving sections makes sense only when the header has as many as there are columns.
  if (header->count() == n) {
    for (int visual = 0; visual < n; ++visual) {
      const int logical = order_.empty() ? visual : order_[visual];
      // Positions are filled from the left, and a section always comes from further right, so
      // those already placed stay put. For order_ 2, 0, 1, moving section 2 to the front turns 0,
      // 1, 2 into the wanted order, and the other two steps find nothing to do.
      const int from = header->visualIndex(logical);
      if (from != visual) header->moveSection(from, visual);
    }
  }
  showSortIndicator();
  applyingLayout_ = false;
}

// ---------------------------------------------------------------- sort

int DataGrid::sortColumn() const {
  // Looks for the first sort key only. The result is -1 when the set is unsorted and also when it
  // is sorted by a field that has no column here.
  RecordSet* s = model_->set();
  if (!s || !s->sortOrder().sorted()) return -1;
  for (int c = 0; c < int(model_->columns.size()); ++c)
    if (model_->columns[c].fieldName.compare(s->sortOrder().fieldName, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

bool DataGrid::sortDescending() const {
  RecordSet* s = model_->set();
  return s && s->sortOrder().descending;
}

// The header has room for one arrow, which shows the first key; further keys are told by the ranks
// in the titles.
void DataGrid::showSortIndicator() {
  QHeaderView* header = horizontalHeader();
  const int column = sortColumn();
  header->setSortIndicatorShown(column >= 0);
  header->setSortIndicator(column, sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
  // sectionClicked carries no modifiers, so Shift is noted at the press. The event is then passed
  // on, as the header needs it for clicking, resizing and moving.
  if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress)
    titleShift_ = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier);
  return QTableView::eventFilter(watched, event);
}

void DataGrid::titleShiftClicked(int column) {
  RecordSet* s = model_->set();
  Field* f = columnField(column);
  if (!s || !f) return;
  // A copy: the set sees the new keys at once, through setSortOrder.
  RecordSet::SortOrder order = s->sortOrder();
  // Nothing sorted yet, or this is the first key: an ordinary click.
  if (!order.sorted() || f->fieldName().compare(order.fieldName, Qt::CaseInsensitive) == 0) return titleClicked(column);
  // A further key: up, then down, then out of the sort.
  auto it = std::find_if(order.then.begin(), order.then.end(), [&](const RecordSet::SortKey& k) {
    return k.fieldName.compare(f->fieldName(), Qt::CaseInsensitive) == 0;
  });
  if (it == order.then.end())
    order.then.push_back({f->fieldName(), false});
  else if (!it->descending)
    it->descending = true;
  else
    order.then.erase(it);
  // A key taken out leaves the later ones in place, one rank higher. Sorted by A, B and C, a Shift
  // click on a descending B leaves A and C, with C now second.
  s->setSortOrder(order);
  showSortIndicator();
}

// A plain click sorts by this column alone and drops any further keys. On the first key it goes
// from ascending to descending and then to no order; on another column it starts ascending.
void DataGrid::titleClicked(int column) {
  RecordSet* s = model_->set();
  Field* f = columnField(column);
  if (!s || !f) return;
  // Up, down, then the order the rows came in.
  RecordSet::SortOrder order{f->fieldName(), false};
  if (column == sortColumn()) order = sortDescending() ? RecordSet::SortOrder{} : RecordSet::SortOrder{f->fieldName(), true};
  s->setSortOrder(order);
  showSortIndicator();
}

void DataGrid::sectionResized(int logical, int, int newSize) {
  // Done before the checks, since what the delegate keeps for a column must go when its width
  // changes, whoever changed it.
  cells_->forgetColumn(logical);
  if (applyingLayout_ || logical < 0 || logical >= int(model_->columns.size())) return;
  // A section Qt hides reports 0; a hidden column keeps the width it had.
  if (newSize <= 0) return;
  GridColumn& col = model_->columns[logical];
  // The declared width is stored as -1, so a column dragged back to it counts as declared again in
  // layoutIsDeclared.
  col.shownWidth = newSize == declaredWidth(logical) ? -1 : newSize;
  emit columnLayoutChanged();
}

// Reads the whole order back from the header after a move by the user. An order equal to the
// declared one is stored as empty, which is how layoutIsDeclared recognises it.
void DataGrid::sectionMoved() {
  if (applyingLayout_) return;
  const QHeaderView* header = horizontalHeader();
  order_.clear();
  bool declared = true;
  for (int visual = 0; visual < header->count(); ++visual) {
    order_.push_back(header->logicalIndex(visual));
    declared = declared && order_.back() == visual;
  }
  if (declared) order_.clear();
  emit columnLayoutChanged();
}

// Logical column numbers, from left to right as the user sees them, without the hidden ones.
std::vector<int> DataGrid::visibleColumns() const {
  const QHeaderView* header = horizontalHeader();
  std::vector<int> columns;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical >= 0 && logical < int(model_->columns.size()) && !header->isSectionHidden(logical))
      columns.push_back(logical);
  }
  return columns;
}

// Describes the columns in the user's order, hidden ones included, in a form setColumnLayout takes
// back. The width is the one in effect; setColumnLayout turns it into -1 again where it equals the
// declared width.
std::vector<DataGrid::ColumnState> DataGrid::columnLayout() const {
  const QHeaderView* header = horizontalHeader();
  std::vector<ColumnState> layout;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || logical >= int(model_->columns.size())) continue;
    const GridColumn& col = model_->columns[logical];
    layout.push_back({col.fieldName, col.shownWidth >= 0 ? col.shownWidth : declaredWidth(logical), col.hidden});
  }
  return layout;
}

// Applies a saved layout by field name, so it survives columns added or removed since. Entries for
// unknown fields are skipped, and columns without an entry go to the end in declared order,
// keeping their width and hidden mark. With columns A, B, C and entries C, A the order becomes 2,
// 0, 1.
void DataGrid::setColumnLayout(const std::vector<ColumnState>& layout) {
  const int n = int(model_->columns.size());
  std::vector<bool> placed(n, false);
  std::vector<int> order;
  for (const ColumnState& state : layout) {
    for (int c = 0; c < n; ++c) {
      GridColumn& col = model_->columns[c];
      // A column is taken once, so when two columns show the same field, the second entry of that
      // name goes to the second column.
      if (placed[c] || col.fieldName.compare(state.fieldName, Qt::CaseInsensitive) != 0) continue;
      placed[c] = true;
      order.push_back(c);
      // A width no one could see or grab is not taken.
      col.shownWidth = state.width >= 8 && state.width <= 5000 && state.width != declaredWidth(c) ? state.width : -1;
      col.hidden = state.hidden;
      break;
    }
  }
  // This completes the order: applyLayout needs every column in it.
  for (int c = 0; c < n; ++c)
    if (!placed[c]) order.push_back(c);
  bool declared = true;
  for (int visual = 0; visual < n; ++visual) declared = declared && order[visual] == visual;
  order_ = declared ? std::vector<int>{} : order;
  applyLayout();
  emit columnLayoutChanged();
}

void DataGrid::restoreDeclaredLayout() {
  for (GridColumn& col : model_->columns) {
    col.shownWidth = -1;
    col.hidden = false;
  }
  order_.clear();
  applyLayout();
  emit columnLayoutChanged();
}

// True when nothing differs from the declaration, which relies on widths and order being stored as
// -1 and empty when they match it.
bool DataGrid::layoutIsDeclared() const {
  if (!order_.empty()) return false;
  return std::all_of(model_->columns.begin(), model_->columns.end(),
                     [](const GridColumn& col) { return col.shownWidth < 0 && !col.hidden; });
}

namespace {

// A cell's text as one spreadsheet cell: tabs and line breaks would split it.
QString oneCell(QString text) {
  // Characters are replaced one for one, so a Windows line end becomes two spaces.
  for (QChar& ch : text)
    if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) ch = QLatin1Char(' ');
  return text;
}

}  // namespace

// Gives the selected cells as tab-separated lines, or the whole current row when no more than one
// cell is selected. Only visible columns are copied, in the order the user sees.
QString DataGrid::copyText() const {
  RecordSet* s = model_->set();
  if (!s || s->isEmpty()) return {};
  const std::vector<int> shown = visibleColumns();
  std::vector<Field*> fields(model_->columns.size(), nullptr);
  // The fields are looked up once per column here, and not again for each cell copied.
  for (int c = 0; c < int(fields.size()); ++c) fields[c] = columnField(c);
  auto text = [&](int shown, int column) {
    Field* f = fields[column];
    if (!f) return QString();
    QString t;
    RecordSet::RowScope scope(*s, s->rowAt(shown));
    guarded([&] { t = f->displayText(); });
    return oneCell(t);
  };

  const QItemSelection selection = selectionModel() ? selectionModel()->selection() : QItemSelection();
  qsizetype cells = 0;
  // Start values that any range replaces: top takes the smallest row and bottom the largest.
  int top = INT_MAX, bottom = -1;
  std::vector<bool> covered(model_->columns.size(), false);
  for (const QItemSelectionRange& range : selection) {
    cells += qsizetype(range.height()) * range.width();
    top = std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
    // Ranges count logical columns, so a rectangle over moved columns may arrive as several
    // ranges; together they mark which columns take part.
    for (int c = range.left(); c <= range.right() && c < int(covered.size()); ++c) covered[c] = true;
  }

  QStringList line;
  // followCursor always selects the cell it moves to, so a single selected cell is the usual state
  // and not a choice of that cell.
  if (cells <= 1) {
    const int row = currentIndex().isValid() ? currentIndex().row() : s->positionOf(s->recNo());
    if (row < 0 || row >= s->shownCount()) return {};
    for (int c : shown) line << text(row, c);
    return line.join(QLatin1Char('\t'));
  }
  std::vector<int> columns;
  for (int c : shown)
    if (covered[c]) columns.push_back(c);
  QString out;
  for (int row = top; row <= bottom && row < s->shownCount(); ++row) {
    line.clear();
    // An unselected cell within the bounds becomes an empty one, which keeps the columns of the
    // lines aligned.
    for (int c : columns) line << (selection.contains(model_->index(row, c)) ? text(row, c) : QString());
    // The line break goes between rows, so the text does not end in one: two rows of two cells
    // give "a\tb\nc\td".
    if (row > top) out += QLatin1Char('\n');
    out += line.join(QLatin1Char('\t'));
  }
  return out;
}

void DataGrid::copyToClipboard() const {
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(copyText());
}

void DataGrid::changeEvent(QEvent* event) {
  // Rows are as high as the grid's face needs, also when the screen sets its
  // face after the grid was made.
  if (event->type() == QEvent::FontChange) {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // What the delegate keeps was made for the old face.
    cells_->forgetAll();
  }
  QTableView::changeEvent(event);
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
  // Handled before the base class, whose own copy would put just the current cell on the
  // clipboard.
  if (event->matches(QKeySequence::Copy)) {
    guarded([this] { copyToClipboard(); });
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// Brings the current cell to the set's row. It does nothing when the cursor has no shown row, or
// when the cell is there already, as after a move that began in the grid.
void DataGrid::followCursor() {
  RecordSet* s = model_->set();
  const int row = s ? s->positionOf(s->recNo()) : -1;
  if (row < 0 || model_->columns.empty()) return;
  // A reload (which resets the model and so the current cell) keeps the
  // column the user was on.
  const int column = currentIndex().isValid()
                         ? currentIndex().column()
                         : std::clamp(currentColumn_, 0, int(model_->columns.size()) - 1);
  const QModelIndex target = model_->index(row, column);
  if (currentIndex() == target) return;
  // Without this flag, currentChanged would treat the jump as the user's and move the set in turn.
  syncing_ = true;
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  scrollTo(target);
  syncing_ = false;
}

// Passes the user's move on to the set. A step within the same row changes no record and ends at
// the checks.
void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Remembered also for the grid's own moves, so that followCursor can return to the column after
  // a reset has cleared the current cell.
  if (current.isValid()) currentColumn_ = current.column();
  if (syncing_ || !current.isValid()) return;
  RecordSet* s = model_->set();
  if (!s || !s->active() || current.row() >= s->shownCount() || current.row() == s->positionOf(s->recNo())) return;
  // The view counts shown rows and the set its own, hence rowAt here and positionOf for the way
  // back.
  guarded([&] { s->moveTo(s->rowAt(current.row())); });
  if (s->positionOf(s->recNo()) != current.row()) followCursor();  // the move was refused: back to the cursor
}

void DataGrid::setRowLines(bool on) {
  rowLines_ = on;
  // Qt has a single switch for lines in both directions, so it stays on while either kind is
  // wanted.
  setShowGrid(rowLines_ || columnLines_);
}

void DataGrid::setColumnLines(bool on) {
  columnLines_ = on;
  setShowGrid(rowLines_ || columnLines_);
}

void DataGrid::setTitleFont(const QFont& font) { horizontalHeader()->setFont(font); }

void DataGrid::setRowSelect(bool wholeRow) {
  setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// The vertical header serves as the indicator; the constructor hides it.
void DataGrid::setRowIndicator(bool shown) { verticalHeader()->setVisible(shown); }

int DataGrid::keptCellTexts(int column) const { return cells_->keptTexts(column); }

// Gives the grid the focus and puts the current cell on the first column showing this field. True
// means that such a column exists, even when the set has no current row and the cell stays where
// it was.
bool DataGrid::focusField(const Field& field) {
  for (int c = 0; c < int(model_->columns.size()); ++c) {
    if (model_->columns[c].fieldName.compare(field.fieldName(), Qt::CaseInsensitive) != 0) continue;
    setFocus(Qt::OtherFocusReason);
    RecordSet* s = model_->set();
    if (s && s->recNo() >= 0) {
      // Only the column is meant to change, so the set is kept out of it.
      syncing_ = true;
      setCurrentIndex(model_->index(s->positionOf(s->recNo()), c));
      syncing_ = false;
    }
    return true;
  }
  return false;
}

}  // namespace toolkit
