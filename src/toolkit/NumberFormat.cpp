/*
 * Turns a double into display text through a picture string such as "#,##0.00;(0.00)", and reads
 * typed text back into a double. formatFloat splits the format into sections, parses the one for
 * the value's sign into a Picture, rounds the value as a string of decimal digits and has render
 * walk the picture's tokens to emit them. An empty format goes to generalFormat instead. Rounding
 * comes before the last choice of section, because a value that rounds to zero takes the zero
 * section and no sign.
 */
#include "toolkit/NumberFormat.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace toolkit {

namespace {

// The separators of the application's locale, taken once per number.
struct Separators {
  QString thousands;
  QString decimal;
  Separators() {
    const QLocale locale;
    thousands = locale.groupSeparator();
    decimal = locale.decimalPoint();
  }
};

// |value| as 15 significant decimal digits: value = 0.d1d2... * 10^(exponent+1),
// i.e. the first digit stands for 10^exponent.
struct Decimal {
  std::string digits;  // no leading zeros unless the value is zero ("0")
  int exponent = 0;
  // An empty string counts as zero too.
  bool zero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

// Fifteen digits keep the binary tail of a double out of later rounding: 2.675 is stored slightly
// below that value, yet becomes 2675 followed by zeros and gives 2.68 at two decimals. The
// magnitude must be finite and not negative; formatFloat filters NaN and infinities first.
Decimal toDecimal(double magnitude) {
  Decimal d;
  if (magnitude == 0) {
    d.digits.assign(1, '0');
    return d;
  }
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
  const std::string text(buffer, result.ptr);  // d.ddddddddddddddde[+-]xx
  const auto e = text.find('e');
  d.digits = text.substr(0, 1) + text.substr(2, e - 2);
  d.exponent = std::stoi(text.substr(e + 1));
  return d;
}

// Keeps `count` leading digits, rounding half away from zero; may carry into a
// new leading digit (999.5 -> 1000).
void roundToDigits(Decimal& d, int count) {
  if (count >= static_cast<int>(d.digits.size())) return;
  // Even the first digit lies too far right to round up: 0.004 at one decimal gives a count of -3
  // + 1 + 1 = -1.
  if (count < 0) {
    d.digits.assign(1, '0');
    d.exponent = 0;
    return;
  }
  // A count of 0 is valid and decides on the first digit alone: 0.7 at no decimals is emptied by
  // the resize, then the carry makes it "1" with exponent 0.
  const bool up = d.digits[count] >= '5';
  d.digits.resize(count);
  if (up) {
    int i = count - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0)
      ++d.digits[i];
    else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  // Rounding 0.3 to no decimals leaves an empty string; restore the one form of zero that the
  // callers expect.
  if (d.digits.empty() || d.zero()) {
    d.digits.assign(1, '0');
    d.exponent = 0;
  }
}

// Integer and fraction digits of d, with exactly `decimals` fraction digits.
void splitFixed(const Decimal& d, int decimals, std::string& integer, std::string& fraction) {
  integer.clear();
  fraction.clear();
  // The integer part stays empty for zero, so "#" places print nothing; render pads it up to
  // minInt.
  if (d.zero()) {
    fraction.assign(decimals, '0');
    return;
  }
  // Powers outside the stored digits read as '0': for 0.05 (digits 5..., exponent -2) power -1
  // gives index -1, hence '0', and power -2 gives '5'.
  auto digitAt = [&](int power) -> char {  // digit standing for 10^power
    const int index = d.exponent - power;
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
  };
  for (int p = d.exponent; p >= 0; --p) integer.push_back(digitAt(p));
  for (int p = -1; p >= -decimals; --p) fraction.push_back(digitAt(p));
}

enum class TokenKind { Literal, Digit, Point, Exponent };
struct Token {
  TokenKind kind = TokenKind::Literal;
  QString text{};      // literal text
  bool zero = false;   // digit: '0' rather than '#'
  QChar letter{};      // exponent: 'E' or 'e'
  bool plus = false;   // exponent: always show the sign
  int expDigits = 0;   // exponent: minimum digits
};

struct Picture {
  std::vector<Token> tokens;
  bool thousands = false;
  bool scientific = false;
  // Places count the digit positions on each side of the point, minimums those shown even when
  // zero: "#,##0.0#" gives 4, 1, 2 and 1.
  int intPlaces = 0, minInt = 0, decPlaces = 0, minDec = 0;
};

Picture parsePicture(const QString& section) {
  Picture p;
  bool afterPoint = false;
  int firstZero = -1, lastDecZero = -1;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (c == u'\'' || c == u'"') {
      const int end = section.indexOf(c, i + 1);
      // An unclosed quote takes the rest of the section as literal text.
      const int stop = end < 0 ? section.size() : end;
      p.tokens.push_back({TokenKind::Literal, section.mid(i + 1, stop - i - 1)});
      i = stop;
    } else if (c == u'0' || c == u'#') {
      if (p.scientific) continue;  // stray digits after the exponent picture
      Token t{TokenKind::Digit, {}};
      t.zero = c == u'0';
      if (afterPoint) {
        if (t.zero) lastDecZero = p.decPlaces;
        ++p.decPlaces;
      } else {
        if (t.zero && firstZero < 0) firstZero = p.intPlaces;
        ++p.intPlaces;
      }
      p.tokens.push_back(t);
    } else if (c == u'.') {
      if (!afterPoint && !p.scientific) {
        afterPoint = true;
        p.tokens.push_back({TokenKind::Point, {}});
      }
    } else if (c == u',') {
      // Only the presence of a comma matters, not where it stands; render groups by threes from
      // the right.
      p.thousands = true;
    } else if ((c == u'E' || c == u'e') && i + 1 < section.size() &&
               (section[i + 1] == u'+' || section[i + 1] == u'-') && !p.scientific) {
      Token t{TokenKind::Exponent, {}};
      t.letter = c;
      t.plus = section[i + 1] == u'+';
      i += 2;
      while (i < section.size() && (section[i] == u'0' || section[i] == u'#')) {
        if (section[i] == u'0') ++t.expDigits;
        ++i;
      }
      // The loop's own ++i must land on the character after the exponent picture.
      --i;
      p.scientific = true;
      p.tokens.push_back(t);
    } else {
      p.tokens.push_back({TokenKind::Literal, QString(c)});
    }
  }
  // A '#' to the right of the first '0' is also a required place: "0#" has a minimum of 2.
  p.minInt = firstZero < 0 ? 0 : p.intPlaces - firstZero;
  p.minDec = lastDecZero + 1;
  return p;
}

// Semicolons inside quotes don't split. The quotes stay in the sections, since parsePicture needs
// them to recognise literals. The result holds at least one section, perhaps empty.
QStringList splitSections(const QString& format) {
  QStringList sections;
  QString current;
  QChar quote;
  for (QChar c : format) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      sections << current;
      current.clear();
      continue;
    }
    current += c;
  }
  sections << current;
  return sections;
}

QString render(const Picture& p, const Decimal& value, const Separators& sep) {
  std::string integer, fraction;
  int exponent = 0;
  if (p.scientific) {
    const int places = std::max(p.intPlaces, 1);
    Decimal d = value;
    if (!d.zero()) {
      // For 12345 and "0.00E+00" this keeps 123 and exponent 4, giving 1.23E+04. A carry can leave
      // one digit more than asked, which the loops below don't read.
      roundToDigits(d, places + p.decPlaces);
      exponent = d.exponent - (places - 1);
    }
    const std::string digits = d.zero() ? std::string() : d.digits;
    for (int i = 0; i < places; ++i) integer.push_back(i < static_cast<int>(digits.size()) ? digits[i] : '0');
    for (int i = places; i < places + p.decPlaces; ++i)
      fraction.push_back(i < static_cast<int>(digits.size()) ? digits[i] : '0');
    if (d.zero()) integer = std::string(std::max(p.minInt, 1), '0');
  } else {
    splitFixed(value, p.decPlaces, integer, fraction);
    while (static_cast<int>(integer.size()) < p.minInt) integer.insert(integer.begin(), '0');
  }
  while (static_cast<int>(fraction.size()) > p.minDec && fraction.back() == '0') fraction.pop_back();

  QString out;
  const int length = static_cast<int>(integer.size());
  const int places = p.intPlaces;
  int intIndex = 0, decIndex = 0;
  bool integerShown = false;
  auto emitDigit = [&](int j) {
    out += QChar(integer[j]);
    const int remaining = length - 1 - j;
    if (p.thousands && !p.scientific && remaining > 0 && remaining % 3 == 0) out += sep.thousands;
  };
  for (const Token& t : p.tokens) {
    switch (t.kind) {
      case TokenKind::Literal: out += t.text; break;
      case TokenKind::Digit:
        if (intIndex < places) {
          // With 1234567 on "#,##0" the offset is 3: the first place emits four digits and the
          // others one each. A negative offset leaves the leading places blank.
          const int offset = length - places;  // digits beyond the picture go to its first place
          if (intIndex == 0)
            for (int j = 0; j <= offset && j < length; ++j) emitDigit(j);
          else if (intIndex + offset >= 0)
            emitDigit(intIndex + offset);
          ++intIndex;
          integerShown = true;
        } else {
          if (decIndex < static_cast<int>(fraction.size())) out += QChar(fraction[decIndex]);
          ++decIndex;
        }
        break;
      case TokenKind::Point:
        // A picture such as ".00" has no integer place, so the integer digits go out just before
        // the point.
        if (!integerShown && places == 0)
          for (int j = 0; j < length; ++j) emitDigit(j);
        // With "0.##" a whole number has lost its fraction by now, and the separator goes with it.
        if (!fraction.empty()) out += sep.decimal;
        break;
      case TokenKind::Exponent: {
        out += t.letter;
        if (exponent < 0)
          out += u'-';
        else if (t.plus)
          out += u'+';
        QString digits = QString::number(std::abs(exponent));
        while (digits.size() < t.expDigits) digits.prepend(u'0');
        out += digits;
        break;
      }
    }
  }
  return out;
}

// Shows up to 15 significant digits without trailing zeros. Exponents from -5 to 14 print in fixed
// form, others in scientific: 0.00001 stays fixed, while 0.000001 becomes 1E-6.
QString generalFormat(double value, const Separators& sep) {
  Decimal d = toDecimal(std::fabs(value));
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  if (d.zero()) return QStringLiteral("0");
  QString out = value < 0 ? QStringLiteral("-") : QString();
  if (d.exponent >= 15 || d.exponent < -5) {
    out += QChar(d.digits[0]);
    if (d.digits.size() > 1) out += sep.decimal + QString::fromLatin1(d.digits.substr(1));
    out += u'E' + QString::number(d.exponent);
    return out;
  }
  std::string integer, fraction;
  splitFixed(d, std::max(0, static_cast<int>(d.digits.size()) - 1 - d.exponent), integer, fraction);
  out += integer.empty() ? QStringLiteral("0") : QString::fromLatin1(integer);
  if (!fraction.empty()) out += sep.decimal + QString::fromLatin1(fraction);
  return out;
}

}  // namespace

QString formatFloat(const QString& format, double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  const Separators sep;
  if (format.isEmpty()) return generalFormat(value, sep);

  const QStringList sections = splitSections(format);
  // An absent or empty section falls back to the first one.
  auto section = [&](int i) { return i < sections.size() && !sections[i].isEmpty() ? sections[i] : sections[0]; };
  const bool negative = value < 0;
  const bool ownNegative = negative && sections.size() > 1 && !sections[1].isEmpty();
  Picture picture = parsePicture(negative ? section(1) : sections[0]);

  Decimal d = toDecimal(std::fabs(value));
  Decimal rounded = d;
  // Scientific pictures are rounded in render, where the digit count doesn't depend on the value's
  // size.
  if (!picture.scientific) roundToDigits(rounded, d.exponent + 1 + picture.decPlaces);
  // The decimals of the section for the value's sign decide this, not those of the zero section:
  // 0.4 with "0;-0;0.00" goes to the third.
  if (rounded.zero()) {  // zero, or rounds to zero: the zero section, no sign
    return render(parsePicture(section(2)), Decimal{"0", 0}, sep);
  }
  QString text = render(picture, rounded, sep);
  // A negative section supplies its own sign or brackets. Otherwise the minus precedes the whole
  // text, literals included: -5 with "$ 0" gives "-$ 5".
  return negative && !ownNegative ? u'-' + text : text;
}

// The locale's reading wins over the C one, so "1.234" is 1234 where the point groups thousands.
// On failure, including blank text and non-finite results, `value` is left untouched.
bool parseFloat(const QString& text, double& value) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  bool ok = false;
  double v = QLocale().toDouble(t, &ok);
  if (!ok) v = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace toolkit
