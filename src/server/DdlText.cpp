/*
 * Expands tokens until none is left, so `with` must never contain `token`.
 */
#include "server/DdlText.h"

namespace server {

std::string replaced(std::string text, const std::string& token, const std::string& with) {
  for (std::size_t p; (p = text.find(token)) != std::string::npos;) text.replace(p, token.size(), with);
  return text;
}

}  // namespace server
