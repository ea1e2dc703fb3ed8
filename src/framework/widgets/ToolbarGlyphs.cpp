/*
 * Supplies the icons of the command buttons, from the desktop theme where it has them and from
 * vector drawings otherwise. A request goes to a per-process store, which on first use tries the
 * theme names in order, then falls back to painting, and adds a disabled image made from the same
 * picture. The drawing functions share one coordinate system of 18 by 18 units, with the origin at
 * the top left, and the pixmap's pixel ratio scales it to the screen. Within a drawing the order
 * of the shapes matters, as later ones cover earlier ones.
 */
#include "framework/widgets/ToolbarGlyphs.h"

#include "toolkit/StyleIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

// This count sizes the store of icons and holds only while Filter is the last enumerator and the
// values run from 0. An enumerator added after Filter would index past the end of the array unless
// this line changes too.
constexpr int kGlyphs = int(Glyph::Filter) + 1;

// Outlines dark, fills in the colours desktop themes give these commands.
const QColor kInk(0x33, 0x3b, 0x45);
const QColor kPaper(0xfb, 0xfb, 0xf8);
const QColor kGreen(0x2e, 0x8b, 0x34);
const QColor kRed(0xd3, 0x2f, 0x2f);
const QColor kBlue(0x2a, 0x6f, 0xc9);

QPen pen(const QColor& colour, qreal width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void drawAdd(QPainter& p) {
  QPainterPath plus;
  plus.addRoundedRect(QRectF(7.2, 2.2, 3.6, 13.6), 1, 1);
  plus.addRoundedRect(QRectF(2.2, 7.2, 13.6, 3.6), 1, 1);
  // The two bars overlap in the middle. Winding fill keeps that square filled, where the default
  // odd-even rule would leave a hole, and simplified() merges the bars into one outline, so no
  // lines cross the centre.
  plus.setFillRule(Qt::WindingFill);
  p.setPen(pen(kGreen.darker(150), 1));
  p.setBrush(kGreen);
  p.drawPath(plus.simplified());
}

// A page with lines, and a pencil writing on it.
void drawEdit(QPainter& p) {
  p.setPen(pen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(2.5, 1.5, 10, 14));
  p.setPen(pen(QColor(0x9a, 0xa4, 0xb0), 1));
  for (qreal y : {5.0, 8.0, 11.0}) p.drawLine(QPointF(4.5, y), QPointF(10.5, y));
  p.save();
  // The pencil is drawn upright around its own origin, then moved and turned 45 degrees clockwise.
  // Its tip at (0, 5.5) lands near (8.6, 13.9) on the page. The save and restore around it keep
  // the turn from reaching later drawing.
  p.translate(12.5, 10);
  p.rotate(45);
  p.setPen(pen(QColor(0x7a, 0x55, 0x10), 0.8));
  p.setBrush(QColor(0xf2, 0xb8, 0x2e));
  p.drawRect(QRectF(-1.8, -7, 3.6, 9));
  QPainterPath tip;
  tip.moveTo(-1.8, 2);
  tip.lineTo(1.8, 2);
  tip.lineTo(0, 5.5);
  tip.closeSubpath();
  p.setBrush(QColor(0xe8, 0xcf, 0xa0));
  p.drawPath(tip);
  p.restore();
}

// A bin with its lid.
void drawDelete(QPainter& p) {
  p.setPen(pen(kInk, 1));
  p.setBrush(QColor(0xb8, 0xc0, 0xc9));
  QPainterPath body;
  body.moveTo(4, 6);
  body.lineTo(14, 6);
  body.lineTo(13, 16.3);
  body.lineTo(5, 16.3);
  body.closeSubpath();
  p.drawPath(body);
  p.drawRoundedRect(QRectF(2.5, 3.5, 13, 2.2), 0.8, 0.8);
  p.drawRect(QRectF(7, 1.7, 4, 1.8));
  p.setPen(pen(kInk, 1));
  for (qreal x : {7.0, 9.0, 11.0}) p.drawLine(QPointF(x, 8.3), QPointF(x, 14.3));
}

void drawFind(QPainter& p) {
  // The handle goes first so that the lens, painted after it, covers its rounded inner end.
  p.setPen(pen(QColor(0x6b, 0x4a, 0x22), 3.2));
  p.drawLine(QPointF(11.5, 11.5), QPointF(16, 16));
  p.setPen(pen(kInk, 1.8));
  p.setBrush(QColor(0xc6, 0xe0, 0xfa));
  p.drawEllipse(QPointF(7.3, 7.3), 5.2, 5.2);
}

// A round arrow.
void drawRefresh(QPainter& p) {
  p.setPen(pen(kGreen, 2.4));
  p.setBrush(Qt::NoBrush);
  const QRectF ring(3.2, 3.2, 11.6, 11.6);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
  // starts at 60 degrees and runs 290, ending at 350, which leaves a gap of 70 degrees at the
  // upper right; the arrow head sits on the starting end.
  p.drawArc(ring, 60 * 16, 290 * 16);
  QPainterPath head;
  head.moveTo(9.6, 0.6);
  head.lineTo(14.8, 3.4);
  head.lineTo(10.0, 7.2);
  head.closeSubpath();
  p.setPen(pen(kGreen, 0.8));
  p.setBrush(kGreen);
  p.drawPath(head);
}

void drawApply(QPainter& p) {
  p.setPen(pen(kGreen, 3.2));
  p.setBrush(Qt::NoBrush);
  QPainterPath check;
  check.moveTo(3, 9.5);
  check.lineTo(7.3, 13.8);
  check.lineTo(15.2, 4.2);
  p.drawPath(check);
}

void drawCancel(QPainter& p) {
  p.setPen(pen(kRed.darker(140), 1));
  p.setBrush(kRed);
  p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
  p.setPen(pen(Qt::white, 2.2));
  p.drawLine(QPointF(6, 6), QPointF(12, 12));
  p.drawLine(QPointF(12, 6), QPointF(6, 12));
}

// A printer: the sheet going in, the body, the sheet coming out.
void drawPrint(QPainter& p) {
  p.setPen(pen(kInk, 1));
  p.setBrush(kPaper);
  // Painted from back to front: the body starts at 6.5, where the upper sheet ends, and the lower
  // sheet covers the body from 10.5 down.
  p.drawRect(QRectF(5, 1.5, 8, 5));
  p.setBrush(QColor(0x7d, 0x88, 0x96));
  p.drawRoundedRect(QRectF(1.5, 6.5, 15, 6.5), 1.2, 1.2);
  p.setBrush(kPaper);
  p.drawRect(QRectF(5, 10.5, 8, 6));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x7c, 0xe0, 0x6a));
  p.drawEllipse(QPointF(14, 8.6), 0.9, 0.9);
}

// A question mark in a blue disc, drawn as strokes (no font needed).
void drawHelp(QPainter& p) {
  p.setPen(pen(kBlue.darker(140), 1));
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
  p.setPen(pen(Qt::white, 2));
  p.setBrush(Qt::NoBrush);
  QPainterPath mark;
  mark.moveTo(6.4, 6.8);
  mark.cubicTo(6.4, 3.6, 11.8, 3.6, 11.8, 6.6);
  mark.cubicTo(11.8, 8.6, 9, 8.6, 9, 10.8);
  p.drawPath(mark);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(9, 13.6), 1.25, 1.25);
}

// A window with its title bar and a cross.
void drawClose(QPainter& p) {
  p.setPen(pen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 2.5, 15, 13));
  p.setBrush(kBlue);
  p.drawRect(QRectF(1.5, 2.5, 15, 3.2));
  p.setPen(pen(kRed, 2.2));
  p.drawLine(QPointF(6.2, 8.2), QPointF(11.8, 13.2));
  p.drawLine(QPointF(11.8, 8.2), QPointF(6.2, 13.2));
}

// A diskette.
void drawSave(QPainter& p) {
  p.setPen(pen(QColor(0x1d, 0x3f, 0x73), 1));
  p.setBrush(QColor(0x3a, 0x6e, 0xb8));
  QPainterPath disk;
  disk.moveTo(2, 2);
  disk.lineTo(13.5, 2);
  disk.lineTo(16, 4.5);
  disk.lineTo(16, 16);
  disk.lineTo(2, 16);
  disk.closeSubpath();
  p.drawPath(disk);
  p.setBrush(QColor(0xd7, 0xdd, 0xe4));
  p.drawRect(QRectF(5, 2, 7, 4.5));
  p.setBrush(kPaper);
  p.drawRect(QRectF(4.5, 9.5, 9, 6.5));
}

// An open folder.
void drawOpen(QPainter& p) {
  p.setPen(pen(QColor(0x8a, 0x5c, 0x0a), 1));
  p.setBrush(QColor(0xe0, 0xa5, 0x26));
  QPainterPath back;
  back.moveTo(1.5, 15.5);
  back.lineTo(1.5, 3.5);
  back.lineTo(6.5, 3.5);
  back.lineTo(8, 5.5);
  back.lineTo(14.5, 5.5);
  back.lineTo(14.5, 15.5);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor(0xf6, 0xcf, 0x6b));
  // The front flap shares its two bottom corners with the back and leans to the right, which makes
  // the folder look open. It must be painted after the back.
  QPainterPath front;
  front.moveTo(1.5, 15.5);
  front.lineTo(4.5, 8.5);
  front.lineTo(17, 8.5);
  front.lineTo(14.5, 15.5);
  front.closeSubpath();
  p.drawPath(front);
}

// A funnel.
void drawFilter(QPainter& p) {
  QPainterPath path;
  path.moveTo(2, 3);
  path.lineTo(16, 3);
  path.lineTo(10.5, 9.5);
  path.lineTo(10.5, 15.5);
  path.lineTo(7.5, 13.5);
  path.lineTo(7.5, 9.5);
  path.closeSubpath();
  p.setPen(pen(QColor(0x10, 0x30, 0x60), 1.2));
  p.setBrush(kBlue);
  p.drawPath(path);
}

// There is no default case, so a compiler that checks enum switches can point out a glyph without
// a drawing.
void draw(Glyph glyph, QPainter& p) {
  switch (glyph) {
    case Glyph::Add: return drawAdd(p);
    case Glyph::Edit: return drawEdit(p);
    case Glyph::Delete: return drawDelete(p);
    case Glyph::Find: return drawFind(p);
    case Glyph::Refresh: return drawRefresh(p);
    case Glyph::Apply: return drawApply(p);
    case Glyph::Cancel: return drawCancel(p);
    case Glyph::Print: return drawPrint(p);
    case Glyph::Help: return drawHelp(p);
    case Glyph::Close: return drawClose(p);
    case Glyph::Save: return drawSave(p);
    case Glyph::Open: return drawOpen(p);
    case Glyph::Filter: return drawFilter(p);
  }
}

// Without an application object there is no screen to ask, so the ratio is 1.
qreal pixelRatio() { return qApp ? qGuiApp->devicePixelRatio() : 1.0; }

QPixmap drawn(Glyph glyph) {
  const qreal ratio = pixelRatio();
  // At a ratio of 2 the pixmap has 36 by 36 device pixels. Setting the ratio before the painter
  // opens lets the drawings keep their 18 units; the transparent fill is needed because a new
  // pixmap's contents are undefined.
  QPixmap pixmap(QSize(kGlyphSize, kGlyphSize) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(glyph, p);
  return pixmap;
}

}  // namespace

QStringList glyphThemeNames(Glyph glyph) {
  switch (glyph) {
    case Glyph::Add: return {QStringLiteral("list-add"), QStringLiteral("document-new")};
    case Glyph::Edit: return {QStringLiteral("document-edit")};
    case Glyph::Delete: return {QStringLiteral("edit-delete")};
    case Glyph::Find: return {QStringLiteral("edit-find")};
    case Glyph::Refresh: return {QStringLiteral("view-refresh")};
    case Glyph::Apply: return {QStringLiteral("dialog-ok-apply"), QStringLiteral("document-save")};
    case Glyph::Cancel: return {QStringLiteral("dialog-cancel")};
    case Glyph::Print: return {QStringLiteral("document-print")};
    case Glyph::Help: return {QStringLiteral("help-contents")};
    case Glyph::Close: return {QStringLiteral("window-close")};
    case Glyph::Save: return {QStringLiteral("document-save")};
    case Glyph::Open: return {QStringLiteral("document-open")};
    case Glyph::Filter: return {QStringLiteral("view-filter")};
  }
  // Reached only by a value outside the enumeration; each named glyph returns above.
  return {};
}

QPixmap disabledGlyph(const QPixmap& normal) { return toolkit::disabledPixmap(normal); }

QIcon buildToolbarGlyph(Glyph glyph) {
  QPixmap normal;
  for (const QString& name : glyphThemeNames(glyph)) {
    const QIcon themed = QIcon::fromTheme(name);
    if (themed.isNull()) continue;
    // A theme icon can exist and still yield no pixmap, so both are checked before a name is
    // accepted. If every name fails, normal is still null and the drawing takes over.
    normal = themed.pixmap(QSize(kGlyphSize, kGlyphSize), pixelRatio());
    if (!normal.isNull()) break;
  }
  if (normal.isNull()) normal = drawn(glyph);
  QIcon icon;
  icon.addPixmap(normal, QIcon::Normal);
  // Active gets the normal picture too, so hovering does not change the button. The disabled one
  // is given outright, which keeps Qt from generating its own.
  icon.addPixmap(normal, QIcon::Active);
  icon.addPixmap(disabledGlyph(normal), QIcon::Disabled);
  return icon;
}

QIcon toolbarGlyph(Glyph glyph) {
  static std::array<QIcon, kGlyphs> kept;
  // A null icon marks a glyph not asked for yet. The theme in force at the first request therefore
  // decides the picture for the rest of the process. Call it from the GUI thread, where pixmaps
  // belong.
  QIcon& icon = kept[std::size_t(glyph)];
  if (icon.isNull()) icon = buildToolbarGlyph(glyph);
  return icon;
}
