#include "toolkit/DataMemo.h"

#include "toolkit/ErrorReport.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace toolkit {

namespace {
// Keys that change the text of a plain text editor.
bool changesText(QKeyEvent* event) {
  if (event == QKeySequence::Paste || event == QKeySequence::Cut || event == QKeySequence::Undo ||
      event == QKeySequence::Redo || event == QKeySequence::DeleteEndOfWord ||
      event == QKeySequence::DeleteStartOfWord || event == QKeySequence::DeleteEndOfLine)
    return true;
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      break;
  }
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  return !text.isEmpty() && (text.at(0).isPrint() || text.at(0) == u'\t');
}
}  // namespace

DataMemo::DataMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, &DataMemo::textEdited);
}

DataMemo::~DataMemo() {
  if (source_) source_->removeLink(this);
}

void DataMemo::setDataSource(DataSource* source) {
  if (source == source_) return;
  if (source_) {
    disconnect(source_, nullptr, this, nullptr);
    source_->removeLink(this);
  }
  source_ = source;
  if (source_) {
    source_->addLink(this);
    connect(source_, &DataSource::contentReset, this, &DataMemo::load);
    connect(source_, &DataSource::dataSetChanged, this, &DataMemo::load);
    connect(source_, &DataSource::cursorMoved, this, &DataMemo::load);
    connect(source_, &DataSource::rowChanged, this, &DataMemo::load);
    connect(source_, &DataSource::stateChanged, this, &DataMemo::followState);
    connect(source_, &QObject::destroyed, this, &DataMemo::load);
  }
  load();
}

void DataMemo::setDataField(const QString& fieldName) {
  fieldName_ = fieldName;
  load();
}

Field* DataMemo::boundField() const {
  RecordSet* set = source_ ? source_->dataSet() : nullptr;
  return set && set->active() ? set->findField(fieldName_) : nullptr;
}

bool DataMemo::editing() const {
  const DataSetState state = source_ ? source_->state() : DataSetState::Inactive;
  return boundField() && (state == DataSetState::Edit || state == DataSetState::Insert);
}

void DataMemo::followState() {
  setReadOnly(!editing());
  load();
}

void DataMemo::load() {
  if (loading_) return;
  Field* f = boundField();
  RecordSet* set = f ? f->dataSet() : nullptr;
  QString text;
  if (f && !set->isEmpty()) guarded([&] { text = f->text(); });
  setReadOnly(!editing());
  if (text == toPlainText()) return;
  loading_ = true;
  setPlainText(text);
  loading_ = false;
}

bool DataMemo::ensureEditing() {
  if (editing()) return true;
  Field* f = boundField();
  if (!f || !source_->autoEdit() || f->readOnly() || f->dataSet()->isEmpty()) return false;
  guarded([&] { f->dataSet()->edit(); });
  return editing();
}

void DataMemo::keyPressEvent(QKeyEvent* event) {
  if (changesText(event)) {
    if (!ensureEditing()) {
      event->accept();
      return;
    }
    const bool adds = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (adds && maxLength_ > 0 && toPlainText().size() - textCursor().selectedText().size() >= maxLength_) {
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void DataMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (!event->commitString().isEmpty() && !ensureEditing()) {
    event->accept();
    return;
  }
  QPlainTextEdit::inputMethodEvent(event);
}

void DataMemo::insertFromMimeData(const QMimeData* source) {
  if (!ensureEditing()) return;
  QPlainTextEdit::insertFromMimeData(source);
}

void DataMemo::textEdited() {
  if (loading_) return;
  if (maxLength_ > 0 && toPlainText().size() > maxLength_) {
    // A paste longer than the room left: keep what fits.
    QTextCursor cursor = textCursor();
    const int position = std::min(cursor.position(), maxLength_);
    loading_ = true;
    setPlainText(toPlainText().left(maxLength_));
    cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    loading_ = false;
  }
  Field* f = boundField();
  if (!f || !editing()) return;
  loading_ = true;  // the field's rowChanged must not reload what is being typed
  guarded([&] { f->setText(toPlainText()); });
  loading_ = false;
}

bool DataMemo::focusField(const Field& field) {
  if (field.fieldName().compare(fieldName_, Qt::CaseInsensitive) != 0) return false;
  setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace toolkit
