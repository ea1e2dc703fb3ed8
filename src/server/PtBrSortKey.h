// Texts in the order a Brazilian reads them, as bytes that compare in that
// order: ICU's pt-BR collation at its default (tertiary) strength, the same
// rules PostgreSQL's "pt-BR-x-icu" collation applies. Accents and case count
// only between texts otherwise equal, so "Ágil" and "azul" come before "Transportadora".
#pragma once

#include <string>
#include <string_view>

namespace server {

// The sort key of a UTF-8 text, without ICU's closing zero byte. Thread-safe.
std::string ptBrSortKey(std::string_view utf8);

}  // namespace server
