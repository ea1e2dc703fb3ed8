/*
 * Decodes a JSON packet into one column of values per field, from text that may arrive in pieces
 * cut at arbitrary bytes. The parser is a state machine: each call takes one window, consumes
 * whole tokens and returns how many bytes it took. The caller must present the rest again at the
 * start of the next window, with more bytes behind it. An unfinished token leaves its kind in
 * pending_ and its progress in scanned_, so it is resumed rather than scanned afresh. Field
 * descriptors must come before the rows, since they fix the kinds of the columns. PacketStream
 * keeps the unconsumed bytes between calls, while decodePacketColumns passes the whole text as a
 * single window.
 */
#include "wire/packet_stream.h"

#include "wire/json_number.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace wire {

// ---------------------------------------------------------------- scanning

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Sets the high bit of each zero byte. The lowest mark is exact, but a borrow can also mark a 0x01
// just above a zero: for the bytes 00 01, low first, the subtraction gives FF FF and both are
// marked. Callers may therefore rely on the first mark alone.
std::uint64_t zeroBytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Marks the bytes of `w` that end a plain stretch of string: a quote, a
// backslash or a control character. Marks above the first true one may be
// false (borrows), never below it.
std::uint64_t stringSpecials(std::uint64_t w) {
  // The XOR turns the sought byte into zero. In the last term a byte below 0x20 borrows and gets
  // its high bit set, while `& ~w` drops bytes beyond ASCII, whose high bit was set already.
  return zeroBytes(w ^ (kOnes * '"')) | zeroBytes(w ^ (kOnes * '\\')) | ((w - kOnes * 0x20) & ~w & kHighs);
}

// Tells only which bytes belong to a number's run, not whether they are in a legal order: "1-2" is
// taken as one run and judged afterwards as a whole.
bool numberChar(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}
// Wider than the letters of true, false and null, so that "nullx" is read as one word and refused,
// instead of as null followed by a stray x.
bool wordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `p` (there are at least four bytes), or -1.
long hex4(const char* p) {
  // Four digits give at most 0xFFFF, so -1 cannot be mistaken for a value.
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hexValue(p[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Writes one to four bytes without a bounds check, so the caller provides the room. Surrogate
// halves must have been combined or refused before this point.
char* putUtf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    *out++ = char(cp);
  } else if (cp < 0x800) {
    *out++ = char(0xC0 | (cp >> 6));
    *out++ = char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = char(0xE0 | (cp >> 12));
    *out++ = char(0x80 | ((cp >> 6) & 0x3F));
    *out++ = char(0x80 | (cp & 0x3F));
  } else {
    *out++ = char(0xF0 | (cp >> 18));
    *out++ = char(0x80 | ((cp >> 12) & 0x3F));
    *out++ = char(0x80 | ((cp >> 6) & 0x3F));
    *out++ = char(0x80 | (cp & 0x3F));
  }
  return out;
}

// A name from the input, for a message: cut short, and never mid-character.
std::string shown(const std::string& text) {
  if (text.size() <= 60) return text;
  // text[n] is the first byte to be cut off. If a two-byte character sits at 59 and 60, text[60]
  // is a continuation byte, n drops to 59, and the character is left out whole.
  std::size_t n = 60;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n) + "...";
}

// The end of the window's last complete character.
std::size_t completeCharacters(const char* data, std::size_t size) {
  // Walks back over the trailing continuation bytes to their lead byte and compares the length it
  // announces with what is there. For a window ending in E2 82, the lead announces 3 bytes and 2
  // are present, so the end is placed before E2. Malformed endings, such as continuation bytes
  // only, give the full size and are left for the validator to refuse.
  std::size_t k = size;
  int continuations = 0;
  while (k > 0 && continuations < 4 && (static_cast<unsigned char>(data[k - 1]) & 0xC0) == 0x80) {
    --k;
    ++continuations;
  }
  if (k == 0) return size;
  const unsigned char lead = static_cast<unsigned char>(data[k - 1]);
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return continuations + 1 < length ? k - 1 : size;
}

// Rows after which the text pools are sized for the whole packet.
constexpr std::size_t kRowsBeforeSizing = 1024;
// No block is sized past this from an announced length.
constexpr std::uint64_t kLargestExpected = std::uint64_t(4) << 30;

}  // namespace

// ---------------------------------------------------------------- PacketParser

void PacketParser::fail(const std::string& what) const {
  // Reads the position from state_, the counters and pending_, so callers must leave these
  // describing the failing spot until the throw. That is why several of them set pending_ just
  // before a check that may fail.
  std::string text = "pacote de dados inválido: " + what + " " + place();
  if (pending_ == Token::Text) text += ", num texto";
  throw DecodeError(text);
}

void PacketParser::failJson(const char* expected) const { fail(std::string("JSON inválido: esperava ") + expected); }

// `p` is at the opening quote. On true, `close` is at the closing one and escapes_ and high_
// describe the text between. On false the window ended first, and the next call must get the same
// opening quote at its `p`: scanned_ counts from there, and both flags carry over.
bool PacketParser::scanString(const char* p, const char* end, const char*& close) {
  const char* q;
  if (pending_ == Token::Text) {
    q = p + scanned_;
  } else {
    q = p + 1;
    escapes_ = high_ = false;
  }
  std::uint64_t seen = 0;  // OR of the plain bytes passed, for their high bits
  for (;;) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while none ends the plain stretch.
    {
      const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
      int highs = 0;
      while (end - q >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // A byte equals its unsigned minimum with 0x1F exactly when it is a control character. A
        // signed comparison would also catch the bytes from 0x80 up.
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                           _mm_cmpeq_epi8(_mm_min_epu8(x, control), x));
        const unsigned mask = unsigned(_mm_movemask_epi8(stops));
        const unsigned high = unsigned(_mm_movemask_epi8(x));
        if (mask) {
          const unsigned skip = unsigned(std::countr_zero(mask));
          // Counts only bytes before the stop: with skip = 3 the mask is 0b111. What lies beyond
          // may be outside this text and must not make it look non-ASCII.
          highs |= int(high & ((1u << skip) - 1));
          q += skip;
          break;
        }
        highs |= int(high);
        q += 16;
      }
      // Only the high bits of `seen` are ever tested, so one flag for the whole stretch is enough.
      if (highs) seen |= kHighs;
    }
#endif
    while (end - q >= 8) {
      std::uint64_t w;
      std::memcpy(&w, q, 8);
      const std::uint64_t specials = stringSpecials(w);
      if (specials) {
        // On a little-endian machine the lowest mark is the first special byte in memory, and the
        // lowest mark is the exact one. On other machines the byte steps below find it, starting
        // from the beginning of this word.
        if constexpr (std::endian::native == std::endian::little) {
          const unsigned skip = unsigned(std::countr_zero(specials)) / 8;
          // Keeps the `skip` bytes before the stop: for skip = 3 the shift is 40, leaving the low
          // 24 bits. Zero is handled apart because shifting a 64-bit value by 64 is undefined.
          seen |= w & (skip ? ~std::uint64_t(0) >> (64 - 8 * skip) : 0);
          q += skip;
        }
        break;
      }
      seen |= w;
      q += 8;
    }
    if (q == end) break;
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c == '"') {
      high_ = high_ || (seen & kHighs);
      pending_ = Token::None;
      close = q;
      return true;
    }
    if (c == '\\') {
      // A backslash that is the window's last byte stays unscanned, so the next window sees it
      // together with the byte it escapes. Otherwise an escaped quote split across windows would
      // be taken for the end of the text.
      if (end - q < 2) break;
      escapes_ = true;
      q += 2;
      continue;
    }
    if (c < 0x20) {
      pending_ = Token::Text;
      fail("caractere de controle");
    }
    seen |= c;
    ++q;
  }
  // Saves what the next window needs: the flags so far and the distance from the opening quote. A
  // distance stays valid when the caller moves its buffer, which a pointer would not.
  high_ = high_ || (seen & kHighs);
  pending_ = Token::Text;
  scanned_ = static_cast<std::size_t>(q - p);
  return false;
}

void PacketParser::checkUtf8(const char* from, const char* to) const {
  if (!simdjson::validate_utf8(from, static_cast<std::size_t>(to - from))) fail("texto que não é UTF-8 válido");
}

char* PacketParser::unescapeInto(const char* from, const char* to, char* out) const {
  const char* s = from;
  while (s < to) {
    const char* slash = static_cast<const char*>(std::memchr(s, '\\', static_cast<std::size_t>(to - s)));
    const char* stop = slash ? slash : to;
    std::memcpy(out, s, static_cast<std::size_t>(stop - s));
    out += stop - s;
    if (!slash) break;
    s = slash + 1;  // the scan saw a byte after every backslash
    const char c = *s++;
    switch (c) {
      case '"': *out++ = '"'; break;
      case '\\': *out++ = '\\'; break;
      case '/': *out++ = '/'; break;
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'u': {
        // The scan guarantees just one byte after the backslash, so the four digits may be cut
        // short by the end of the text.
        const long cp = to - s >= 4 ? hex4(s) : -1;
        if (cp < 0) fail("sequência \\u inválida");
        s += 4;
        std::uint32_t code = std::uint32_t(cp);
        if (code >= 0xD800 && code < 0xDC00) {
          // A high surrogate stands only with the low one right after it.
          const long low = to - s >= 6 && s[0] == '\\' && s[1] == 'u' ? hex4(s + 2) : -1;
          if (low < 0xDC00 || low > 0xDFFF) fail("sequência \\u com meio caractere (surrogate) sozinho");
          code = 0x10000 + ((code - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
          s += 6;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          fail("sequência \\u com meio caractere (surrogate) sozinho");
        }
        out = putUtf8(out, code);
        break;
      }
      default: fail("sequência de escape inválida");
    }
  }
  return out;
}

// Sized first to the raw length, which unescaping cannot exceed, then cut to the bytes written.
void PacketParser::unescape(const char* from, const char* to, std::string& out) const {
  out.resize(static_cast<std::size_t>(to - from));
  out.resize(static_cast<std::size_t>(unescapeInto(from, to, out.data()) - out.data()));
}

// Validates the window in one go, so that single texts need no check of their own. It must run
// before any token is read, because it also sets window_ and windowOffset_, from which positions
// in the whole input are computed.
void PacketParser::checkWindowUtf8(const char* data, std::size_t size) {
  window_ = data;
  windowOffset_ = offset_;
  if (slowUtf8_) return;
  // validated_ counts from the start of the input, and a token presented again was partly checked
  // before. With offset_ 1000 and validated_ 1300, the check starts 300 bytes into the window.
  const std::size_t from = validated_ > offset_ ? std::size_t(validated_ - offset_) : 0;
  // A character split by the window's end is left for the next window; validating it now would
  // refuse correct input.
  const std::size_t to = completeCharacters(data, size);
  if (to <= from) return;
  if (simdjson::validate_utf8(data + from, to - from))
    validated_ = offset_ + to;
  else
    slowUtf8_ = true;  // the texts say where; what lies outside them is no JSON anyway
}

// Used for object keys and for the descriptor's textual values. On false, `p` is still at the
// opening quote and `out` is untouched.
bool PacketParser::readKey(const char*& p, const char* end, std::string& out) {
  const char* close;
  if (!scanString(p, end, close)) return false;
  pending_ = Token::Text;  // a failure below is inside the text
  if (high_ && !validated(close)) checkUtf8(p + 1, close);
  if (escapes_)
    unescape(p + 1, close, out);
  else
    out.assign(p + 1, close);
  pending_ = Token::None;
  p = close + 1;
  return true;
}

// Appends one text to the column's pool and its end position to `ends`; a text starts where the
// previous one ended. The texts "ab", null and "cde" give the ends 2, 2 and 5. Nothing is stored
// until the closing quote has been seen.
bool PacketParser::readText(const char*& p, const char* end, Column& column) {
  const char* close;
  if (!scanString(p, end, close)) return false;
  pending_ = Token::Text;
  const char* from = p + 1;
  if (high_ && !validated(close)) checkUtf8(from, close);
  const std::size_t raw = static_cast<std::size_t>(close - from);
  // Room is asked for the raw length, the upper bound, since the unescaped length is known only
  // after writing. Only the bytes actually written are then added.
  char* out = column.pool.room(raw);
  std::size_t length = raw;
  if (escapes_)
    length = static_cast<std::size_t>(unescapeInto(from, close, out) - out);
  else if (raw)
    std::memcpy(out, from, raw);
  // The ends are 32-bit, so the total is tested in 64 bits before the text is counted in.
  if (std::uint64_t(column.pool.size()) + length > std::numeric_limits<std::uint32_t>::max())
    fail("dados grandes demais: o campo passa de 4 GiB");
  column.pool.added(length);
  column.ends.push_back(static_cast<std::uint32_t>(column.pool.size()));
  pending_ = Token::None;
  p = close + 1;
  return true;
}

// A run that touches the window's end counts as unfinished, because the next window may continue
// it: "12" could become "123". The caller then sets pending_ to its own kind, which makes the next
// call start from scanned_.
bool PacketParser::scanRun(const char* p, const char* end, const char*& stop, bool (*inRun)(unsigned char)) {
  const char* q = p + (pending_ != Token::None ? scanned_ : 0);
  while (q < end && inRun(static_cast<unsigned char>(*q))) ++q;
  if (q == end) {
    scanned_ = static_cast<std::size_t>(q - p);
    return false;
  }
  stop = q;
  return true;
}

bool PacketParser::readNumber(const char*& p, const char* end, double& value) {
  // Most numbers of a packet are short decimals without an exponent: those are
  // read here, in one pass; any other goes to json::readNumber.
  if (pending_ != Token::Number) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The caller has already looked at *p, so there is at least one byte here. Until a number is
    // accepted only `q` moves, and the general path can start again from `p`.
    const char* q = p;
    const bool negative = *q == '-';
    if (negative) ++q;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool wellFormed = q < end && *q >= '0' && *q <= '9';
    if (wellFormed && *q == '0') {
      ++q;
    } else {
      // The bound lets a sixteenth digit in on purpose: `digits` then becomes 16 and the test
      // below sends the number to the general reader. A leading zero is not counted, and "01" also
      // goes there, since a number character follows the zero.
      while (q < end && *q >= '0' && *q <= '9' && digits <= 15) {
        mantissa = mantissa * 10 + std::uint64_t(*q++ - '0');
        ++digits;
      }
    }
    if (wellFormed && q < end && *q == '.') {
      const char* f = ++q;
      while (q < end && *q >= '0' && *q <= '9' && digits <= 15) {
        mantissa = mantissa * 10 + std::uint64_t(*q++ - '0');
        ++digits;
      }
      fraction = int(q - f);
      wellFormed = fraction > 0;
    }
    // The number must be followed by a byte that cannot belong to it. At the window's end it may
    // go on, and an exponent needs the general reader.
    if (wellFormed && digits <= 15 && q < end && !numberChar(static_cast<unsigned char>(*q))) {
      // Up to 15 digits fit a double exactly, and so do these powers of ten, so the single
      // division gives the correctly rounded value. For 12.50 the mantissa is 1250 and fraction is
      // 2, giving 1250 / 100 = 12.5.
      value = fraction ? double(mantissa) / kTens[fraction] : double(mantissa);
      // Negating the double, not the integer, keeps the sign of -0.
      if (negative) value = -value;
      p = q;
      return true;
    }
  }
  const char* stop;
  if (!scanRun(p, end, stop, numberChar)) {
    pending_ = Token::Number;
    return false;
  }
  pending_ = Token::Number;  // a failure below is inside the number
  switch (json::readNumber(std::string_view(p, static_cast<std::size_t>(stop - p)), value)) {
    case json::NumberRead::Ok: break;
    case json::NumberRead::TooLarge: fail("número grande demais");
    case json::NumberRead::Malformed: fail("número inválido \"" + shown(std::string(p, stop)) + "\"");
  }
  pending_ = Token::None;
  p = stop;
  return true;
}

// `word` points into the window, so it must be used before parse returns.
bool PacketParser::readWord(const char*& p, const char* end, std::string_view& word) {
  const char* stop;
  if (!scanRun(p, end, stop, wordChar)) {
    pending_ = Token::Word;
    return false;
  }
  pending_ = Token::None;
  word = std::string_view(p, static_cast<std::size_t>(stop - p));
  p = stop;
  return true;
}

// haveFields_ and haveRows_ are set when the lists close, so each member is accepted once and
// "rows" only after a complete "fields". That order is required because the columns are built from
// the descriptors.
void PacketParser::memberKey(const std::string& key) {
  if (key == "fields" && !haveFields_ && !haveRows_)
    member_ = Member::Fields;
  else if (key == "rows" && haveFields_ && !haveRows_)
    member_ = Member::Rows;
  else if (key == "rows" && !haveFields_)
    fail("\"rows\" antes de \"fields\"");
  else
    fail("chave inesperada ou repetida \"" + shown(key) + "\"");
}

// Keys may come in any order, but each at most once. An unknown key leaves `seen` null and is
// refused with the same message as a repeated one.
void PacketParser::descKey(const std::string& key) {
  bool* seen = nullptr;
  if (key == "name") {
    descMember_ = DescMember::Name;
    seen = &descName_;
  } else if (key == "kind") {
    descMember_ = DescMember::Kind;
    seen = &descKind_;
  } else if (key == "size") {
    descMember_ = DescMember::Size;
    seen = &descSize_;
  } else if (key == "key") {
    descMember_ = DescMember::Key;
    seen = &descKey_;
  }
  if (!seen || *seen) fail("chave inesperada ou repetida \"" + shown(key) + "\"");
  *seen = true;
}

// "size" and "key" may be missing and keep the defaults of FieldDesc. The state changes last, so
// that a failure here is still reported as inside this descriptor.
void PacketParser::endDescriptor() {
  if (!descName_ || desc_.name.empty()) fail("falta o nome");
  if (!descKind_) fail("falta o tipo");
  // The name goes into the set before desc_ is moved from, which would leave it unusable.
  if (!names_.insert(desc_.name).second) fail("campo repetido \"" + shown(desc_.name) + "\"");
  packet_.fields.push_back(std::move(desc_));
  state_ = State::FieldsAfter;
}

void PacketParser::startRows() {
  width_ = packet_.fields.size();
  packet_.columns.clear();
  packet_.columns.resize(width_);
  for (std::size_t i = 0; i < width_; ++i) packet_.columns[i].kind = packet_.fields[i].kind;
  names_.clear();
}

void PacketParser::beginRow() {
  if (row_ == std::size_t(std::numeric_limits<int>::max())) fail("linhas demais");
  // One null bit per row, 64 to a word. row_ is still the zero-based index here, so the first row
  // and the 65th each open a new word in every column, and rowValue can use nulls.back().
  if ((row_ & 63) == 0)
    for (Column& c : packet_.columns) c.nulls.push_back(0);
  ++row_;
  column_ = 0;
  state_ = State::RowFirst;
}

// column_ counts the values completed in this row. packet_.rows is updated here and not in
// beginRow, so it counts finished rows only.
void PacketParser::endRow() {
  if (column_ != width_)
    fail("valores de menos (" + std::to_string(column_) + " para " + std::to_string(width_) + " campos)");
  packet_.rows = row_;
  state_ = State::RowsAfter;
}

// Estimates the remaining rows from the bytes used so far, with 5% to spare. If 1024 rows took
// 102400 bytes and 1000000 bytes of rows are expected, that is 100 bytes a row and (10000 - 1024)
// * 1.05, about 9425 more rows. It runs once, even when no usable length was announced.
void PacketParser::hintSizes(std::uint64_t at) {
  hinted_ = true;
  if (!expected_ || at <= rowsAt_ || expected_ <= at) return;
  const double perRow = double(at - rowsAt_) / double(row_);
  const double moreRows = (double(expected_ - rowsAt_) / perRow - double(row_)) * 1.05;
  if (moreRows <= 0) return;
  for (Column& c : packet_.columns)
    if (c.text()) {
      // Scales the column's own average: 10240 bytes in 1024 rows is 10 a row, so 9425 more rows
      // ask for about 94250 bytes plus the fixed margin.
      const double bytes = double(c.pool.size()) / double(row_) * moreRows + 4096;
      c.pool.expect(static_cast<std::size_t>(std::min(bytes, double(kLargestExpected))));
    }
}

// The grammar in three phases, each a loop over its own states: the
// packet's object (envelope), the field descriptors, the rows. Each phase
// takes tokens while the parser stays in it, and returns false when the input
// ends first (at a token's start or inside one).
std::size_t PacketParser::parse(const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  checkWindowUtf8(data, size);
  bool more = true;
  while (more && state_ != State::Done) {
    // These comparisons depend on the order of the State enumerators: envelope states first, then
    // descriptors from FieldsOpen, then rows from RowsOpen, then Done. A new state must be placed
    // inside its phase's range.
    if (state_ < State::FieldsOpen)
      more = parseEnvelope(p, end);
    else if (state_ < State::RowsOpen)
      more = parseDescriptors(p, end);
    else
      more = parseRows(p, end);
  }
  const std::size_t n = static_cast<std::size_t>(p - data);
  // Moves the absolute position past what was consumed. The unconsumed rest is where the next
  // window must begin.
  offset_ += n;
  return n;
}

// Spaces are consumed even when this returns false, so they need not be presented again.
bool PacketParser::skipSpace(const char*& p, const char* end) {
  while (p < end && detail::isSpace(static_cast<unsigned char>(*p))) ++p;
  return p < end;
}

bool PacketParser::parseEnvelope(const char*& p, const char* end) {
  while (state_ < State::FieldsOpen) {
    if (!skipSpace(p, end)) return false;
    const char c = *p;
    switch (state_) {
      case State::Open:
        if (c != '{') fail("o pacote deve ser um objeto");
        ++p;
        state_ = State::FirstKey;
        break;
      case State::FirstKey:
        // Handled only before the first key: after a comma the state is Key, where '}' is refused
        // as a trailing comma.
        if (c == '}') fail("falta \"fields\"");
        [[fallthrough]];
      case State::Key:
        if (c != '"') failJson("um nome entre aspas");
        // The state is unchanged on false, so the next window comes back to this case and resumes
        // the key.
        if (!readKey(p, end, scratch_)) return false;
        memberKey(scratch_);
        state_ = State::Colon;
        break;
      case State::Colon:
        if (c != ':') failJson("':'");
        ++p;
        // Either target lies outside this loop's range, which hands control back to parse to
        // choose the next phase.
        state_ = member_ == Member::Fields ? State::FieldsOpen : State::RowsOpen;
        break;
      case State::AfterMember:
        if (c == ',') {
          ++p;
          state_ = State::Key;
          break;
        }
        if (c != '}') failJson("',' ou '}'");
        if (!haveFields_) fail("falta \"fields\"");
        if (!haveRows_) fail("falta \"rows\"");
        ++p;
        state_ = State::Done;
        break;
      default: break;
    }
  }
  return true;
}

bool PacketParser::parseDescriptors(const char*& p, const char* end) {
  while (state_ >= State::FieldsOpen && state_ < State::RowsOpen) {
    if (!skipSpace(p, end)) return false;
    const char c = *p;
    switch (state_) {
      case State::FieldsOpen:
        if (c != '[') fail("\"fields\" deve ser uma lista");
        ++p;
        state_ = State::FieldsFirst;
        break;
      case State::FieldsFirst:
        // An empty list is accepted and gives a packet without columns, whose rows can only be [].
        if (c == ']') {
          ++p;
          haveFields_ = true;
          state_ = State::AfterMember;
          break;
        }
        [[fallthrough]];
      case State::FieldsNext:
        // The previous descriptor was moved into the packet, so both the value and its flags start
        // afresh.
        desc_ = FieldDesc{};
        descName_ = descKind_ = descSize_ = descKey_ = false;
        if (c != '{') fail("o descritor do campo " + std::to_string(packet_.fields.size() + 1) + " deve ser um objeto");
        ++p;
        state_ = State::DescFirstKey;
        break;
      case State::FieldsAfter:
        if (c == ',') {
          ++p;
          state_ = State::FieldsNext;
          break;
        }
        if (c != ']') failJson("',' ou ']'");
        ++p;
        haveFields_ = true;
        state_ = State::AfterMember;
        break;
      case State::DescFirstKey:
        if (c == '}') {
          ++p;
          endDescriptor();
          break;
        }
        [[fallthrough]];
      case State::DescKey:
        if (c != '"') failJson("um nome entre aspas");
        if (!readKey(p, end, scratch_)) return false;
        descKey(scratch_);
        state_ = State::DescColon;
        break;
      case State::DescColon:
        if (c != ':') failJson("':'");
        ++p;
        state_ = State::DescValue;
        break;
      case State::DescValue:
        if (!descValue(p, end)) return false;
        state_ = State::DescAfter;
        break;
      case State::DescAfter:
        if (c == ',') {
          ++p;
          state_ = State::DescKey;
          break;
        }
        if (c != '}') failJson("',' ou '}'");
        ++p;
        endDescriptor();
        break;
      default: break;
    }
  }
  return true;
}

bool PacketParser::descValue(const char*& p, const char* end) {
  const char c = *p;
  switch (descMember_) {
    case DescMember::Name:
      if (c != '"') fail("\"name\" deve ser texto");
      return readKey(p, end, desc_.name);
    case DescMember::Kind:
      if (c != '"') fail("\"kind\" deve ser texto");
      if (!readKey(p, end, scratch_)) return false;
      if (scratch_ == "string")
        desc_.kind = FieldKind::String;
      else if (scratch_ == "float")
        desc_.kind = FieldKind::Float;
      else if (scratch_ == "integer")
        desc_.kind = FieldKind::Integer;
      else
        fail("tipo desconhecido \"" + shown(scratch_) + "\"");
      return true;
    // The sign is taken off first, then the digits must fill the whole run. "1.5" stops at the
    // point and "007" has a leading zero, so both are refused as not integers; "-0" gives 0, and
    // "-5" is out of range.
    case DescMember::Size: {
      if (c != '-' && (c < '0' || c > '9')) fail("\"size\" deve ser inteiro");
      const char* from = p;
      const char* to;
      if (!scanRun(p, end, to, numberChar)) {
        pending_ = Token::Number;
        return false;
      }
      pending_ = Token::None;
      const bool negative = *from == '-';
      const char* digits = from + (negative ? 1 : 0);
      std::int64_t size = 0;
      const auto r = std::from_chars(digits, to, size);
      const bool wellFormed =
          digits < to && r.ptr == to && r.ec == std::errc() && (*digits != '0' || to - digits == 1);
      if (!wellFormed) fail("\"size\" deve ser inteiro");
      if (negative && size != 0) fail("tamanho fora do intervalo");
      if (size > 0x7fffffff) fail("tamanho fora do intervalo");
      desc_.size = static_cast<int>(size);
      p = to;
      return true;
    }
    case DescMember::Key: {
      std::string_view word;
      if (!wordChar(static_cast<unsigned char>(c))) fail("\"key\" deve ser lógico");
      if (!readWord(p, end, word)) return false;
      if (word == "true")
        desc_.key = true;
      else if (word == "false")
        desc_.key = false;
      else
        fail("\"key\" deve ser lógico");
      return true;
    }
  }
  return true;
}

// The hot loop: every value of every row passes here.
bool PacketParser::parseRows(const char*& p, const char* end) {
  while (state_ >= State::RowsOpen && state_ < State::Done) {
    if (!skipSpace(p, end)) return false;
    const char c = *p;
    switch (state_) {
      case State::RowsOpen:
        if (c != '[') fail("\"rows\" deve ser uma lista");
        startRows();
        // Position of the '[' in the whole input, taken before `p` moves on: hintSizes measures
        // the bytes per row from here.
        rowsAt_ = windowOffset_ + static_cast<std::uint64_t>(p - window_);
        ++p;
        state_ = State::RowsFirst;
        break;
      case State::RowsFirst:
        if (c == ']') {
          ++p;
          haveRows_ = true;
          state_ = State::AfterMember;
          break;
        }
        [[fallthrough]];
      case State::RowsNext:
        if (c != '[') fail("a linha " + std::to_string(row_ + 1) + " deve ser uma lista");
        ++p;
        beginRow();
        break;
      case State::RowsAfter:
        if (c == ',') {
          ++p;
          state_ = State::RowsNext;
          // Measured just after a comma, when all rows counted in row_ are complete, so the
          // average is not skewed by a partial row.
          if (!hinted_ && row_ >= kRowsBeforeSizing) hintSizes(windowOffset_ + static_cast<std::uint64_t>(p - window_));
          break;
        }
        if (c != ']') failJson("',' ou ']'");
        ++p;
        haveRows_ = true;
        state_ = State::AfterMember;
        break;
      case State::RowFirst:
        // Only a row's first position may close it at once. After a comma the state is RowValue,
        // where ']' is not a value, so [1,] is refused.
        if (c == ']') {
          ++p;
          endRow();
          break;
        }
        [[fallthrough]];
      case State::RowValue:
        // On false neither column_ nor the state has changed, and rowValue has stored nothing, so
        // the value is read again in the next window without leaving a duplicate.
        if (!rowValue(p, end)) return false;
        ++column_;
        state_ = State::RowAfter;
        break;
      case State::RowAfter:
        if (c == ',') {
          ++p;
          state_ = State::RowValue;
          break;
        }
        if (c != ']') failJson("',' ou ']'");
        ++p;
        endRow();
        break;
      default: break;
    }
  }
  return true;
}

// Each accepted value adds exactly one entry to its column, nulls included, so that entry i of
// `numbers` or `ends` belongs to row i.
bool PacketParser::rowValue(const char*& p, const char* end) {
  // Must come before the column is looked up, as column_ equals width_ when a row has one value
  // too many.
  if (column_ >= width_) fail("mais valores que campos");
  Column& col = packet_.columns[column_];
  const char c = *p;
  if (c == '"') {
    if (!col.text()) fail("texto em campo numérico");
    return readText(p, end, col);
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    if (col.text()) fail("número em campo de texto");
    double value;
    if (!readNumber(p, end, value)) return false;
    // Compares the value, not its spelling: 3.0 is accepted in an integer field and 3.5 is not.
    if (col.kind == FieldKind::Integer && std::trunc(value) != value) fail("número com fração em campo inteiro");
    col.numbers.push_back(value);
    return true;
  }
  if (c == 'n') {
    std::string_view word;
    if (!readWord(p, end, word)) return false;
    if (word != "null") fail("valor inválido");
    // row_ was already advanced by beginRow, hence the - 1: in the 65th row the bit is 64 & 63 = 0
    // of the second word. The 0 or empty text stored below is only a placeholder; this bit is what
    // marks the null.
    col.nulls.back() |= std::uint64_t(1) << ((row_ - 1) & 63);
    if (col.text())
      col.ends.push_back(static_cast<std::uint32_t>(col.pool.size()));
    else
      col.numbers.push_back(0);
    return true;
  }
  if (wordChar(static_cast<unsigned char>(c)) || c == '[' || c == '{') fail("valor de tipo não aceito");
  failJson("um valor");
}

// Describes the current position for messages, with rows and fields numbered from 1. It is also
// used when the input ends early, so it must cope with every state.
std::string PacketParser::place() const {
  auto fieldName = [this](std::size_t c) {
    return "campo " + std::to_string(c + 1) + " (" + shown(packet_.fields[c].name) + ")";
  };
  switch (state_) {
    case State::Open: return "no início do pacote";
    case State::FirstKey:
    case State::Key:
    case State::Colon:
    case State::AfterMember:
      // Tested first because haveRows_ implies haveFields_; in the other order the position after
      // the rows would be reported as the header.
      if (haveRows_) return "depois da última linha (" + std::to_string(row_) + "), antes do fim do pacote";
      if (haveFields_) return "no cabeçalho do pacote, depois da lista de campos";
      return "no cabeçalho do pacote";
    case State::FieldsOpen:
    case State::FieldsFirst: return "na lista de campos";
    case State::FieldsNext:
    case State::FieldsAfter: return "na lista de campos, depois do campo " + std::to_string(packet_.fields.size());
    case State::DescFirstKey:
    case State::DescKey:
    case State::DescColon:
    case State::DescValue:
    case State::DescAfter: return "no descritor do campo " + std::to_string(packet_.fields.size() + 1);
    case State::RowsOpen:
    case State::RowsFirst: return "no início das linhas";
    case State::RowsNext:
    case State::RowsAfter: return "depois da linha " + std::to_string(row_);
    case State::RowFirst:
    case State::RowValue:
      // When a row has too many values, column_ equals width_ and there is no field to name.
      if (column_ < width_) return "na linha " + std::to_string(row_) + ", " + fieldName(column_);
      return "na linha " + std::to_string(row_);
    // This state is entered only after a value was counted, so column_ is at least 1.
    case State::RowAfter: return "na linha " + std::to_string(row_) + ", depois do " + fieldName(column_ - 1);
    case State::Done: return "depois do fim do pacote";
  }
  return {};
}

std::string PacketParser::where() const {
  std::string text = place();
  switch (pending_) {
    case Token::Text: text += ", no meio de um texto"; break;
    case Token::Number: text += ", no meio de um número"; break;
    case Token::Word: text += ", no meio de um valor"; break;
    case Token::None: break;
  }
  return text;
}

// Moves the packet out of the parser, so it is meant to be called once, after the end was reached.
DecodedPacket PacketParser::take() {
  if (!done()) throw std::logic_error("PacketParser::take before the end of the packet");
  return std::move(packet_);
}

// ---------------------------------------------------------------- PacketStream

namespace {

// After the packet only white space may come.
void checkTail(std::string_view tail) {
  for (char c : tail)
    if (!detail::isSpace(static_cast<unsigned char>(c)))
      throw DecodeError("pacote de dados inválido: conteúdo após o fim do pacote");
}

[[noreturn]] void failEndedEarly(const PacketParser& parser) {
  throw DecodeError("pacote de dados incompleto: terminou antes do fim, " + parser.where());
}

}  // namespace

// Bytes are parsed only once a batch has gathered, so an error in them may surface in a later call
// or in finish.
void PacketStream::feed(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() - pos_ >= batch_) run();
}

void PacketStream::run() {
  // Once the packet has closed, the parser is left alone and further bytes are only checked as the
  // tail.
  if (!after_) {
    pos_ += parser_.parse(buffer_.data() + pos_, buffer_.size() - pos_);
    after_ = parser_.done();
  }
  if (after_) {
    checkTail(std::string_view(buffer_).substr(pos_));
    pos_ = buffer_.size();
  }
  // Only the token that did not fit stays.
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ >= buffer_.size() / 2) {
    // Erasing only when at least half is consumed keeps the cost low: no more bytes are moved than
    // dropped. With 100 bytes and pos_ 60, the 40 left are moved; with pos_ 30 they wait.
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

DecodedPacket PacketStream::finish() {
  // Parses what is left below the batch size; without this a short packet would not have been read
  // at all.
  run();
  if (!after_) failEndedEarly(parser_);
  return parser_.take();
}

DecodedPacket decodePacketColumns(std::string_view json) {
  // The parser reads the text where it lies: nothing is copied but the values.
  PacketParser parser;
  // Announced before parsing, because the pool sizes are estimated from the expected length in the
  // middle of the rows.
  parser.expectBytes(json.size());
  // There is no second window, so a token left unfinished here means the text was cut short.
  const std::size_t used = parser.parse(json.data(), json.size());
  if (!parser.done()) failEndedEarly(parser);
  checkTail(json.substr(used));
  return parser.take();
}

Packet decodePacket(std::string_view json) { return toPacket(decodePacketColumns(json)); }

}  // namespace wire
