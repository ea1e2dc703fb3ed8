#include "framework/lookup/PesquisaLista.h"

#include "framework/lookup/Procura.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "wire/keylist.h"

#include <QAbstractTableModel>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

const QString kMarkerField = QStringLiteral("IDMARCADO");

// The rows a column's width is measured on, and the widest a column opens
// (in average characters).
constexpr int kMeasuredRows = 100;
constexpr int kWidestColumnChars = 48;

// The text the search compares, as the search dialog folds it; plain ASCII
// (most of a list) only needs its letter case folded.
QString folded(const QString& text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  return ascii ? text.toCaseFolded() : framework::TfrmProcura::folded(text);
}

}  // namespace

namespace framework {

class PesquisaListaModel : public QAbstractTableModel {
 public:
  PesquisaListaModel(QObject* parent, toolkit::RecordSet* set, const QString& keyField)
      : QAbstractTableModel(parent), set_(set) {
    if (set_ && set_->active()) rows_ = set_->recordCount();
    if (set_) {
      key_ = set_->findField(keyField);
      for (int i = 0; i < set_->fieldCount(); ++i) {
        toolkit::Field& f = set_->field(i);
        if (!f.visible()) continue;
        if (columns_.empty() && markerField_ == nullptr && f.fieldName().compare(kMarkerField, Qt::CaseInsensitive) == 0)
          markerField_ = &f;
        else
          columns_.push_back(&f);
      }
    }
    marks_.assign(static_cast<std::size_t>(rows_), false);
  }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size()) + 1;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_) return {};
    if (index.column() == 0) {
      if (role == Qt::CheckStateRole) return marks_[std::size_t(setRow(index.row()))] ? Qt::Checked : Qt::Unchecked;
      return {};
    }
    if (role == Qt::DisplayRole) return text(index.row(), index.column() - 1);
    if (role == Qt::TextAlignmentRole) {
      const bool numeric = columns_[std::size_t(index.column() - 1)]->kind() != wire::FieldKind::String;
      return QVariant::fromValue(Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // The mark column shows no title, but a screen reader names it.
    if (orientation == Qt::Horizontal && role == Qt::AccessibleTextRole)
      return section == 0 ? QStringLiteral("Marcado") : headerData(section, orientation, Qt::DisplayRole);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0) {
      // A marker field without a label of its own shows no title.
      if (markerField_ && markerField_->displayLabel() != markerField_->fieldName()) return markerField_->displayLabel();
      return QString();
    }
    return columns_[std::size_t(section - 1)]->displayLabel();
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // The set's row shown at `shown` (the set's own order until a title sorts).
  int setRow(int shown) const { return order_.empty() ? shown : order_[std::size_t(shown)]; }
  int shownRow(int row) const {
    if (order_.empty()) return row;
    const auto at = std::find(order_.begin(), order_.end(), row);
    return at == order_.end() ? -1 : int(at - order_.begin());
  }
  // Shows the rows by a data column's texts (folded, as the search compares
  // them), up or down; rows of equal text keep the set's order.
  void sortBy(int column, bool descending) {
    std::vector<QString> texts(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) {
      toolkit::RecordSet::RowScope scope(*set_, r);
      toolkit::guarded([&] { texts[std::size_t(r)] = folded(columns_[std::size_t(column)]->displayText()); });
    }
    std::vector<int> order(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) order[std::size_t(r)] = r;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const int c = QString::localeAwareCompare(texts[std::size_t(a)], texts[std::size_t(b)]);
      return descending ? c > 0 : c < 0;
    });
    beginResetModel();
    order_ = std::move(order);
    endResetModel();
  }

  // Display text of a data column for a row, without moving the cursor.
  QString text(int row, int column) const {
    QString shown;
    toolkit::RecordSet::RowScope scope(*set_, setRow(row));
    toolkit::guarded([&] { shown = columns_[std::size_t(column)]->displayText(); });
    return shown;
  }
  // Whether a shown text of the row contains `wanted` (folded); for the
  // search, so a failing display handler reaches the caller.
  bool rowHolds(int row, const QString& wanted) const {
    toolkit::RecordSet::RowScope scope(*set_, setRow(row));
    for (const toolkit::Field* f : columns_)
      if (folded(f->displayText()).contains(wanted)) return true;
    return false;
  }

  // The key of the set's row `row` (not a shown position).
  std::string key(int row) const {
    if (!key_) return {};
    toolkit::RecordSet::RowScope scope(*set_, row);
    return key_->asString().toStdString();
  }

  void toggle(int row) {
    if (row < 0 || row >= rows_) return;
    marks_[std::size_t(setRow(row))] = !marks_[std::size_t(setRow(row))];
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, {Qt::CheckStateRole});
  }
  void markAll(bool marked) {
    std::fill(marks_.begin(), marks_.end(), marked);
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::CheckStateRole});
  }

  void markKeys(const std::vector<std::string>& keys) {
    if (keys.empty() || !key_) return;
    const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
    for (int r = 0; r < rows_; ++r)
      if (wanted.count(key(r))) marks_[std::size_t(r)] = true;
  }

  std::vector<std::string> markedKeys() const {
    std::vector<std::string> keys;
    for (int r = 0; r < rows_; ++r)
      if (marks_[std::size_t(r)]) keys.push_back(key(r));
    return keys;
  }

  int markerWidthChars() const { return markerField_ ? markerField_->displayWidth() : 0; }
  toolkit::Field* column(int c) const { return columns_[std::size_t(c)]; }
  int dataColumns() const { return static_cast<int>(columns_.size()); }

  toolkit::RecordSet* set_;
  toolkit::Field* key_ = nullptr;
  toolkit::Field* markerField_ = nullptr;
  std::vector<toolkit::Field*> columns_;
  std::vector<bool> marks_;  // by the set's rows
  std::vector<int> order_;   // the set's row of each shown row; empty: the set's order
  int rows_ = 0;
};

class PesquisaListaView : public QTableView {
 public:
  PesquisaListaView(framework::TfrmPesquisaLista* form, QWidget* parent) : QTableView(parent), form_(form) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QTableView::mousePressEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && at.isValid() && at.column() == 0)
      toolkit::guarded([&] { form_->toggle(at.row()); });
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // Both presses of a double click arrive as presses too: on the mark
    // column they have toggled the row twice, so the double click itself
    // toggles once more wherever it is, and a double click marks the row.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !at.isValid()) return;
    setCurrentIndex(at);
    toolkit::guarded([&] { form_->toggle(at.row()); });
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Space:
        if (form_->searchTakesSpace() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) break;
        toolkit::guarded([&] { form_->toggle(form_->currentRow()); });
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        event->ignore();  // the window's keys
        return;
      case Qt::Key_Backspace:
        toolkit::guarded([&] { form_->backspace(); });
        return;
      case Qt::Key_F3:
        toolkit::guarded([&] { form_->searchNext(); });
        return;
      default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      toolkit::guarded([&] { form_->typed(text); });
      return;
    }
    QTableView::keyPressEvent(event);
  }

 private:
  framework::TfrmPesquisaLista* form_;
};

}  // namespace framework

std::vector<std::string> framework::pickedKeys(const QString& list) {
  try {
    return wire::parseKeyList(list.toStdString());
  } catch (const wire::DecodeError&) {
    return {};  // a saved list not in key-list form
  }
}

using framework::PesquisaListaModel;
using framework::PesquisaListaView;

framework::TfrmPesquisaLista::TfrmPesquisaLista(toolkit::RecordSet* set, const QString& keyField, const QString& titleAndEmptyText,
                                     const QString& list) {
  setObjectName(QStringLiteral("frmPesquisaLista"));
  setFormStyle(toolkit::FormStyle::Normal);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
  const qsizetype bar = titleAndEmptyText.indexOf(QLatin1Char('|'));
  setCaption(bar < 0 ? titleAndEmptyText : titleAndEmptyText.left(bar));

  model_ = new PesquisaListaModel(this, set, keyField);
  // Accepting replaces the list with what is marked then.
  model_->markKeys(pickedKeys(list));

  grdPesquisa = new PesquisaListaView(this, this);
  grdPesquisa->setObjectName(QStringLiteral("grdPesquisa"));
  grdPesquisa->setAccessibleName(caption());
  // A click on a title sorts the rows by it, a second one down; until then
  // they keep the order they came in.
  grdPesquisa->horizontalHeader()->setSectionsClickable(true);
  connect(grdPesquisa->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { toolkit::guarded([this, section] { sortByTitle(section); }); });
  grdPesquisa->setModel(model_);
  grdPesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdPesquisa->setSelectionMode(QAbstractItemView::SingleSelection);
  grdPesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdPesquisa->setWordWrap(false);
  grdPesquisa->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdPesquisa->verticalHeader()->setDefaultSectionSize(grdPesquisa->fontMetrics().height() + 4);
  grdPesquisa->verticalHeader()->hide();
  grdPesquisa->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grdPesquisa->horizontalHeader()->setHighlightSections(false);
  sizeColumns();

  lblVazio = new QLabel(bar < 0 ? QString() : titleAndEmptyText.mid(bar + 1), this);
  lblVazio->setObjectName(QStringLiteral("lblVazio"));
  lblVazio->setAlignment(Qt::AlignCenter);

  edtProcura = new QLineEdit(this);
  edtProcura->setObjectName(QStringLiteral("edtProcura"));
  edtProcura->setAccessibleName(QStringLiteral("Procurar"));
  edtProcura->setReadOnly(true);
  edtProcura->setFocusPolicy(Qt::NoFocus);
  edtProcura->setPlaceholderText(QStringLiteral("Digite para procurar (F3: a próxima)"));
  // The hint whole, however narrow the window.
  edtProcura->setMinimumWidth(edtProcura->fontMetrics().horizontalAdvance(edtProcura->placeholderText()) + 16);
  lblProcura = new QLabel(this);
  lblProcura->setObjectName(QStringLiteral("lblProcura"));
  QPalette warning = lblProcura->palette();
  warning.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
  lblProcura->setPalette(warning);
  // The line takes the room beside the search and wraps there: a long typed
  // text never widens the window.
  lblProcura->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblProcura->setWordWrap(true);
  edtProcura->installEventFilter(this);

  btnMarcarTodos = new QPushButton(QStringLiteral("&Marcar todos"), this);
  btnMarcarTodos->setObjectName(QStringLiteral("btnMarcarTodos"));
  btnDesmarcarTodos = new QPushButton(QStringLiteral("&Desmarcar todos"), this);
  btnDesmarcarTodos->setObjectName(QStringLiteral("btnDesmarcarTodos"));
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));

  auto* rows = new QStackedLayout;
  rows->addWidget(grdPesquisa);
  rows->addWidget(lblVazio);
  rows->setCurrentWidget(model_->rows_ > 0 ? static_cast<QWidget*>(grdPesquisa) : lblVazio);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnMarcarTodos);
  buttons->addWidget(btnDesmarcarTodos);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancelar);
  auto* layout = new QVBoxLayout(this);
  auto* searchLine = new QHBoxLayout;
  searchLine->addWidget(edtProcura, 1);
  searchLine->addWidget(lblProcura, 1);
  layout->addLayout(rows, 1);
  layout->addLayout(searchLine);
  layout->addLayout(buttons);
  int total = 0;
  for (int c = 0; c < model_->columnCount({}); ++c) total += grdPesquisa->columnWidth(c);
  resize(std::clamp(total + 40, 420, 900), 420);

  const bool any = model_->rows_ > 0;
  btnMarcarTodos->setEnabled(any);
  btnDesmarcarTodos->setEnabled(any);
  connect(btnMarcarTodos, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { markAll(true); }); });
  connect(btnDesmarcarTodos, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { markAll(false); }); });
  connect(btnOK, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { accept(); }); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { cancel(); }); });

  if (any) {
    const int row = set && set->recNo() >= 0 && set->recNo() < model_->rows_ ? model_->shownRow(set->recNo()) : 0;
    grdPesquisa->setCurrentIndex(model_->index(row, model_->dataColumns() > 0 ? 1 : 0));
    setFocusProxy(grdPesquisa);
    // The window's first focus: Space marks the current row, typing searches
    // (a focus left to the window would land on its first button).
    grdPesquisa->setFocus();
  }
}

void framework::TfrmPesquisaLista::sizeColumns() {
  QStyle* style = grdPesquisa->style();
  const QHeaderView* header = grdPesquisa->horizontalHeader();
  const QFontMetricsF titleMetrics(header->font());
  const QFontMetricsF cellMetrics(grdPesquisa->font());
  // The room the style takes around a title and a cell's text (and the grid
  // line), as QHeaderView and the item delegate lay them out.
  const int titleMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdPesquisa) + 1) + 1;
  const int charWidth = grdPesquisa->fontMetrics().averageCharWidth();
  const int widest = kWidestColumnChars * charWidth;
  auto advance = [](const QFontMetricsF& m, const QString& text) { return int(std::ceil(m.horizontalAdvance(text))); };

  grdPesquisa->setColumnWidth(0, std::max(model_->markerWidthChars() * charWidth + 6, 24));
  const int rows = std::min(model_->rows_, kMeasuredRows);
  for (int c = 0; c < model_->dataColumns(); ++c) {
    int w = advance(titleMetrics, model_->column(c)->displayLabel()) + titleMargin;
    for (int r = 0; r < rows; ++r) w = std::max(w, advance(cellMetrics, model_->text(r, c)) + cellMargin);
    grdPesquisa->setColumnWidth(c + 1, std::min(w, widest));
  }
}

framework::TfrmPesquisaLista::~TfrmPesquisaLista() = default;

QString framework::TfrmPesquisaLista::result() const { return QString::fromStdString(wire::formatKeyList(model_->markedKeys())); }

int framework::TfrmPesquisaLista::rowCount() const { return model_->rows_; }
bool framework::TfrmPesquisaLista::isMarked(int row) const {
  return row >= 0 && row < model_->rows_ && model_->marks_[std::size_t(model_->setRow(row))];
}
int framework::TfrmPesquisaLista::markedCount() const {
  return static_cast<int>(std::count(model_->marks_.begin(), model_->marks_.end(), true));
}
int framework::TfrmPesquisaLista::currentRow() const {
  const QModelIndex at = grdPesquisa->currentIndex();
  return at.isValid() ? at.row() : -1;
}
void framework::TfrmPesquisaLista::toggle(int row) { model_->toggle(row); }

void framework::TfrmPesquisaLista::sortByTitle(int section) {
  if (section < 1 || section > model_->dataColumns()) return;  // the mark column has no order
  const bool descending = sortedColumn_ == section && !sortedDescending_;
  const int current = currentRow() >= 0 ? model_->setRow(currentRow()) : -1;
  const int column = grdPesquisa->currentIndex().isValid() ? grdPesquisa->currentIndex().column() : 1;
  model_->sortBy(section - 1, descending);
  sortedColumn_ = section;
  sortedDescending_ = descending;
  QHeaderView* header = grdPesquisa->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  lastMatch_ = 0;  // a search goes on from the first row shown
  if (current >= 0) {
    const QModelIndex at = model_->index(model_->shownRow(current), column);
    grdPesquisa->setCurrentIndex(at);
    grdPesquisa->scrollTo(at);
  }
}
void framework::TfrmPesquisaLista::markAll(bool marked) { model_->markAll(marked); }

void framework::TfrmPesquisaLista::search(const QString& text) {
  edtProcura->setText(text);
  lblProcura->clear();
  if (text.isEmpty() || model_->dataColumns() == 0) {
    lastMatch_ = 0;
    lastSearch_.clear();
    return;
  }
  const QString wanted = folded(text);
  // A row without the shorter text has no longer one that holds it either,
  // so a search that only grows goes on from its last match.
  const int from = (!lastSearch_.isEmpty() && wanted.startsWith(lastSearch_)) ? lastMatch_ : 0;
  lastSearch_ = wanted;
  const int found = findRow(wanted, from, model_->rows_);
  if (found < 0) {
    lastMatch_ = model_->rows_;
    lblProcura->setText(QStringLiteral("Nenhuma linha contém \u201c%1\u201d.").arg(text));
    return;
  }
  lastMatch_ = found;
  moveTo(found);
}

void framework::TfrmPesquisaLista::searchNext() {
  if (lastSearch_.isEmpty()) return;
  const int current = std::max(currentRow(), 0);
  int found = findRow(lastSearch_, current + 1, model_->rows_);
  if (found < 0) found = findRow(lastSearch_, 0, current + 1);
  if (found < 0) {
    lblProcura->setText(QStringLiteral("Nenhuma linha contém \u201c%1\u201d.").arg(edtProcura->text()));
    return;
  }
  // The next growth of the text searches from the first row again.
  lastMatch_ = 0;
  moveTo(found);
}

int framework::TfrmPesquisaLista::findRow(const QString& wanted, int from, int to) const {
  for (int r = std::max(from, 0); r < to && r < model_->rows_; ++r)
    if (model_->rowHolds(r, wanted)) return r;
  return -1;
}

void framework::TfrmPesquisaLista::moveTo(int row) {
  const int column = grdPesquisa->currentIndex().isValid() ? grdPesquisa->currentIndex().column() : 1;
  const QModelIndex target = model_->index(row, column);
  grdPesquisa->setCurrentIndex(target);
  grdPesquisa->scrollTo(target, QAbstractItemView::PositionAtCenter);
}

void framework::TfrmPesquisaLista::typed(const QString& text) {
  lastTyped_.start();
  search(edtProcura->text() + text);
}

bool framework::TfrmPesquisaLista::searchTakesSpace() const {
  return !edtProcura->text().isEmpty() && lastTyped_.isValid() && lastTyped_.elapsed() < kSearchPauseMs;
}

void framework::TfrmPesquisaLista::clearSearch() {
  lastTyped_.invalidate();
  search(QString());
}

bool framework::TfrmPesquisaLista::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtProcura && event->type() == QEvent::MouseButtonPress) {
    toolkit::guarded([this] { clearSearch(); });
    if (grdPesquisa->isVisible()) grdPesquisa->setFocus();
    return true;
  }
  return toolkit::Form::eventFilter(watched, event);
}

void framework::TfrmPesquisaLista::backspace() {
  QString text = edtProcura->text();
  if (text.isEmpty()) return;
  text.chop(1);
  if (text.isEmpty()) lastTyped_.invalidate();
  search(text);
}

void framework::TfrmPesquisaLista::accept() {
  accepted_ = true;
  setModalResult(toolkit::mrOk);
  if (isVisible()) Close();
}

void framework::TfrmPesquisaLista::cancel() {
  accepted_ = false;
  setModalResult(toolkit::mrCancel);
  if (isVisible()) Close();
}

void framework::TfrmPesquisaLista::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      toolkit::guarded([this] { accept(); });
      return;
    case Qt::Key_Escape:
      // A search shown goes first; the next Esc cancels.
      toolkit::guarded([this] { edtProcura->text().isEmpty() ? cancel() : clearSearch(); });
      return;
    default:
      toolkit::Form::keyPressEvent(event);
  }
}

bool PesquisaLista(toolkit::DataSource* source, const QString& keyField, const QString& titleAndEmptyText, bool,
                   QString& list) {
  toolkit::RecordSet* set = source ? source->dataSet() : nullptr;
  framework::TfrmPesquisaLista form(set, keyField, titleAndEmptyText, list);
  form.ShowModal();
  // Only now: closing the window has already re-activated the screen below,
  // whose activation may have rewritten `list`.
  if (!form.accepted()) return false;
  list = form.result();
  return true;
}
