/*
 * Counts code points by scanning UTF-16 units and builds the cut on that count: fittingLength adds
 * up whole grapheme clusters until the limit is passed, and cutToCharacters keeps that many units.
 */
#include "toolkit/TextLength.h"

#include <QTextBoundaryFinder>

namespace toolkit {

qsizetype characterCount(QStringView text) {
  qsizetype count = text.size();
  for (qsizetype i = 1; i < text.size(); ++i)
    if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) --count;
  return count;
}

qsizetype fittingLength(QStringView text, qsizetype limit) {
  if (limit < 0) limit = 0;
  // Every character takes at least one UTF-16 unit.
  if (text.size() <= limit || characterCount(text) <= limit) return text.size();
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.data(), text.size());
  qsizetype fits = 0, characters = 0;
  for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
    characters += characterCount(text.sliced(fits, end - fits));
    // With limit 1, "e" plus a combining accent is one cluster of two code points, so the result
    // is 0.
    if (characters > limit) break;
    fits = end;
  }
  return fits;
}

QString cutToCharacters(const QString& text, qsizetype limit) {
  const qsizetype length = fittingLength(text, limit);
  return length == text.size() ? text : text.left(length);
}

}  // namespace toolkit
