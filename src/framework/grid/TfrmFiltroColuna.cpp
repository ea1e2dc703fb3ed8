/*
 * Asks for one condition on one column and hands it back as a FilterCondition. The kind fixes the
 * form: text offers two operations and one value, numbers and dates a range with two bounds. OK
 * runs accept(), which closes the dialog only if condition() can read the fields. The caller then
 * gets the result from condition() with the real field name.
 */
#include "framework/grid/TfrmFiltroColuna.h"

#include "toolkit/NumberFormat.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace framework {

TfrmFiltroColuna::TfrmFiltroColuna(QWidget* parent, const QString& title, Kind kind)
    : QDialog(parent), title_(title), kind_(kind) {
  setObjectName(QStringLiteral("frmFiltroColuna"));
  setWindowTitle(QStringLiteral("Filtrar coluna - %1").arg(title));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cbxOperacao = new QComboBox(this);
  cbxOperacao->setObjectName(QStringLiteral("cbxOperacao"));
  if (kind == Kind::Text)
    cbxOperacao->addItems({QStringLiteral("contém"), QStringLiteral("igual a")});
  else
    cbxOperacao->addItem(QStringLiteral("entre"));
  form->addRow(QStringLiteral("&Condição:"), cbxOperacao);
  edtValor = new QLineEdit(this);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  edtValor->setAccessibleName(kind == Kind::Text ? QStringLiteral("Valor") : QStringLiteral("De"));
  form->addRow(kind == Kind::Text ? QStringLiteral("&Valor:") : QStringLiteral("&De:"), edtValor);
  // Made for every kind, and only hidden for text, so the pointer is valid wherever it is used.
  edtAte = new QLineEdit(this);
  edtAte->setObjectName(QStringLiteral("edtAte"));
  edtAte->setAccessibleName(QStringLiteral("Até"));
  if (kind != Kind::Text) form->addRow(QStringLiteral("&Até:"), edtAte);
  else edtAte->hide();
  if (kind == Kind::Date) {
    edtValor->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    edtAte->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
  }
  layout->addLayout(form);
  lblErro = new QLabel(this);
  lblErro->setObjectName(QStringLiteral("lblErro"));
  lblErro->hide();
  layout->addWidget(lblErro);
  auto* buttons = new QDialogButtonBox(this);
  btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  // accept() is virtual, so this connection reaches the override below and its check of the
  // fields.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// On false, `out` may be partly filled and must not be used; the reason is then shown in lblErro.
bool TfrmFiltroColuna::condition(const QString& fieldName, FilterCondition& out) const {
  out = {};
  out.fieldName = fieldName;
  out.title = title_;
  auto fail = [this](const QString& why) {
    lblErro->setText(why);
    lblErro->show();
    return false;
  };
  if (kind_ == Kind::Text) {
    // Every text contains the empty one, so an empty "contém" would filter nothing and is refused.
    // An empty "igual a" is accepted and picks the blank cells. The text is not trimmed, unlike
    // the bounds below.
    if (edtValor->text().isEmpty() && cbxOperacao->currentIndex() == 0) return fail(QStringLiteral("Informe o valor."));
    out.op = cbxOperacao->currentIndex() == 0 ? FilterCondition::Op::Contains : FilterCondition::Op::Equals;
    out.text = edtValor->text();
    return true;
  }
  out.op = FilterCondition::Op::Between;
  out.dates = kind_ == Kind::Date;
  double bounds[2];
  const QLineEdit* edits[2] = {edtValor, edtAte};
  for (int i = 0; i < 2; ++i) {
    const QString text = edits[i]->text().trimmed();
    if (out.dates) {
      const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
      // Also refuses days that do not exist, such as 31/02/2024. An empty bound fails here too, as
      // a date range has no open end.
      if (!d.isValid()) return fail(QStringLiteral("Data inválida: \"%1\" (use dd/mm/aaaa).").arg(text));
      bounds[i] = double(d.toJulianDay());
    } else if (!toolkit::parseFloat(text, bounds[i])) {
      return fail(QStringLiteral("Número inválido: \"%1\".").arg(text));
    }
  }
  // The bounds may be typed in either order: "20" and "10" give low 10 and high 20. Without this a
  // reversed range would match no row.
  out.low = std::min(bounds[0], bounds[1]);
  out.high = std::max(bounds[0], bounds[1]);
  return true;
}

void TfrmFiltroColuna::accept() {
  FilterCondition unused;
  // Only the verdict matters here, so the field name is left empty and the result dropped. On
  // failure the dialog stays open with the message shown.
  if (condition(QString(), unused)) QDialog::accept();
}

}  // namespace framework
