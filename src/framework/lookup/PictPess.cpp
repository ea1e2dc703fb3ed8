/*
 * Picks an edit mask by exact match on the trimmed kind; "f" gets none.
 */
#include "framework/lookup/PictPess.h"

QString PictPess(const QString& kind) {
  const QString k = kind.trimmed();
  if (k == QLatin1String("F")) return QStringLiteral("000.000.000-00;0;_");
  if (k == QLatin1String("J")) return QStringLiteral("00.000.000/0000-00;0;_");
  return QString();
}
