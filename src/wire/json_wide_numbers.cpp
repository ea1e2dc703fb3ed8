#include "wire/json_wide_numbers.h"

#include "wire/json_number.h"

#include <cfloat>
#include <cstdio>

namespace wire::json {

namespace {

bool numberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Whether simdjson keeps this number token as it is: an integer within 64
// bits (at most 19 digits; 20 may overflow), or a number a double holds.
bool heldAsIs(std::string_view token, double& value) {
  const NumberRead read = readNumber(token, value);
  if (read == NumberRead::Malformed) return true;  // left for the parser to refuse
  if (read == NumberRead::TooLarge) {
    value = token.front() == '-' ? -DBL_MAX : DBL_MAX;
    return false;
  }
  if (token.find_first_of(".eE") != std::string_view::npos) return true;
  const std::size_t digits = token.size() - (token.front() == '-' ? 1 : 0);
  return digits < 20;
}

}  // namespace

std::optional<std::string> narrowWideNumbers(std::string_view json) {
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (c == '"') {
      for (++i; i < json.size() && json[i] != '"'; ++i)
        if (json[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && !(c >= '0' && c <= '9')) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < json.size() && numberChar(json[end])) ++end;
    const std::string_view token = json.substr(i, end - i);
    double value = 0;
    if (!heldAsIs(token, value)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", value);
      out.append(json.substr(copied, i - copied));
      out += text;
      copied = end;
      changed = true;
    }
    i = end;
  }
  if (!changed) return std::nullopt;
  out.append(json.substr(copied));
  return out;
}

}  // namespace wire::json
