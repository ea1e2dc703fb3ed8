// A JSON-RPC 2.0 answer decoded as it arrives (the client side of
// "MRV52800.rdmConsContResc"): a result that is a data packet goes straight
// into columns, chunk by chunk, so that the answer's text is never held
// whole; any other result is kept as raw JSON, and an error answer gives its
// code and message. The only reader of the envelope: decodeResponse (rpc.h)
// reads a whole body through it. No Qt.
#pragma once

#include "wire/packet_stream.h"
#include "wire/payload.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wire::rpc {

struct StreamedResponse {
  bool ok = false;
  Payload payload;  // when ok
  int code = 0;     // when not ok
  std::string message;
  std::string data;  // the error's "data" as raw JSON; empty when it has none
};

class ResponseStream {
 public:
  // `batch`: bytes gathered before decoding (1: each chunk as it comes).
  explicit ResponseStream(std::size_t batch = kStreamBatch);
  ~ResponseStream();
  ResponseStream(const ResponseStream&) = delete;
  ResponseStream& operator=(const ResponseStream&) = delete;

  // Every result, a packet too, is kept as its raw JSON (decodeResponse).
  void keepResultRaw() { keepRaw_ = true; }
  // The answer's length in bytes, when the answer says it (Content-Length).
  void expectBytes(std::uint64_t bytes) { expected_ = bytes; }
  // The next bytes of the answer. Raises DecodeError as soon as they show the
  // answer malformed.
  void feed(const char* data, std::size_t size);
  // The answer is complete. Raises DecodeError when it ended before its end
  // (saying where) or is not a JSON-RPC 2.0 response.
  StreamedResponse finish();
  // Bytes fed so far.
  std::uint64_t received() const { return received_; }
  // Rows of a packet result begun so far (0 for any other result).
  std::uint64_t rows() const;
  // Where the answer stands now, in words ("na linha 12, campo 3 (RESCISAO),
  // no meio de um texto", "no envelope da resposta"), as far as it has been
  // read: the bytes of the last chunks may still wait in the buffer.
  std::string where() const;
  // Where the answer stands after every byte fed: for the message of an
  // answer that stopped coming. Raises DecodeError when those bytes are
  // already malformed.
  std::string endedAt();

 private:
  enum class State : std::uint8_t { Open, FirstKey, NextKey, KeyText, Colon, Value, VersionText, Packet, Skip, After, End };
  enum class Skip : std::uint8_t { Start, String, Nested, Bare };
  enum class Capture : std::uint8_t { None, Result, Error };

  [[noreturn]] void fail(const char* what) const;
  void run(bool last);
  // The states where white space belongs to the token being read.
  bool insideValue() const;
  // Each consumes what it can of [p, end) and returns true once its token
  // ended; false when the bytes ran out first (or, for startValue, when the
  // next bytes must show whether a result is a packet).
  bool readValue(const char*& p, const char* end);
  bool readEnvelope(const char*& p, const char* end, bool last);
  bool startValue(const char*& p, const char* end, bool last);
  bool rawString(const char*& p, const char* end, std::string* out);
  bool skipValue(const char*& p, const char* end);
  // The result is a packet, starting at `p` (its opening brace).
  void startPacket(const char* p);
  // The bytes before `pos` are read: they leave the buffer when that is cheap.
  void keepFrom(std::size_t pos);

  State state_ = State::Open;
  std::string key_;
  std::string version_;
  bool escape_ = false;  // the last byte taken was a backslash inside a text
  bool haveVersion_ = false, haveResult_ = false, haveError_ = false;
  bool keepRaw_ = false;

  Skip skip_ = Skip::Start;
  Capture capture_ = Capture::None;
  std::string closers_;
  bool stringInNested_ = false;
  std::size_t bareLength_ = 0;

  std::unique_ptr<PacketParser> packet_;  // the result, when it is a packet
  std::string raw_;                       // the result, when it is not
  std::string error_;                     // the raw "error" member

  std::size_t batch_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::uint64_t offset_ = 0;  // bytes of the answer before buffer_[0]
  std::uint64_t received_ = 0;
  std::uint64_t expected_ = 0;
};

}  // namespace wire::rpc
