// The "all" flag of a filter criterion, as the filter dialog sends it beside
// the criterion's list (keylist.h) and the server reads it: "T" takes every
// row and the list is ignored; one blank applies the list.
#pragma once

#include <optional>
#include <string_view>

namespace wire::criteria {

enum class Choice { All, List };

// "T" for all, " " (one blank) for a list.
std::string_view flag(Choice choice);

// "T" is all; blanks only, or no text at all, is a list; anything else is no
// flag (nullopt), which the reader refuses.
std::optional<Choice> parseFlag(std::string_view text);

// What a criterion's list holds once its choice is all: one blank.
inline constexpr std::string_view kListOfAll = " ";

}  // namespace wire::criteria
