/*
 * Asks which of two versions of one reason stays: the text in the journal entry or the text the
 * server holds now. The constructor does all the work, laying the labels and the two read-only
 * boxes in a grid and adding three buttons below them. A click on a button ends the dialog with
 * that button's Choice as its result code. The dialog itself writes neither text anywhere.
 */
#include "framework/journal/TfrmConflitoMotivo.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace framework {

namespace {

// A null text and an empty one both leave the box blank; the placeholder marks only the null, so
// the two can be told apart.
QPlainTextEdit* shownText(const QVariant& text, const QString& name, QWidget* parent) {
  auto* edit = new QPlainTextEdit(text.isNull() ? QString() : text.toString(), parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  if (text.isNull()) edit->setPlaceholderText(QStringLiteral("(sem motivo)"));
  return edit;
}

}  // namespace

TfrmConflitoMotivo::TfrmConflitoMotivo(const JournalEntry& entry, const QVariant& storedText, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("frmConflitoMotivo"));
  setWindowTitle(QStringLiteral("Motivo alterado por outro usuário"));
  auto* grid = new QGridLayout(this);
  // The server's own message speaks of a tab to refresh, which is not open here.
  auto* what = new QLabel(QStringLiteral("Outro usuário alterou este motivo no servidor depois que ele foi digitado "
                                         "nesta estação; nada foi gravado por cima.\n\n") +
                              entry.screen + QStringLiteral(", ") + entry.tab +
                              (entry.row.isEmpty() ? QString() : QStringLiteral(" — ") + entry.row) +
                              QStringLiteral("\n\nQual texto deve ficar?"),
                          this);
  what->setWordWrap(true);
  grid->addWidget(what, 0, 0, 1, 2);
  auto* typedLabel = new QLabel(
      QStringLiteral("Digitado nesta estação em %1:").arg(entry.typedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
      this);
  auto* storedLabel = new QLabel(QStringLiteral("Gravado agora no servidor:"), this);
  grid->addWidget(typedLabel, 1, 0);
  grid->addWidget(storedLabel, 1, 1);
  QPlainTextEdit* typed = shownText(entry.newText, QStringLiteral("memDigitado"), this);
  QPlainTextEdit* stored = shownText(storedText, QStringLiteral("memGravado"), this);
  typedLabel->setBuddy(typed);
  storedLabel->setBuddy(stored);
  grid->addWidget(typed, 2, 0);
  grid->addWidget(stored, 2, 1);

  auto* buttons = new QDialogButtonBox(this);
  // The buttons have ActionRole, which neither accepts nor rejects a dialog, so done() is what
  // closes it. The click handler holds its own copy of the choice because it runs after this
  // lambda's arguments are gone.
  auto add = [&](const QString& caption, const QString& name, Choice choice) {
    QPushButton* b = buttons->addButton(caption, QDialogButtonBox::ActionRole);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [this, choice] { done(choice); });
    return b;
  };
  // Neither text is the safe guess: no default but "decide later", which is Esc too.
  add(QStringLiteral("Gravar o digitado"), QStringLiteral("btnDigitado"), KeepTyped)->setAutoDefault(false);
  // Push buttons in a QDialog are auto-default, and the focused one would take Enter. With that
  // off, Enter goes to the default button even while the focus is here.
  add(QStringLiteral("Manter o gravado"), QStringLiteral("btnGravado"), KeepStored)->setAutoDefault(false);
  // Later is 0, the value of QDialog::Rejected, so Esc and the window's close button give the same
  // result as this one.
  QPushButton* later = add(QStringLiteral("Decidir depois"), QStringLiteral("btnDepois"), Later);
  later->setDefault(true);
  grid->addWidget(buttons, 3, 0, 1, 2);
  resize(720, 360);
}

}  // namespace framework
