// Edit masks in the notation of the toolkit's masked edits, and the routine
// that formats a stored value through one for display.
//
// An edit mask has up to three fields separated by ";":
//   1. the mask proper;
//   2. "save literals": "0" when a value holds only the data characters (the
//      literals are inserted on formatting), "1" (or absent) when a value holds
//      the literals too, one character per position of the mask;
//   3. the blank character shown in a data position that the value does not
//      fill; "_" when the field is absent.
// Only the first ";" that is not escaped ends the mask proper ("\;" is a
// literal semicolon).
//
// Characters of the mask proper:
//   0 9 # L l A a C c   a data position (one character of the value each);
//                       the character classes (digit, letter, ...) are for
//                       input checking and are not enforced when formatting
//   !                   optional positions are blanks on the left: a value
//                       shorter than the mask is aligned to the right
//   >  <  <>            upper case / lower case / as typed, for the data
//                       characters that follow
//   \                   the next character is a literal
//   _                   a literal blank (a space)
//   : /                 the time and the date separator; the system works in
//                       Brazilian Portuguese, whose separators are ":" and "/"
//   anything else       a literal, shown as it stands
//
// FormatMaskText(editMask, value):
// - An empty mask proper returns the value unchanged.
// - Save literals 0: the value's characters fill the data positions in order
//   and every literal is inserted:
//     FormatMaskText("000.000.000-00;0;_", "12345678909") == "123.456.789-09"
//     FormatMaskText("000.000.000-00;0;_", "1234")        == "123.4__.___-__"
//     FormatMaskText("000.000.000-00;0;_", "")            == "___.___.___-__"
//     FormatMaskText("000.000.000-00;0;_", "123456789012") == "123.456.789-01"
//   (a short value leaves the remaining positions blank; an over-long value's
//   extra characters are ignored). With "!" a short value fills the last
//   positions and an over-long value keeps its last characters:
//     FormatMaskText("!999-99;0; ", "123") == "  1-23"
// - Save literals 1: the value is laid over the mask position by position; a
//   literal position shows the mask's literal and takes the value's character
//   when it is that literal, so a value without its literals formats the same:
//     FormatMaskText("00/00/0000;1;_", "31/12/2024") == "31/12/2024"
//     FormatMaskText("00/00/0000;1;_", "31122024")   == "31/12/2024"
//     FormatMaskText("00/00/0000;1;_", "31/1")       == "31/1_/____"
//     FormatMaskText("00/00/0000;1;_", "")           == "__/__/____"
//     FormatMaskText("00/00/0000;1;_", "31/12/20245") == "31/12/2024"
//   With "!" the value is laid from the right end.
// - The value's characters are copied as they stand (a space stays a space),
//   apart from the case directives; nothing is checked against the classes.
#pragma once

#include <QString>

namespace toolkit {

QString FormatMaskText(const QString& editMask, const QString& value);

}  // namespace toolkit
