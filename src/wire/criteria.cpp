/*
 * Turns a Choice into its flag text and reads it back, taking any number of blanks as List.
 */
#include "wire/criteria.h"

namespace wire::criteria {

std::string_view flag(Choice choice) { return choice == Choice::All ? "T" : " "; }

std::optional<Choice> parseFlag(std::string_view text) {
  if (text == "T") return Choice::All;
  if (text.find_first_not_of(' ') == std::string_view::npos) return Choice::List;
  return std::nullopt;
}

}  // namespace wire::criteria
