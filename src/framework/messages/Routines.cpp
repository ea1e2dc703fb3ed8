/*
 * Raises a warning that can also unwind the running handler, and tests whether text has any
 * character beyond blanks and mask literals.
 */
#include "framework/messages/Routines.h"

#include "framework/messages/TMessages.h"
#include "toolkit/ErrorReport.h"

void MensErro(const QString& text, bool abort) {
  MessageDlg(text, mtWarning, mbOK);
  if (abort) throw toolkit::Abort();
}

bool EmptyString(const QString& text) {
  static const QString literals = QStringLiteral(" /.-():_");
  for (const QChar c : text)
    if (!literals.contains(c) && !c.isSpace()) return false;
  return true;
}
