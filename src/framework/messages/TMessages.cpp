/*
 * Looks up a screen's texts by key and shows them in a modal box with Portuguese captions. ShowMsg
 * takes its text from Msg and leaves the rest to MessageDlg, which MensErro also calls directly
 * with a text of its own. MessageDlg adds the buttons from one fixed table, keeps the modal result
 * of each, and answers with the result of the button pressed.
 */
#include "framework/messages/TMessages.h"

#include "toolkit/Form.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

TMessages::TMessages(QObject* parent, const QString& name, QStringList items) : QObject(parent), Items(std::move(items)) {
  setObjectName(name);
}

QString TMessages::Msg(const QString& key) const {
  for (const QString& entry : Items) {
    const int bar = entry.indexOf(QLatin1Char('|'));
    // Only the first bar separates, so a text may hold more of them: "a|b|c" under key "a" gives
    // "b|c". An entry without a bar is passed over.
    if (bar >= 0 && QStringView(entry).left(bar) == key) return entry.mid(bar + 1);
  }
  return {};
}

int TMessages::ShowMsg(const QString& key, TMsgDlgType type, TMsgDlgButtons buttons, int,
                       unsigned defaultButton) const {
  // A key that is not in the table still opens the box, with an empty text.
  return MessageDlg(Msg(key), type, buttons, defaultButton);
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, unsigned defaultButton,
               const QString& details) {
  QMessageBox box(QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageDlg"));
  // A fixed dialog for the window manager: a title and a close button,
  // nothing to minimize or maximize (QMessageBox fixes its size itself).
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::MSWindowsFixedSizeDialogHint);
  switch (type) {
    case mtWarning:
      box.setIcon(QMessageBox::Warning);
      box.setWindowTitle(QStringLiteral("Atenção"));
      break;
    case mtError:
      box.setIcon(QMessageBox::Critical);
      box.setWindowTitle(QStringLiteral("Erro"));
      break;
    case mtInformation:
      box.setIcon(QMessageBox::Information);
      box.setWindowTitle(QStringLiteral("Informação"));
      break;
    case mtConfirmation:
      box.setIcon(QMessageBox::Question);
      box.setWindowTitle(QStringLiteral("Confirmação"));
      break;
    case mtCustom:
      box.setWindowTitle(QApplication::applicationName());
      break;
  }
  box.setText(text);
  struct Choice {
    TMsgDlgBtn flag;
    const char* caption;
    QMessageBox::ButtonRole role;
    int result;
  };
  // The order here is the order in which buttons are added, whatever the order of the flags in the
  // call; it also decides which one is first when no default is named.
  static const Choice choices[] = {
      {mbYes, "&Sim", QMessageBox::YesRole, toolkit::mrYes},
      {mbNo, "&Não", QMessageBox::NoRole, toolkit::mrNo},
      {mbOK, "OK", QMessageBox::AcceptRole, toolkit::mrOk},
      {mbCancel, "Cancelar", QMessageBox::RejectRole, toolkit::mrCancel},
      {mbAbort, "&Abortar", QMessageBox::RejectRole, toolkit::mrAbort},
      {mbRetry, "&Repetir", QMessageBox::AcceptRole, toolkit::mrRetry},
      {mbIgnore, "&Ignorar", QMessageBox::AcceptRole, toolkit::mrIgnore},
  };
  if (buttons == 0) buttons = mbOK;
  std::vector<std::pair<QAbstractButton*, int>> made;
  QPushButton* chosenDefault = nullptr;
  for (const Choice& c : choices) {
    if (!(buttons & c.flag)) continue;
    QPushButton* b = box.addButton(QString::fromUtf8(c.caption), c.role);
    b->setObjectName(QString::fromUtf8(c.caption).remove(QLatin1Char('&')));
    made.emplace_back(b, c.result);
    if (defaultButton == c.flag) chosenDefault = b;
  }
  // A default that is not among the buttons shown falls back to the first: Yes for mbYes | mbNo
  // with 0.
  if (!made.empty()) box.setDefaultButton(chosenDefault ? chosenDefault : static_cast<QPushButton*>(made.front().first));
  if (!details.isEmpty()) box.setDetailedText(details);
  toolkit::ModalScope scope;
  box.exec();
  // The buttons are custom ones, so the answer is found by comparing pointers, not from the value
  // exec() returns.
  for (auto& [button, result] : made)
    if (box.clickedButton() == button) return result;
  // Closed without a button (Esc or the window's close): the cancelling answer.
  return (buttons & mbNo) ? toolkit::mrNo : toolkit::mrCancel;
}
