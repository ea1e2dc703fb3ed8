// A style's standard icon, read at the one size a widget shows it.
//
// QStyle::standardIcon reads and decodes every image it has of an icon (up to
// 128 pixels) when it is asked for it, whatever size is then drawn; a row of
// navigator buttons spent much of the host's start-up there. When the
// icon comes from Qt's own images (no desktop icon theme), this reads only
// the image the style would draw at that size and pixel ratio, so the button
// shows the same pixels; otherwise it is the style's icon as before.
#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

namespace toolkit {

// The icon at `size`; its disabled image is disabledPixmap() of its normal one,
// since the style's own disabled image of a coloured icon (a folder, a bin)
// still reads as enabled at a glance.
QIcon styleIcon(QStyle::StandardPixmap which, const QWidget* widget, int size);

// The disabled image of a normal one: grey, lighter and faint, so that a
// disabled command is told from an enabled one at a glance.
QPixmap disabledPixmap(const QPixmap& normal);

}  // namespace toolkit
