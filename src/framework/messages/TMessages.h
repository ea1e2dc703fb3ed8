// A screen's message table: entries "key|text", kept in their given order and
// looked up at each use, so a screen's texts follow the table's content.
#pragma once

#include <QObject>
#include <QStringList>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

class TMessages : public QObject {
  Q_OBJECT

 public:
  TMessages(QObject* parent, const QString& name, QStringList items = {});

  QStringList Items;

  // The text after the first "|" of the first entry whose key matches exactly;
  // empty text when there is none.
  QString Msg(const QString& key) const;

  // Asks the entry's text modally; returns the pressed button's modal result
  // (mrYes = 6, mrNo = 7, mrOk = 1, mrCancel = 2, ...). Enter presses
  // `defaultButton` (0: the first button shown): a question whose Yes drops
  // what the user typed makes No the default, so that Enter keeps it.
  int ShowMsg(const QString& key, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
              unsigned defaultButton = 0) const;
};

// Shows a text modally with the given type and buttons; the same dialog as ShowMsg.
// `details`, when given, stand in the box's part that opens on request.
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, unsigned defaultButton = 0,
               const QString& details = QString());
