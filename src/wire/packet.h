// Data packets: a record set's rows as JSON, with field descriptors.
//
//   {"fields":[{"name":"CDCLIENTE","kind":"string","size":21,"key":true}, ...],
//    "rows":[["000123", 1.5, null], ...]}
//
// A string field travels as a JSON string, a float or integer field as a JSON
// number, and any field may be null. Shared by the server (which writes packets)
// and the client record set (which reads them); no Qt here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wire {

enum class FieldKind { String, Float, Integer };

const char* kindName(FieldKind kind);

struct FieldDesc {
  std::string name;
  FieldKind kind = FieldKind::String;
  int size = 0;      // characters, for strings; 0 when not set
  bool key = false;  // part of the row's key (bookmarks, change sets)
};

// Raised for anything malformed; the message says what is wrong and where.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Streaming writer: appends to `out` without building a tree.
class PacketWriter {
 public:
  PacketWriter(std::string& out, std::vector<FieldDesc> fields);
  void beginRow();
  void null();
  void string(std::string_view text);
  void number(double value);
  void integer(std::int64_t value);
  void endRow();
  // Closes the packet; `out` then holds one complete JSON object.
  void finish();

 private:
  std::string& out_;
  std::vector<FieldDesc> fields_;
  std::size_t rows_ = 0;
  std::size_t column_ = 0;
  bool finished_ = false;
};

// Receives a packet value by value, in row order: a local query fills a
// record set through it (PacketBuilder, RecordSet::Loader).
class PacketSink {
 public:
  virtual ~PacketSink() = default;
  // Called once, before any row; may throw to refuse the packet.
  virtual void fields(const std::vector<FieldDesc>& fields) = 0;
  virtual void beginRow() = 0;
  virtual void null(std::size_t column) = 0;
  virtual void string(std::size_t column, std::string_view text) = 0;
  virtual void number(std::size_t column, double value) = 0;
  virtual void endRow() = 0;
  // A hint, sent once early in a large packet: about how many rows it holds,
  // judged from the bytes the first rows took. It may be wrong either way.
  virtual void reserveRows(std::size_t /*rows*/) {}
};

// The rows one by one, for small packets (tests, tools). decodePacket reads
// the text with the streaming decoder (packet_stream.h), the only reader of
// the format: the checks and the messages are its own.
using Value = std::variant<std::monostate, std::string, double>;
struct Packet {
  std::vector<FieldDesc> fields;
  std::vector<std::vector<Value>> rows;
};
Packet decodePacket(std::string_view json);
std::string encodePacket(const Packet& packet);

// JSON text pieces shared by the packet and change-set writers.
namespace json {
// Appends `text` quoted and escaped; throws std::invalid_argument when `text`
// is not valid UTF-8 (a packet must always decode again).
void appendCheckedString(std::string& out, std::string_view text);
// The same without the UTF-8 check, for text the caller vouches for (decoded
// by simdjson, which validates it, or written by this program).
void appendEscaped(std::string& out, std::string_view text);
// Shortest text that reads back as the same double. JSON has no NaN or
// infinity: those are written as null (wire::rpc::appendFiniteNumber refuses them).
void appendNumberOrNull(std::string& out, double value);
void appendInteger(std::string& out, std::int64_t value);
}  // namespace json

}  // namespace wire
