// Edit masks of the registration numbers, by one-letter person kind.
#pragma once

#include <QString>

// "F" (natural person): the CPF, 11 digits shown as 000.000.000-00.
// "J" (legal person): the CNPJ, 14 digits shown as 00.000.000/0000-00.
// Both masks hold the digits only (save literals 0) and show a missing digit
// as "_". Any other kind, blank included, gets the empty mask, with which
// toolkit::FormatMaskText shows the number as stored. The kind is compared
// without surrounding blanks (a fixed-width column pads it) and case-sensitive:
// the person kinds are stored in upper case.
QString PictPess(const QString& kind);
