/*
 * Draws a magnifier icon in code and puts it on a small fixed-size tool button. The clicked signal
 * reaches Click inside toolkit::guarded, and Click runs the onClick handler if one is set; a
 * direct call to Click has no such guard.
 */
#include "framework/lookup/TBtnPesquisa.h"

#include "toolkit/ErrorReport.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A magnifier: lens ring, glass and handle.
QPixmap magnifier(const QColor& ring, const QColor& glass, const QColor& handle) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The handle is drawn first so that the lens covers its inner end: (10, 10) lies about 4.95 from
  // the lens centre, and the round cap reaches inside the 4.8 radius.
  p.setPen(QPen(handle, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 10), QPointF(14, 14));
  p.setPen(QPen(ring, 1.6));
  p.setBrush(glass);
  p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
  return pixmap;
}

}  // namespace

QIcon TBtnPesquisa::glyph() {
  QIcon icon;
  icon.addPixmap(magnifier(QColor(0x20, 0x20, 0x60), QColor(0xb8, 0xd8, 0xf8), QColor(0x80, 0x50, 0x20)), QIcon::Normal);
  icon.addPixmap(magnifier(QColor(0x90, 0x90, 0x90), QColor(0xe0, 0xe0, 0xe0), QColor(0xa8, 0xa8, 0xa8)), QIcon::Disabled);
  return icon;
}

TBtnPesquisa::TBtnPesquisa(QWidget* parent, const QString& name, const QString& hint) : QToolButton(parent) {
  setObjectName(name);
  setToolTip(hint);
  setIcon(glyph());
  setIconSize(QSize(16, 16));
  setFixedSize(21, 21);
  // The lookup is reached by mouse or by F9 on its radio; the focus stays there.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QToolButton::clicked, this, [this] { toolkit::guarded([this] { Click(); }); });
}

void TBtnPesquisa::Click() {
  if (onClick) onClick(this);
}
