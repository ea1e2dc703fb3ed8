/*
 * Paints the program's icon in code and gives it to Qt for every window, together with the desktop
 * file name. The drawing is repeated for each size the icon holds, so small sizes are painted as
 * such and not shrunk from a larger bitmap.
 */
#include "host/ProgramIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace host {

namespace {

// Drawn on a 64-unit square, scaled to `size` pixels.
QPixmap drawn(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 16 the factor is 0.25, and the 56-unit blue square becomes 14 pixels wide.
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x5f, 0xa8));
  p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(16, 12, 32, 40));
  p.setPen(QPen(QColor(0x9a, 0xb4, 0xd6), 3));
  for (int y : {21, 29, 37}) p.drawLine(QPointF(21, y), QPointF(43, y));
  p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(30, 50), QPointF(52, 28));
  return pixmap;
}

}  // namespace

void setProgramIdentity() {
  QGuiApplication::setWindowIcon(programIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("mrv-host"));
}

QIcon programIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(drawn(size));
  return icon;
}

}  // namespace host
