// The glyphs of the screens' command buttons, by what the command does.
//
// Each is the desktop's icon of its freedesktop name (the first of the names
// the icon theme has) or, where the theme has none (a machine with no icon
// theme), a glyph drawn here that says the same. The disabled image is the
// same glyph grey and faint, so a disabled command is told from an enabled
// one at a glance.
//
// Built once per process, at the size the buttons show (18 by 18 pixels, at
// the screen's pixel ratio), both images made at once: showing a screen does
// no icon work.
#pragma once

#include <QIcon>
#include <QStringList>

enum class Glyph { Add, Edit, Delete, Find, Refresh, Apply, Cancel, Print, Help, Close, Save, Open, Filter };

QIcon toolbarGlyph(Glyph glyph);

// The theme names tried, in order.
QStringList glyphThemeNames(Glyph glyph);
// A glyph built afresh (the theme's icon or the drawn one), not the one kept:
// for tests that change the icon theme.
QIcon buildToolbarGlyph(Glyph glyph);
// The disabled image of a normal one: grey, faint.
QPixmap disabledGlyph(const QPixmap& normal);

constexpr int kGlyphSize = 18;
