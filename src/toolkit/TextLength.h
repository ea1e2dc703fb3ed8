// Lengths of user text as the whole system counts them.
//
// A "character" is a Unicode code point: the server counts a reason's length
// so, and so do the record set's text fields and the memos, so that a text
// that fits in one fits in all. Where a text must be cut to a number of
// characters, the cut falls between two grapheme clusters (what a reader takes
// for one character: a surrogate pair, a letter with its combining accents, an
// emoji with its skin-tone modifier or the emoji joined to it), never inside
// one: a cluster that does not fit whole is left out whole.
#pragma once

#include <QString>
#include <QStringView>

namespace toolkit {

// Code points; a lone surrogate counts as one.
qsizetype characterCount(QStringView text);

// The UTF-16 length of the longest start of `text` that holds at most `limit`
// characters and ends between two grapheme clusters.
qsizetype fittingLength(QStringView text, qsizetype limit);

// That start itself.
QString cutToCharacters(const QString& text, qsizetype limit);

}  // namespace toolkit
