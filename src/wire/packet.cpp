#include "wire/packet.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace wire {

// These words are part of the packet format: parseKind must accept the same three.
const char* kindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::String: return "string";
    case FieldKind::Float: return "float";
    case FieldKind::Integer: return "integer";
  }
  return "?";
}

// ---------------------------------------------------------------- JSON text

namespace json {

namespace {

// Eight bytes at a time: whether any byte of a word is below 0x20, a quote or
// a backslash (the bytes a JSON string must escape), and whether any is
// beyond ASCII (the only ones whose UTF-8 needs a check). Exact for "any".
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
// Taking n from a byte below n sets its top bit (0x1f - 0x20 gives 0xff); "& ~w" drops bytes that
// had that bit from the start. A borrow can mark the byte above a real hit but never arises
// without one, so the result tells whether there is a hit, not where. Holds for n up to 0x80.
inline std::uint64_t anyBelow(std::uint64_t w, unsigned n) { return (w - kOnes * n) & ~w & kHigh; }
// XOR makes a byte equal to b zero, the one value below 1.
inline std::uint64_t anyEqual(std::uint64_t w, unsigned char b) { return anyBelow(w ^ (kOnes * b), 1); }
inline bool escaped(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void appendEscape(std::string& out, unsigned char c) {
  static const char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    default: {
      const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(code, sizeof code);
    }
  }
}

// The first byte of `text` at or after `from` that must be escaped (or its
// size), and whether any byte before it is beyond ASCII.
std::size_t scan(std::string_view text, std::size_t from, bool& high) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t seen = 0;
  std::size_t i = from;
  // A word with a hit is left unread, and the byte loop below finds the exact place in it. That
  // loop also takes the last bytes, when fewer than eight remain. memcpy is used because p + i
  // need not be aligned.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (anyBelow(w, 0x20) | anyEqual(w, '"') | anyEqual(w, '\\')) break;
    seen |= w;
  }
  // Single bytes fall into the lowest byte of `seen`, whose top bit kHigh covers too, so one test
  // at the end serves both loops. `high` is set but never cleared, which lets appendQuoted pass
  // the same flag to several scans.
  for (; i < n && !escaped(static_cast<unsigned char>(p[i])); ++i) seen |= static_cast<unsigned char>(p[i]);
  if (seen & kHigh) high = true;
  return i;
}

// Appends `text` quoted and escaped; returns true when some byte of it is
// beyond ASCII. Clean stretches go in with one copy each: most texts are one.
bool appendQuoted(std::string& out, std::string_view text) {
  const std::size_t n = text.size();
  bool high = false;
  std::size_t at = scan(text, 0, high);
  out.reserve(out.size() + n + 2);
  out.push_back('"');
  out.append(text.data(), at);
  while (at < n) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c & 0x80) high = true;
    appendEscape(out, c);
    // The scan resumes after the escaped byte. With two such bytes side by side, next is at + 1
    // and the copy below is empty.
    const std::size_t next = scan(text, at + 1, high);
    out.append(text.data() + at + 1, next - at - 1);
    at = next;
  }
  out.push_back('"');
  return high;
}

// UTF-8 as JSON allows it: no overlong forms, no surrogates, nothing past
// U+10FFFF. Short texts (names, codes) are checked here, byte by byte from
// their first byte beyond ASCII; long ones by simdjson's vector check.
bool validUtf8(std::string_view text) {
  if (text.size() > 64) return simdjson::validate_utf8(text.data(), text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t extra;
    unsigned char low = 0x80, high = 0xbf;  // the range of the byte after the first
    // 0xc0 and 0xc1 could start only overlong forms, and bytes above 0xf4 only code points past
    // the limit. They end in the last branch, as does a continuation byte with no first byte.
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      // e0 9f bf would be overlong, since U+07FF fits in two bytes; ed a0 80 would be the
      // surrogate U+D800.
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      // f0 8f bf bf would be overlong for U+FFFF; f4 90 80 80 would be U+110000.
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // Makes p[1] to p[extra] readable: a three-byte form with two bytes left has 2 <= 2 and is
    // refused.
    if (static_cast<std::size_t>(end - p) <= extra) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t k = 2; k <= extra; ++k)
      if ((p[k] & 0xc0) != 0x80) return false;
    p += extra + 1;
  }
  return true;
}

}  // namespace

// Drops the flag from appendQuoted: bytes beyond ASCII are copied unchecked, so valid UTF-8 is up
// to the caller.
void appendEscaped(std::string& out, std::string_view text) { appendQuoted(out, text); }

void appendCheckedString(std::string& out, std::string_view text) {
  // ASCII is valid UTF-8: only a text with other bytes is checked.
  const std::size_t mark = out.size();
  // The check comes after the writing because appendQuoted learns on its way whether one is
  // needed. A refused text is cut off again, so the caller finds `out` as it was.
  if (appendQuoted(out, text) && !validUtf8(text)) {
    out.resize(mark);
    throw std::invalid_argument("texto que não é UTF-8 válido");
  }
}

// JSON has no form for NaN or infinity, so they become null. to_chars without a format gives the
// shortest text that reads back as the same double; it fits the buffer, so the error code is not
// looked at.
void appendNumberOrNull(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The longest value, -9223372036854775808, takes 20 characters.
void appendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace json

// ---------------------------------------------------------------- writer

namespace {
std::string columnName(const std::vector<FieldDesc>& fields, std::size_t column) {
  return column < fields.size() ? fields[column].name : std::string("?");
}
}  // namespace

// Writes the whole header and opens "rows" at once, so `out` must outlive the writer.
PacketWriter::PacketWriter(std::string& out, std::vector<FieldDesc> fields)
    : out_(out), fields_(std::move(fields)) {
  out_ += "{\"fields\":[";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldDesc& f = fields_[i];
    if (f.name.empty()) throw std::invalid_argument("campo sem nome no pacote");
    if (i) out_.push_back(',');
    out_ += "{\"name\":";
    json::appendCheckedString(out_, f.name);
    out_ += ",\"kind\":\"";
    out_ += kindName(f.kind);
    out_ += "\",\"size\":";
    json::appendInteger(out_, f.size);
    out_ += ",\"key\":";
    out_ += f.key ? "true" : "false";
    out_.push_back('}');
  }
  out_ += "],\"rows\":[";
}

void PacketWriter::beginRow() {
  if (finished_) throw std::logic_error("PacketWriter: packet already finished");
  // rows_ grows in endRow, so it counts the rows completed before this one.
  if (rows_) out_.push_back(',');
  out_.push_back('[');
  column_ = 0;
}

void PacketWriter::null() {
  if (column_ >= fields_.size()) throw std::logic_error("PacketWriter: more values than fields");
  // column_ before the increment is also the comma test: 0 means the first value of the row. A
  // null is accepted for any kind of field.
  if (column_++) out_.push_back(',');
  out_ += "null";
}

void PacketWriter::string(std::string_view text) {
  if (column_ >= fields_.size()) throw std::logic_error("PacketWriter: more values than fields");
  if (fields_[column_].kind != FieldKind::String)
    throw std::logic_error("PacketWriter: text for numeric field " + columnName(fields_, column_));
  // Taken before the comma, while column_ moves only after the text is in. After a refusal both
  // are as before, and the caller can write another value, such as null, for the same field.
  const std::size_t mark = out_.size();
  if (column_) out_.push_back(',');
  try {
    json::appendCheckedString(out_, text);
  } catch (...) {
    out_.resize(mark);  // the row stays writable after a refused text
    throw;
  }
  ++column_;
}

void PacketWriter::number(double value) {
  if (column_ >= fields_.size()) throw std::logic_error("PacketWriter: more values than fields");
  if (fields_[column_].kind == FieldKind::String)
    throw std::logic_error("PacketWriter: number for text field " + columnName(fields_, column_));
  // NaN and infinity pass, since they are written as null. 2.5 is refused because trunc gives 2;
  // 2.0 passes and is written as 2.
  if (fields_[column_].kind == FieldKind::Integer && std::isfinite(value) && std::trunc(value) != value)
    throw std::logic_error("PacketWriter: fraction for integer field " + columnName(fields_, column_));
  if (column_++) out_.push_back(',');
  json::appendNumberOrNull(out_, value);
}

// Accepted for float fields too. All digits are written, while the decoder below reads numbers as
// doubles, which hold every integer only up to 2^53.
void PacketWriter::integer(std::int64_t value) {
  if (column_ >= fields_.size()) throw std::logic_error("PacketWriter: more values than fields");
  if (fields_[column_].kind == FieldKind::String)
    throw std::logic_error("PacketWriter: number for text field " + columnName(fields_, column_));
  if (column_++) out_.push_back(',');
  json::appendInteger(out_, value);
}

void PacketWriter::endRow() {
  // The value methods already refuse a value too many, so this test leaves exactly one value per
  // field.
  if (column_ != fields_.size()) throw std::logic_error("PacketWriter: row with fewer values than fields");
  out_.push_back(']');
  ++rows_;
  column_ = 0;
}

void PacketWriter::finish() {
  // A second call adds nothing; once finished, beginRow throws.
  if (finished_) return;
  out_ += "]}";
  finished_ = true;
}

std::string encodePacket(const Packet& packet) {
  std::string out;
  PacketWriter writer(out, packet.fields);
  for (std::size_t r = 0; r < packet.rows.size(); ++r) {
    const auto& row = packet.rows[r];
    // Checked before the row is opened, so the message can give the row and both counts.
    if (row.size() != packet.fields.size())
      throw std::invalid_argument("encodePacket: row " + std::to_string(r + 1) + " has " +
                                  std::to_string(row.size()) + " values for " +
                                  std::to_string(packet.fields.size()) + " fields");
    writer.beginRow();
    for (std::size_t c = 0; c < row.size(); ++c) {
      const Value& v = row[c];
      // A Packet holds its numbers as doubles, so integer fields go through number() too, which
      // refuses a fraction.
      if (std::holds_alternative<std::monostate>(v))
        writer.null();
      else if (const auto* s = std::get_if<std::string>(&v))
        writer.string(*s);
      else
        writer.number(std::get<double>(v));
    }
    writer.endRow();
  }
  writer.finish();
  return out;
}

}  // namespace wire
