// Messages that end with the reason a driver or a library gave ("...: reason."):
// the reason's own full stop, if any, gives way to the message's.
#pragma once

#include <QString>

namespace framework {

inline QString withCause(const QString& message, const QString& reason) {
  QString r = reason.trimmed();
  while (r.endsWith(QLatin1Char('.'))) r.chop(1);
  return r.isEmpty() ? message + QLatin1Char('.') : message + QStringLiteral(": ") + r + QLatin1Char('.');
}

}  // namespace framework
