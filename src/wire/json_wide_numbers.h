// JSON numbers the parser of the wire layer cannot hold as they are written.
// No Qt here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wire::json {

// simdjson refuses a whole document over an integer of more than 64 bits
// (123456789012345678901234567890) or a number beyond a double (1e400), though
// both are JSON numbers. This writes every such number of `json` (outside its
// strings) as the nearest double, or as the largest double with its sign for
// one beyond it: still out of every range a parameter has, and told as such.
// Returns nothing when `json` has no such number.
std::optional<std::string> narrowWideNumbers(std::string_view json);

}  // namespace wire::json
