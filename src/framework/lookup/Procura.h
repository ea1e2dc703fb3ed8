// The search dialog of the grid screens: the user picks one of the record
// set's visible fields by its label, types a value and finds the first or the
// next row whose display text of that field contains it, ignoring case and
// accents (coded fields match the words they show, numbers their formatted
// text). The cursor stays on the row found.
#pragma once

#include "toolkit/Form.h"
#include "toolkit/RecordSet.h"

#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace framework {

class TfrmProcura : public toolkit::Form {
  Q_OBJECT

 public:
  explicit TfrmProcura(toolkit::RecordSet* set);

  QComboBox* cbxCampo;
  QLineEdit* edtValor;
  QPushButton* btnPrimeiro;
  QPushButton* btnProximo;
  QPushButton* btnFechar;

  // Each finds from the first row, or from the row after the cursor, in the
  // order the rows are shown (a sorted grid's); with no match the user is
  // told and the cursor stays. True when a row was found.
  bool findFirst();
  bool findNext();

  // The text compared: case folded, accents removed.
  static QString folded(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool findFrom(int position);  // a shown position
  toolkit::Field* chosenField() const;

  QPointer<toolkit::RecordSet> set_;
  // Enter repeats a search that just found a row as "find next".
  QString lastText_;
  int lastField_ = -1;
};

}  // namespace framework

// Shows the search dialog modally over `dataSet`; a closed or empty set is
// searched all the same and simply finds nothing.
void Procura(toolkit::RecordSet* dataSet);
