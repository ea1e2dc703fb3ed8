/*
 * Builds a modal search window over a record set and scans its rows for a text. The buttons and
 * Enter go through findFirst or findNext into findFrom, which walks the shown positions and moves
 * the set's cursor only on a match. findFrom also records the last successful search, which
 * keyPressEvent consults to choose between first and next.
 */
#include "framework/lookup/Procura.h"

#include "framework/messages/TMessages.h"
#include "toolkit/ErrorReport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

framework::TfrmProcura::TfrmProcura(toolkit::RecordSet* set) : set_(set) {
  setObjectName(QStringLiteral("frmProcura"));
  setCaption(QStringLiteral("Procurar"));

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  cbxCampo = new QComboBox(this);
  cbxCampo->setObjectName(QStringLiteral("cbxCampo"));
  edtValor = new QLineEdit(this);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  form->addRow(QStringLiteral("&Campo:"), cbxCampo);
  form->addRow(QStringLiteral("&Valor:"), edtValor);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  btnPrimeiro = new QPushButton(QStringLiteral("&Localizar"), this);
  btnPrimeiro->setObjectName(QStringLiteral("btnPrimeiro"));
  btnProximo = new QPushButton(QStringLiteral("&Próximo"), this);
  btnProximo->setObjectName(QStringLiteral("btnProximo"));
  btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
  btnFechar->setObjectName(QStringLiteral("btnFechar"));
  // Enter is handled by the dialog itself (find first or next), not by a
  // default button.
  for (QPushButton* b : {btnPrimeiro, btnProximo, btnFechar}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  buttons->addStretch(1);
  buttons->addWidget(btnPrimeiro);
  buttons->addWidget(btnProximo);
  buttons->addWidget(btnFechar);
  layout->addLayout(buttons);

  if (set_) {
    for (int i = 0; i < set_->fieldCount(); ++i) {
      const toolkit::Field& f = set_->field(i);
      // The item data carries the field index, because skipped fields make it differ from the
      // combo position: with field 1 hidden, combo entry 1 holds index 2.
      if (f.visible()) cbxCampo->addItem(f.displayLabel(), i);
    }
  }

  connect(btnPrimeiro, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { findFirst(); }); });
  connect(btnProximo, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { findNext(); }); });
  connect(btnFechar, &QPushButton::clicked, this, [this] { toolkit::guarded([this] { Close(); }); });
  // Closing only hides the window; Procura holds the dialog as a local variable, and leaving that
  // scope destroys it.
  onClose = [](QObject*, toolkit::CloseAction& action) { action = toolkit::CloseAction::Hide; };
  resize(380, 120);
}

QString framework::TfrmProcura::folded(const QString& text) {
  // Form KD splits an accented letter into base letter and combining marks, which the loop then
  // drops: "Pão" becomes "pao".
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (!c.isMark()) out.append(c);
  return out.toCaseFolded();
}

toolkit::Field* framework::TfrmProcura::chosenField() const {
  // A non-null result also implies that set_ is non-null; findFrom relies on this when it calls
  // set_->active().
  if (!set_ || cbxCampo->currentIndex() < 0) return nullptr;
  const int index = cbxCampo->currentData().toInt();
  return index >= 0 && index < set_->fieldCount() ? &set_->field(index) : nullptr;
}

bool framework::TfrmProcura::findFrom(int position) {
  toolkit::Field* field = chosenField();
  const QString wanted = folded(edtValor->text());
  // Forgotten before the scan, so after a miss Enter starts again from the first row.
  lastText_.clear();
  lastField_ = -1;
  if (field && set_->active()) {
    // In the order the rows are shown: "next" is the next row down the grid.
    for (int at = std::max(position, 0); at < set_->shownCount(); ++at) {
      // The loop counts shown positions, while RowScope and moveTo take the row number behind the
      // position.
      const int r = set_->rowAt(at);
      QString shown;
      {
        // The inner block ends the scope before moveTo changes the real cursor.
        toolkit::RecordSet::RowScope scope(*set_, r);
        shown = field->displayText();
      }
      if (folded(shown).contains(wanted)) {
        set_->moveTo(r);
        lastText_ = edtValor->text();
        lastField_ = cbxCampo->currentIndex();
        return true;
      }
    }
  }
  MessageDlg(QStringLiteral("Nenhum registro encontrado."), mtInformation, mbOK);
  return false;
}

bool framework::TfrmProcura::findFirst() { return findFrom(0); }

// With the cursor at shown position 4 the scan starts at 5; it does not wrap round, so past the
// last row the user gets the message.
bool framework::TfrmProcura::findNext() { return findFrom(set_ ? set_->positionOf(set_->recNo()) + 1 : 0); }

void framework::TfrmProcura::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      toolkit::guarded([this] {
        if (lastField_ == cbxCampo->currentIndex() && lastText_ == edtValor->text())
          findNext();
        else
          findFirst();
      });
      return;
    case Qt::Key_Escape:
      toolkit::guarded([this] { Close(); });
      return;
    default:
      toolkit::Form::keyPressEvent(event);
  }
}

void Procura(toolkit::RecordSet* dataSet) {
  framework::TfrmProcura dialog(dataSet);
  // The value is what the user types first; the field is already chosen.
  dialog.edtValor->setFocus();
  dialog.ShowModal();
}
