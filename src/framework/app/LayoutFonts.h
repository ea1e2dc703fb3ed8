// The face the screens' layouts were drawn in: "MS Sans Serif" (8 points in
// the grids and memos, 11 pixels in the filter dialogs), a Windows face that a
// Linux desktop lacks. Left to fontconfig it is drawn in the default
// sans-serif, whose letters are wider, and titles and texts are cut at the
// declared column widths.
//
// installLayoutFonts() has Qt draw it in Tahoma, the face drawn on MS Sans
// Serif's metrics (on the grids' titles and demo values its widths stay within
// 3% of the layout face's, where the default sans-serif is 15 to 20% wider):
// the system's Tahoma when fontconfig knows one, or else the one Debian's
// fonts-wine ships, which lives outside fontconfig's folders and is added to
// the application (its bold face so that Qt draws its strokes bold: as
// shipped they are the regular face's). Without either the default
// sans-serif stays.
//
// It must run before the first "MS Sans Serif" text is measured (Qt keeps the
// face it found for a font); the application object and the base screens
// call it, and calls after the first do nothing.
#pragma once

#include <QString>

void installLayoutFonts();

// The family that draws "MS Sans Serif" (empty: fontconfig's default).
QString layoutFontFamily();
