// The checking routines of the screens.
#pragma once

#include <QString>

// Shows the error text modally; with `abort` it then ends the calling handler
// through the silent toolkit::Abort (the report does not show it again).
void MensErro(const QString& text, bool abort = true);

// True for text that holds nothing: empty, only blanks, or only the literal
// characters of an edit mask (a date edit with no date, "  /  /    ").
bool EmptyString(const QString& text);
