#include "wire/json_number.h"

#include <charconv>
#include <cstdint>

namespace wire::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

NumberRead readNumber(std::string_view text, double& value) {
  const char* const from = text.data();
  const char* const to = from + text.size();
  const char* p = from;
  const bool negative = p < to && *p == '-';
  if (negative) ++p;
  if (p == to) return NumberRead::Malformed;
  // The significant digits as an integer, while there are at most 15 of them
  // (a double holds it exactly then).
  std::uint64_t mantissa = 0;
  int significant = 0;
  auto digit = [&](char d) {
    if (significant == 0 && d == '0') return;
    if (++significant <= 15) mantissa = mantissa * 10 + std::uint64_t(d - '0');
  };
  const char* intStart = p;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p < to && isDigit(*p)) digit(*p++);
  } else {
    return NumberRead::Malformed;
  }
  const char* intEnd = p;
  const char* fracStart = p;
  const char* fracEnd = p;
  if (p < to && *p == '.') {
    fracStart = ++p;
    while (p < to && isDigit(*p)) digit(*p++);
    if (p == fracStart) return NumberRead::Malformed;
    fracEnd = p;
  }
  double exponent = 0;  // its sign and size are all that is needed of it
  if (p < to && (*p == 'e' || *p == 'E')) {
    ++p;
    bool minus = false;
    if (p < to && (*p == '+' || *p == '-')) minus = *p++ == '-';
    const char* digits = p;
    while (p < to && isDigit(*p)) ++p;
    // An exponent of more than 19 digits, leading zeros included, is refused,
    // as the whole-text decoder refuses it.
    if (p == digits || p - digits > 19) return NumberRead::Malformed;
    for (const char* d = digits; d < p; ++d) exponent = exponent * 10 + (*d - '0');
    if (minus) exponent = -exponent;
  }
  if (p != to) return NumberRead::Malformed;
  // Most numbers of a packet are short: an exact integer times or divided by
  // an exact power of ten is rounded once, so it is the nearest double.
  const double tens = exponent - double(fracEnd - fracStart);
  if (significant <= 15 && tens >= -22 && tens <= 22) {
    const double m = double(mantissa);
    value = tens >= 0 ? m * kExactPowers[int(tens)] : m / kExactPowers[int(-tens)];
    if (negative) value = -value;
    return NumberRead::Ok;
  }
  const auto result = std::from_chars(from, to, value);
  if (result.ec == std::errc() && result.ptr == to) return NumberRead::Ok;
  if (result.ec != std::errc::result_out_of_range) return NumberRead::Malformed;
  // Out of range: too large for a double, or so small that it is zero. The
  // place of the first significant digit tells which.
  double lead = 0;
  bool found = false;
  for (const char* d = intStart; d < intEnd && !found; ++d)
    if (*d != '0') {
      lead = double(intEnd - d - 1);
      found = true;
    }
  for (const char* d = fracStart; d < fracEnd && !found; ++d)
    if (*d != '0') {
      lead = -double(d - fracStart + 1);
      found = true;
    }
  if (found && lead + exponent > 0) return NumberRead::TooLarge;
  value = negative ? -0.0 : 0.0;
  return NumberRead::Ok;
}

NumberRead readNumberToken(std::string_view token, double& value) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
    token.remove_suffix(1);
  return readNumber(token, value);
}

}  // namespace wire::json
