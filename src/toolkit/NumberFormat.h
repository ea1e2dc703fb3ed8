// Number formats in the notation the screens declare ("###,##0.00"), shown
// with the separators of the application's locale (QLocale(), which the host
// sets; pt-BR unless its settings name another): "1.234,50" in pt-BR,
// "1,234.50" in en-US. The examples below are pt-BR's.
//
// Format notation (the classic float-format picture):
//   0      digit, or 0 when the value has none there
//   #      digit, or nothing
//   .      the decimal point (the first one counts; shown only when decimals are)
//   ,      anywhere in the picture: group the integer digits by thousands
//   E+ E- e+ e-  scientific notation; the 0s after it give the exponent's
//          minimum digits; "+" always shows the exponent's sign, "-" only a minus
//   'x' "x"  literal text; any other character is literal too
//   ;      separates sections: positive;negative;zero. With one section a
//          negative value gets a leading "-"; an empty or missing negative or
//          zero section falls back to the positive one.
// The value is first taken to 15 significant digits and then rounded half away
// from zero to the picture's decimals (so 1.005 with "0.00" gives "1,01"). A
// value that rounds to zero counts as zero: it uses the zero section and shows
// no minus sign.
//
// An empty format is the general number format: up to 15 significant digits,
// no thousands separator, trailing zeros dropped, scientific ("1,5E20",
// "1E-6") when the exponent is 15 or more or below -5.
#pragma once

#include <QString>

namespace toolkit {

QString formatFloat(const QString& format, double value);

// Reads a number typed by a person: the application's locale's form first
// ("1.234,56", "-0,5" in pt-BR), then the plain form ("1234.56"). Blanks
// around it are ignored. Returns false, leaving `value` alone, when the text
// is no number.
bool parseFloat(const QString& text, double& value);

}  // namespace toolkit
