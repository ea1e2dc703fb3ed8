// The criteria list format. Two properties: a text either fails to parse with
// DecodeError or parses to keys that format and parse back to themselves; and
// any keys at all (cut from the input at NUL bytes) survive format then parse.
#include "fuzz_check.h"

#include "wire/keylist.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    const std::vector<std::string> keys = wire::parseKeyList(text);
    const std::string formatted = wire::formatKeyList(keys);
    FUZZ_CHECK(wire::parseKeyList(formatted) == keys);
    FUZZ_CHECK(wire::formatKeyList(wire::parseKeyList(formatted)) == formatted);
  } catch (const wire::DecodeError&) {
  }

  std::vector<std::string> keys;
  if (!text.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t cut = text.find('\0', start);
      keys.emplace_back(text.substr(start, cut == std::string_view::npos ? cut : cut - start));
      if (cut == std::string_view::npos) break;
      start = cut + 1;
    }
  }
  FUZZ_CHECK(wire::parseKeyList(wire::formatKeyList(keys)) == keys);
  return 0;
}
