#include "framework/widgets/TButtonFlat.h"

#include "toolkit/ErrorReport.h"

TButtonFlat::TButtonFlat(QWidget* parent, const QString& name, const QString& hint, const QIcon& glyph)
    : QToolButton(parent) {
  setObjectName(name);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);  // toolbar buttons never take the focus from the data controls
  setToolTip(hint);
  // An icon-only button is read by its hint; a key the hint names in
  // parentheses ("Salvar opções (Ctrl+S)") is its description.
  const qsizetype keys = hint.indexOf(QStringLiteral(" ("));
  setAccessibleName(keys < 0 ? hint : hint.left(keys));
  if (keys >= 0) setAccessibleDescription(hint.mid(keys + 2).chopped(hint.endsWith(QLatin1Char(')')) ? 1 : 0));
  setIcon(glyph);
  setIconSize(QSize(18, 18));
  connect(this, &QToolButton::clicked, this, [this] { toolkit::guarded([this] { Click(); }); });
}

void TButtonFlat::Click() {
  if (onClick) onClick(this);
}

void TButtonFlat::setGeometryAt(int left, int top, int width, int height) { setGeometry(left, top, width, height); }
