// The body of an HTTP answer read off a raw socket: as it came with its
// length, or put together from its chunks. An answer whose chunks stop before
// the last (empty) one was cut, and is not whole.
#pragma once

#include <cstdlib>
#include <string>

namespace testing_server {

struct RawBody {
  bool whole = false;
  std::string text;
};

inline RawBody rawBody(const std::string& bytes) {
  RawBody body;
  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return body;
  const std::string head = bytes.substr(0, end);
  std::size_t at = end + 4;
  if (head.find("\r\nTransfer-Encoding: chunked") == std::string::npos) {
    body.text = bytes.substr(at);
    body.whole = true;
    return body;
  }
  for (;;) {
    const auto line = bytes.find("\r\n", at);
    if (line == std::string::npos) return body;
    const std::size_t size = std::strtoul(bytes.substr(at, line - at).c_str(), nullptr, 16);
    at = line + 2;
    if (size == 0) {
      body.whole = bytes.compare(at, 2, "\r\n") == 0;
      return body;
    }
    if (bytes.size() < at + size + 2) return body;
    body.text.append(bytes, at, size);
    at += size + 2;
  }
}

}  // namespace testing_server
