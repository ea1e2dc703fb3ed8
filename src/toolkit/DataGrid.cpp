#include "toolkit/DataGrid.h"

#include "toolkit/ErrorReport.h"

#include <QAbstractTableModel>
#include <QHeaderView>

namespace toolkit {

struct GridColumn {
  QString fieldName;
  int width;
  QString title;
  Qt::Alignment titleAlignment;
};

class DataGridModel : public QAbstractTableModel {
 public:
  explicit DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  RecordSet* set() const { return source ? source->dataSet() : nullptr; }

  int rowCount(const QModelIndex& parent) const override {
    RecordSet* s = set();
    return parent.isValid() || !s ? 0 : s->recordCount();  // a closed set has no rows
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  QString cell(int row, int column) const {
    RecordSet* s = set();
    if (!s || row < 0 || row >= s->recordCount() || column < 0 || column >= int(columns.size())) return {};
    Field* f = s->findField(columns[column].fieldName);
    if (!f) return {};
    QString text;
    RecordSet::RowScope scope(*s, row);
    guarded([&] { text = f->displayText(); });
    return text;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
      RecordSet* s = set();
      Field* f = s ? s->findField(columns[index.column()].fieldName) : nullptr;
      const bool numeric = f && f->kind() != wire::FieldKind::String;
      return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
  }

  QString title(int column) const {
    const GridColumn& c = columns[column];
    if (!c.title.isEmpty()) return c.title;
    RecordSet* s = set();
    Field* f = s ? s->findField(c.fieldName) : nullptr;
    return f ? f->displayLabel() : c.fieldName;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns.size()))
      return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return title(section);
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment(columns[section].titleAlignment | Qt::AlignVCenter));
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  void resetAll() {
    beginResetModel();
    endResetModel();
  }

  void currentRowChanged() {
    RecordSet* s = set();
    if (!s || s->recNo() < 0 || columns.empty() || s->recNo() >= rowCount({})) return;
    emit dataChanged(index(s->recNo(), 0), index(s->recNo(), int(columns.size()) - 1));
  }

  QPointer<DataSource> source;
  std::vector<GridColumn> columns;
};

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), model_(new DataGridModel(this)) {
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
}

DataGrid::~DataGrid() {
  if (source_) source_->removeLink(this);
}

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
    connect(source_, &QObject::destroyed, this, [this] {
      model_->source = nullptr;
      rebuild();
    });
  }
  rebuild();
}

int DataGrid::defaultWidth(const QString& fieldName) const {
  RecordSet* s = model_->set();
  Field* f = s ? s->findField(fieldName) : nullptr;
  const int chars = f ? f->displayWidth() : 10;
  return std::max(chars, 1) * fontMetrics().averageCharWidth() + 6;
}

void DataGrid::addColumn(const QString& fieldName, int widthPixels, const QString& title, Qt::Alignment titleAlignment) {
  model_->columns.push_back({fieldName, widthPixels, title, titleAlignment});
  rebuild();
}

void DataGrid::clearColumns() {
  model_->columns.clear();
  rebuild();
}

int DataGrid::columnCountDeclared() const { return static_cast<int>(model_->columns.size()); }
QString DataGrid::columnFieldName(int column) const { return model_->columns.at(column).fieldName; }
QString DataGrid::columnTitle(int column) const { return model_->title(column); }
QString DataGrid::cellText(int row, int column) const { return model_->cell(row, column); }

void DataGrid::rebuild() {
  syncing_ = true;
  model_->resetAll();
  for (int c = 0; c < int(model_->columns.size()); ++c) {
    const GridColumn& col = model_->columns[c];
    setColumnWidth(c, col.width >= 0 ? col.width : defaultWidth(col.fieldName));
  }
  syncing_ = false;
  followCursor();
}

void DataGrid::followCursor() {
  RecordSet* s = model_->set();
  const int row = s ? s->recNo() : -1;
  if (row < 0 || model_->columns.empty()) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  const QModelIndex target = model_->index(row, column);
  if (currentIndex() == target) return;
  syncing_ = true;
  selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
  scrollTo(target);
  syncing_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (syncing_ || !current.isValid()) return;
  RecordSet* s = model_->set();
  if (!s || !s->active() || current.row() == s->recNo()) return;
  guarded([&] { s->moveTo(current.row()); });
  if (s->recNo() != current.row()) followCursor();  // the move was refused: back to the cursor
}

void DataGrid::setRowLines(bool on) {
  rowLines_ = on;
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

void DataGrid::setRowIndicator(bool shown) { verticalHeader()->setVisible(shown); }

bool DataGrid::focusField(const Field& field) {
  for (int c = 0; c < int(model_->columns.size()); ++c) {
    if (model_->columns[c].fieldName.compare(field.fieldName(), Qt::CaseInsensitive) != 0) continue;
    setFocus(Qt::OtherFocusReason);
    RecordSet* s = model_->set();
    if (s && s->recNo() >= 0) {
      syncing_ = true;
      setCurrentIndex(model_->index(s->recNo(), c));
      syncing_ = false;
    }
    return true;
  }
  return false;
}

}  // namespace toolkit
