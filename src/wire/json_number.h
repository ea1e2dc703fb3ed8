// Reading a JSON number, for every decoder of the wire layer. No Qt here.
#pragma once

#include <string_view>

namespace wire::json {

enum class NumberRead { Ok, Malformed, TooLarge };

// Reads `text`, which must be exactly one JSON number (RFC 8259 grammar), to
// the nearest double, whatever its number of digits. A number too small for a
// double is zero, with its sign; one too large is refused. So is an exponent
// of more than 19 digits, which simdjson refuses too.
//
// The decoders read numbers through this rather than simdjson's on-demand
// get_double(): the libsimdjson of Debian 12 (3.0.1) returns wrong values for
// decimals of more than 19 significant digits (0.0045444444444444444444 reads
// as 0.000855...).
NumberRead readNumber(std::string_view text, double& value);
// The same for a token as simdjson's raw_json_token() gives it: with the white
// space that follows it.
NumberRead readNumberToken(std::string_view token, double& value);

}  // namespace wire::json
