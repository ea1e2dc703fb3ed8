// "Filtrar coluna...": asks for a condition on one column. A text column
// offers "contém" and "igual a" with one value; a number column, and a text
// column of dates, "entre" with two bounds (dd/mm/aaaa for dates).
#pragma once

#include "framework/grid/RowFilter.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace framework {

class TfrmFiltroColuna : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { Text, Number, Date };
  TfrmFiltroColuna(QWidget* parent, const QString& title, Kind kind);

  QComboBox* cbxOperacao;
  QLineEdit* edtValor;
  QLineEdit* edtAte;  // the upper bound of "entre"
  QLabel* lblErro;
  QPushButton* btnOk;
  QPushButton* btnCancelar;

  // The condition typed, on `fieldName`; false (and lblErro says why) when
  // the values do not read as the column's.
  bool condition(const QString& fieldName, FilterCondition& out) const;

  void accept() override;

 private:
  QString title_;
  Kind kind_;
};

}  // namespace framework
