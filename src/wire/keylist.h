// Lists of picked keys as they travel in the criteria fields and to the server.
//
//   '001','a,b','it''s'
//
// Every item stands in single quotes; items are separated by commas; a quote
// inside an item is doubled. Blanks around items and commas are ignored, and a
// text that is empty or holds blanks only is the empty list. Any key, with
// commas, quotes or blanks of its own, survives a format/parse round trip.
#pragma once

#include "packet.h"  // DecodeError

#include <string>
#include <string_view>
#include <vector>

namespace wire {

// Throws DecodeError naming the (1-based) character position where the text
// stops making sense.
std::vector<std::string> parseKeyList(std::string_view text);

std::string formatKeyList(const std::vector<std::string>& keys);

}  // namespace wire
