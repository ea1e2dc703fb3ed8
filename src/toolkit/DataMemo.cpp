/*
 * Keeps the text of a plain text editor and one field of the current row equal in both directions.
 * Signals of the data source lead to load(), which copies the field into the editor; textChanged
 * leads to textEdited(), which writes the editor back into the field. The loading_ flag, shared by
 * both, stops one direction from setting off the other. Keys, input method text and pastes first
 * pass ensureEditing() and then the room() check before the base class sees them, while
 * textEdited() cuts whatever else went past the limit.
 */
#include "toolkit/DataMemo.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/TextLength.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include <algorithm>
#include <limits>

namespace toolkit {

namespace {
// Keys that change the text of a plain text editor.
bool changesText(QKeyEvent* event) {
  // These are matched before the modifier test below, which would turn them away: Ctrl+V counts as
  // a change here, while Ctrl+C falls through and is answered with false.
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
    // Drops every connection from the old source to this memo, so its later signals cannot load
    // the memo again.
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
    // QPointer is already null when destroyed is emitted, so this load finds no field and blanks
    // the memo.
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

// Read-only is set before the comparison because equal text returns early and the state may still
// have changed. That early return also spares the caret and the undo history, which setPlainText
// would reset. With loading_ set, textEdited() ignores the change and the loaded text is not
// written back to the field.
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

// The answer comes from asking editing() again after edit(), not from the call itself, so an edit
// that did not take effect counts as a refusal.
bool DataMemo::ensureEditing() {
  if (editing()) return true;
  Field* f = boundField();
  if (!f || !source_->autoEdit() || f->readOnly() || f->dataSet()->isEmpty()) return false;
  guarded([&] { f->dataSet()->edit(); });
  return editing();
}

// The selection is subtracted because new text replaces it: with a limit of 10, 10 characters held
// and 3 of them selected, used is 7 and the room is 3. Text already over the limit gives 0, not a
// negative number.
qsizetype DataMemo::room() const {
  if (maxLength_ <= 0) return std::numeric_limits<int>::max();
  const qsizetype used = characterCount(toPlainText()) - characterCount(textCursor().selectedText());
  return std::max<qsizetype>(0, maxLength_ - used);
}

void DataMemo::keyPressEvent(QKeyEvent* event) {
  if (changesText(event)) {
    if (!ensureEditing()) {
      event->accept();
      return;
    }
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter adds one character, the line break. Control combinations and unprintable keys count as
    // 0 here; a paste is measured in insertFromMimeData() instead.
    const qsizetype adds = newLine  ? 1
                           : control || event->text().isEmpty() || !event->text().at(0).isPrint()
                               ? 0
                               : characterCount(event->text());
    // A key's text goes in whole or not at all: an emoji with its modifier
    // from a picker, a letter with its accent.
    if (adds > 0 && adds > room()) {
      event->accept();
      emit textRefused();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void DataMemo::inputMethodEvent(QInputMethodEvent* event) {
  // An empty commit string means the text is still being composed, so nothing is measured and the
  // set is not put into edit yet.
  if (event->commitString().isEmpty()) return QPlainTextEdit::inputMethodEvent(event);
  if (!ensureEditing()) {
    event->accept();
    return;
  }
  const QString commit = event->commitString();
  const qsizetype fits = fittingLength(commit, room());
  if (fits == commit.size()) return QPlainTextEdit::inputMethodEvent(event);
  // The event is rebuilt with the shortened commit but the same preedit, attributes and
  // replacement range, so the input method's composition goes on as it would have.
  QInputMethodEvent cut(event->preeditString(), event->attributes());
  cut.setCommitString(commit.left(fits), event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cut);
  event->accept();
  emit textRefused();
}

void DataMemo::insertFromMimeData(const QMimeData* source) {
  if (!ensureEditing() || !source) return;
  const QString text = source->text();
  const qsizetype fits = fittingLength(text, room());
  if (fits == text.size()) return QPlainTextEdit::insertFromMimeData(source);
  // Only what fits of the pasted text goes in; what the memo held stays.
  QMimeData cut;
  cut.setText(text.left(fits));
  QPlainTextEdit::insertFromMimeData(&cut);
  emit textRefused();
}

// Runs on every textChanged, whatever caused it, and is the one place where the field is written.
// Changes made by load() are skipped through loading_.
void DataMemo::textEdited() {
  if (loading_) return;
  const QString now = toPlainText();
  if (maxLength_ > 0 && characterCount(now) > maxLength_) {
    // Any other way in (undo, a drop) that went past the limit: keep the start
    // that fits.
    const qsizetype fits = fittingLength(now, maxLength_);
    // The caret is read before setPlainText moves it to the start, and is held within the
    // shortened text: plain letters with a limit of 5, 8 held and the caret at 7 end with the
    // caret at 5.
    const qsizetype position = std::min<qsizetype>(textCursor().position(), fits);
    loading_ = true;
    setPlainText(now.left(fits));
    QTextCursor cursor = textCursor();
    cursor.setPosition(static_cast<int>(position));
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
