// The server's read statement as one text for a database's own command-line
// client, the reference the benchmarks measure the server against.
#pragma once

#include "server/Service.h"

#include <cstdint>
#include <string>
#include <variant>

namespace bench {

// `st` with its parameters written as SQL literals in place of each `?`. Only
// for the benchmarks' own fixed values: never for text from a request.
inline std::string inlined(const server::Statement& st) {
  std::string out;
  std::size_t next = 0;
  for (char c : st.sql) {
    if (c != '?') {
      out += c;
      continue;
    }
    const server::SqlValue& v = st.params.at(next++);
    if (auto* s = std::get_if<std::string>(&v)) {
      out += '\'';
      for (char ch : *s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
      out += '\'';
    } else if (auto* d = std::get_if<double>(&v)) {
      out += std::to_string(*d);
    } else if (auto* k = std::get_if<std::int64_t>(&v)) {
      out += std::to_string(*k);
    } else {
      out += "NULL";
    }
  }
  return out;
}

}  // namespace bench
