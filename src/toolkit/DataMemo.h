// A multi-line editor of one text field of a data source's current row.
//
// It shows the field's edit text (blank when the set is closed or empty) and
// reloads it when the cursor moves, the rows are replaced or the row's values
// change from elsewhere (a cancel). While the set is not in edit state the
// text cannot be changed: the first key that would change it puts the set into
// edit when the data source edits automatically, and is refused otherwise. In
// edit state every change of the text is written into the field at once, so a
// post, however it comes, stores what the memo shows.
#pragma once

#include "toolkit/DataSource.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace toolkit {

class DataMemo : public QPlainTextEdit, public DataLink {
  Q_OBJECT

 public:
  explicit DataMemo(QWidget* parent = nullptr);
  ~DataMemo() override;

  void setDataSource(DataSource* source);
  DataSource* dataSource() const { return source_; }
  void setDataField(const QString& fieldName);
  const QString& dataField() const { return fieldName_; }
  // Characters (code points, TextLength.h) the memo takes; 0 for no limit (the
  // field's own size still cuts what it stores). A key whose text does not fit
  // in the room left is refused; a paste or an input method's text is cut to
  // the room left, between two grapheme clusters; the text around the cursor
  // stays as it was.
  void setMaxLength(int length) { maxLength_ = length; }
  int maxLength() const { return maxLength_; }

  bool focusField(const Field& field) override;

 signals:
  // Typed or pasted text did not fit in the room left (setMaxLength): a key
  // was refused or a text cut. The memo says nothing itself; its screen tells
  // the user.
  void textRefused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  Field* boundField() const;
  bool editing() const;
  bool ensureEditing();  // true when the text may change now
  // Characters that may still be added in place of the selection.
  qsizetype room() const;
  void load();
  void followState();
  void textEdited();

  QPointer<DataSource> source_;
  QString fieldName_;
  int maxLength_ = 0;
  bool loading_ = false;
};

}  // namespace toolkit
