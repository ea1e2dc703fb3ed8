// The DDL texts are written once for both engines, with tokens ({R}, {D}, ...)
// where the engines' words differ.
#pragma once

#include <string>

namespace server {

// `text` with every `token` replaced by `with`.
std::string replaced(std::string text, const std::string& token, const std::string& with);

}  // namespace server
