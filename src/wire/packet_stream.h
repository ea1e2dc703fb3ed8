// Decoding a data packet as its bytes arrive, chunk by chunk, straight into
// the columns of a DecodedPacket: each value goes to its column as soon as it
// is complete, and the packet's text is never held whole. It is the only
// reader of the format: a whole text goes through it too (decodePacketColumns,
// decodePacket). It checks one value per field, each of its field's kind, valid
// UTF-8 and escapes, JSON numbers, nothing after the end; a failure raises
// DecodeError naming the place ("na linha N, campo C (NOME)"), and input that
// ends early says that it ended before its end, and where. No Qt here.
#pragma once

#include "wire/decoded_packet.h"
#include "wire/packet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace wire {

// The packet grammar over a window of bytes that its owner keeps: parse()
// takes what holds complete tokens and leaves the rest, which the owner offers
// again with the bytes that follow. Used inside a larger document too (the
// result of a JSON-RPC answer): it stops right after the packet's last brace.
class PacketParser {
 public:
  // The bytes from the packet's first one to the end of the input, when known
  // (an answer's Content-Length): once the first rows have shown how the bytes
  // split between the columns, each text pool is sized for the whole packet.
  void expectBytes(std::uint64_t bytes) { expected_ = bytes; }
  // Takes the complete tokens at the start of [data, data + size) and returns
  // how many bytes that was. Raises DecodeError for malformed input.
  std::size_t parse(const char* data, std::size_t size);
  // The packet's closing brace has been read.
  bool done() const { return state_ == State::Done; }
  // Where the decoder stands, in words: "na linha 3, campo 2 (B), no meio de
  // um texto", "no cabeçalho do pacote", ...
  std::string where() const;
  // Bytes taken so far.
  std::uint64_t consumed() const { return offset_; }
  // Rows begun so far.
  std::uint64_t rowsBegun() const { return row_; }
  // The packet, once done().
  DecodedPacket take();

 private:
  enum class State : std::uint8_t {
    Open, FirstKey, Key, Colon, AfterMember,
    FieldsOpen, FieldsFirst, FieldsNext, FieldsAfter,
    DescFirstKey, DescKey, DescColon, DescValue, DescAfter,
    RowsOpen, RowsFirst, RowsNext, RowsAfter,
    RowFirst, RowValue, RowAfter,
    Done
  };
  enum class Member : std::uint8_t { Fields, Rows };
  enum class DescMember : std::uint8_t { Name, Kind, Size, Key };
  enum class Token : std::uint8_t { None, Text, Number, Word };

  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void failJson(const char* expected) const;
  // Each returns false, leaving `p` where it was, when the token goes past `end`.
  bool scanString(const char* p, const char* end, const char*& close);
  bool readKey(const char*& p, const char* end, std::string& out);
  bool readText(const char*& p, const char* end, Column& column);
  bool scanRun(const char* p, const char* end, const char*& stop, bool (*inRun)(unsigned char));
  bool readNumber(const char*& p, const char* end, double& value);
  bool readWord(const char*& p, const char* end, std::string_view& word);
  void unescape(const char* from, const char* to, std::string& out) const;
  char* unescapeInto(const char* from, const char* to, char* out) const;
  void checkUtf8(const char* from, const char* to) const;
  void checkWindowUtf8(const char* data, std::size_t size);
  bool validated(const char* close) const {
    return !slowUtf8_ && windowOffset_ + std::uint64_t(close - window_) < validated_;
  }
  // The phases of parse(): each returns false when the input ends first.
  bool skipSpace(const char*& p, const char* end);
  bool parseEnvelope(const char*& p, const char* end);
  bool parseDescriptors(const char*& p, const char* end);
  bool descValue(const char*& p, const char* end);
  bool parseRows(const char*& p, const char* end);
  bool rowValue(const char*& p, const char* end);
  void memberKey(const std::string& key);
  void descKey(const std::string& key);
  void endDescriptor();
  void startRows();
  void beginRow();
  void endRow();
  void hintSizes(std::uint64_t at);
  std::string place() const;

  State state_ = State::Open;
  Member member_ = Member::Fields;
  DescMember descMember_ = DescMember::Name;
  bool haveFields_ = false, haveRows_ = false;

  // the descriptor being read
  FieldDesc desc_;
  bool descName_ = false, descKind_ = false, descSize_ = false, descKey_ = false;
  std::unordered_set<std::string> names_;

  // the token that did not fit in the window: how far it was scanned
  Token pending_ = Token::None;
  std::size_t scanned_ = 0;
  bool escapes_ = false, high_ = false;

  DecodedPacket packet_;
  std::size_t width_ = 0;
  std::size_t row_ = 0;     // rows begun
  std::size_t column_ = 0;  // values read in the current row
  std::string scratch_;

  // UTF-8 is checked for the whole window at once, up to its last complete
  // character; only when that fails, text by text, to say where.
  std::uint64_t validated_ = 0;  // bytes checked from the packet's start
  bool slowUtf8_ = false;
  const char* window_ = nullptr;
  std::uint64_t windowOffset_ = 0;

  std::uint64_t offset_ = 0;    // bytes taken before the current window
  std::uint64_t expected_ = 0;  // 0 when unknown
  std::uint64_t rowsAt_ = 0;    // where the first row began
  bool hinted_ = false;
};

// How many bytes a stream gathers before it decodes them: fewer calls for the
// HTTP client's small pieces.
constexpr std::size_t kStreamBatch = 64 * 1024;

// A packet that is the whole input, fed in chunks of any size.
class PacketStream {
 public:
  // `batch`: bytes gathered before decoding (1: each chunk as it comes).
  explicit PacketStream(std::size_t batch = kStreamBatch) : batch_(batch) {}
  void expectBytes(std::uint64_t bytes) { parser_.expectBytes(bytes); }
  void feed(std::string_view bytes);
  // No more bytes. Raises DecodeError when the packet ended before its end,
  // or when something other than white space follows it.
  DecodedPacket finish();
  std::string where() const { return parser_.where(); }

 private:
  void run();

  PacketParser parser_;
  std::size_t batch_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool after_ = false;  // the packet is done: only white space may follow
};

// The whole text at once, through the streaming decoder.
DecodedPacket decodePacketColumns(std::string_view json);

namespace detail {
// JSON white space.
inline bool isSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
}  // namespace detail

}  // namespace wire
