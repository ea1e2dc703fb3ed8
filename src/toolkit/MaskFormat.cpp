/*
 * Lays a stored value over an edit mask and returns the text to show. The mask is first parsed
 * into a list of positions, each a data place or a fixed literal, with the case directives already
 * resolved for each position. The save-literals field then picks one of two routines to fill that
 * list: one spreads bare data characters over the data places, the other walks value and mask
 * together. Nothing is kept between calls, and a short or over-long value still gives one
 * character per position.
 */
#include "toolkit/MaskFormat.h"

#include <QStringList>

#include <vector>

namespace toolkit {

namespace {

enum class Case { AsTyped, Upper, Lower };

struct Position {
  bool data = false;
  QChar literal;  // for a literal position
  Case letterCase = Case::AsTyped;
};

struct ParsedMask {
  std::vector<Position> positions;
  bool saveLiterals = true;
  bool rightAligned = false;
  QChar blank = QLatin1Char('_');
};

bool isDataChar(QChar c) { return QStringLiteral("09#LlAaCc").contains(c); }

ParsedMask parse(const QString& editMask) {
  ParsedMask mask;
  Case letterCase = Case::AsTyped;
  qsizetype i = 0;
  const qsizetype n = editMask.size();
  for (; i < n; ++i) {
    const QChar c = editMask[i];
    if (c == QLatin1Char(';')) break;
    if (c == QLatin1Char('\\')) {
      // A backslash at the very end has nothing to escape and adds no position.
      if (i + 1 < n) mask.positions.push_back({false, editMask[++i], letterCase});
      continue;
    }
    if (c == QLatin1Char('!')) {
      mask.rightAligned = true;
    } else if (c == QLatin1Char('<') && i + 1 < n && editMask[i + 1] == QLatin1Char('>')) {
      // Tested ahead of the lone "<", or "<>" would read as lower case followed by upper case.
      letterCase = Case::AsTyped;
      ++i;
    } else if (c == QLatin1Char('>')) {
      letterCase = Case::Upper;
    } else if (c == QLatin1Char('<')) {
      letterCase = Case::Lower;
    } else if (isDataChar(c)) {
      mask.positions.push_back({true, QChar(), letterCase});
    } else if (c == QLatin1Char('_')) {
      mask.positions.push_back({false, QLatin1Char(' '), letterCase});
    } else {
      mask.positions.push_back({false, c, letterCase});
    }
  }
  // The fields after the mask proper: "save literals", then the blank.
  if (i < n) {
    const QStringList fields = editMask.mid(i + 1).split(QLatin1Char(';'));
    // An empty field keeps the default and only a leading "0" turns literals off, so "000;;x"
    // saves literals and has the blank "x".
    if (!fields.value(0).isEmpty()) mask.saveLiterals = fields[0][0] != QLatin1Char('0');
    if (fields.size() > 1 && !fields[1].isEmpty()) mask.blank = fields[1][0];
  }
  return mask;
}

QChar applyCase(QChar c, Case letterCase) {
  switch (letterCase) {
    case Case::Upper: return c.toUpper();
    case Case::Lower: return c.toLower();
    case Case::AsTyped: break;
  }
  return c;
}

// Save literals 0: the value is the data characters only.
QString formatDataOnly(const ParsedMask& mask, const QString& value) {
  qsizetype dataCount = 0;
  for (const Position& p : mask.positions) dataCount += p.data ? 1 : 0;
  QString data = value;
  // After this cut and the padding below, data holds exactly dataCount characters, so next cannot
  // run past its end in the loop.
  if (data.size() > dataCount) data = mask.rightAligned ? data.right(dataCount) : data.left(dataCount);
  if (data.size() < dataCount) {
    const QString pad(dataCount - data.size(), mask.blank);
    data = mask.rightAligned ? pad + data : data + pad;
  }
  QString out;
  out.reserve(mask.positions.size());
  qsizetype next = 0;
  for (const Position& p : mask.positions) {
    if (!p.data) {
      out += p.literal;
      continue;
    }
    const QChar c = data[next++];
    // The blank is exempt from the case directives: after ">" a blank "x" stays "x".
    out += c == mask.blank ? c : applyCase(c, p.letterCase);
  }
  return out;
}

// Save literals 1: the value is laid over the mask, literals included. A
// literal position consumes the value's character only when it is that literal.
QString formatWithLiterals(const ParsedMask& mask, const QString& value) {
  const auto& positions = mask.positions;
  const qsizetype count = static_cast<qsizetype>(positions.size());
  QString out(count, QChar());
  // With "!" both indexes run from the right: "1/23" through "!00/00;1;_" places 3, 2, the slash
  // and 1, then a blank, giving "_1/23".
  qsizetype v = mask.rightAligned ? value.size() - 1 : 0;
  const qsizetype step = mask.rightAligned ? -1 : 1;
  const auto inValue = [&] { return v >= 0 && v < value.size(); };
  for (qsizetype k = 0; k < count; ++k) {
    const qsizetype at = mask.rightAligned ? count - 1 - k : k;
    const Position& p = positions[static_cast<size_t>(at)];
    if (!p.data) {
      out[at] = p.literal;
      if (inValue() && value[v] == p.literal) v += step;
      continue;
    }
    if (inValue()) {
      const QChar c = value[v];
      out[at] = c == mask.blank ? c : applyCase(c, p.letterCase);
      v += step;
    } else {
      out[at] = mask.blank;
    }
  }
  return out;
}

}  // namespace

QString FormatMaskText(const QString& editMask, const QString& value) {
  const ParsedMask mask = parse(editMask);
  if (mask.positions.empty()) return value;
  return mask.saveLiterals ? formatWithLiterals(mask, value) : formatDataOnly(mask, value);
}

}  // namespace toolkit
