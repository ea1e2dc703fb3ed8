/*
 * Reads a JSON-RPC answer piece by piece with a state machine that can stop where a chunk ends and
 * go on with the next one. feed gathers bytes and calls run, which hands tokens to readValue and
 * the punctuation between them to readEnvelope. What a half-read token needs lives in members, so
 * the bytes already read may leave the buffer. A result goes to a PacketParser or to raw_, an
 * error to error_. finish comes last, since it settles what still waits, checks the members found
 * and moves the result out; decodeResponse takes the same path for a whole body.
 */
#include "wire/rpc_stream.h"

#include "wire/rpc.h"

#include <simdjson.h>

#include <cstring>
#include <string_view>

namespace wire::rpc {

namespace {

// White space after a result's opening brace that is looked through to see
// whether the result is a packet; past it, the result is read as raw JSON.
constexpr std::size_t kLookahead = 4096;
constexpr std::string_view kFieldsKey = "\"fields\"";

bool isSpace(char c) { return detail::isSpace(static_cast<unsigned char>(c)); }

// The "error" member's code and message.
struct ErrorMember {
  int code = 0;
  std::string message;
  std::string data;
};

// The message and data found belong to the parser, so both are copied out before it is destroyed.
// A missing or wrongly typed code or message raises; a missing data leaves its text empty.
ErrorMember decodeErrorMember(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::object err;
  if (parser.parse(text.data(), text.size()).get(err))
    throw DecodeError("Resposta do servidor com \"error\" malformado.");
  int64_t code = 0;
  std::string_view message;
  if (err["code"].get(code) || err["message"].get(message))
    throw DecodeError("Resposta do servidor com \"error\" sem código ou mensagem.");
  simdjson::dom::element data;
  std::string dataText;
  if (!err["data"].get(data)) dataText = simdjson::minify(data);
  return {static_cast<int>(code), std::string(message), std::move(dataText)};
}

}  // namespace

ResponseStream::ResponseStream(std::size_t batch) : batch_(batch) {}
ResponseStream::~ResponseStream() = default;

// where() reads state_ and capture_ at the moment of the throw, so a check has to fail before the
// state moves on, or the message names the wrong place.
void ResponseStream::fail(const char* what) const {
  throw DecodeError(std::string("Resposta do servidor inválida ") + where() + ": " + what + ".");
}

void ResponseStream::feed(const char* data, std::size_t size) {
  received_ += size;
  buffer_.append(data, size);
  if (buffer_.size() - pos_ >= batch_) run(false);
}

// The envelope's own members are read strictly, the values of the others
// only as far as strings close and brackets nest.
bool ResponseStream::rawString(const char*& p, const char* end, std::string* out) {
  const char* from = p;
  while (p < end) {
    const char c = *p;
    if (escape_) {
      escape_ = false;
    } else if (c == '\\') {
      escape_ = true;
    } else if (c == '"') {
      if (out) out->append(from, p);
      ++p;
      return true;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      fail("caractere de controle num texto");
    }
    ++p;
  }
  if (out) out->append(from, p);
  return false;
}

// Each call appends the bytes from its own start to where it stops, so a captured value split over
// chunks is joined without gaps or repeats; with no target they are dropped.
bool ResponseStream::skipValue(const char*& p, const char* end) {
  std::string* out = capture_ == Capture::Result ? &raw_ : capture_ == Capture::Error ? &error_ : nullptr;
  const char* from = p;
  auto keep = [&] {
    if (out) out->append(from, p);
  };
  for (;;) {
    if (p == end) {
      keep();
      return false;
    }
    switch (skip_) {
      case Skip::Start: {
        const char c = *p;
        if (c == '"') {
          ++p;
          skip_ = Skip::String;
          stringInNested_ = false;
          escape_ = false;
        } else if (c == '{' || c == '[') {
          // The bracket is not consumed here: Nested reads it again and pushes its closer, without
          // which the stack would be empty.
          skip_ = Skip::Nested;
        } else {
          skip_ = Skip::Bare;
          bareLength_ = 0;
        }
        break;
      }
      case Skip::String: {
        // Kept by keep() from `from`, not by rawString.
        if (!rawString(p, end, nullptr)) break;
        if (!stringInNested_) {
          keep();
          return true;
        }
        skip_ = Skip::Nested;
        break;
      }
      case Skip::Nested: {
        bool inString = false;
        while (p < end && !inString) {
          const char c = *p;
          if (c == '"') {
            inString = true;
          } else if (c == '{') {
            // The closers still owed, innermost last: {"a":[1]} grows the stack to } and then }],
            // and the value ends when it is empty again.
            closers_ += '}';
          } else if (c == '[') {
            closers_ += ']';
          } else if (c == '}' || c == ']') {
            if (closers_.empty() || closers_.back() != c) {
              keep();
              fail("chaves ou colchetes desencontrados");
            }
            closers_.pop_back();
            if (closers_.empty()) {
              ++p;
              keep();
              return true;
            }
          }
          ++p;
        }
        if (inString) {
          skip_ = Skip::String;
          stringInNested_ = true;
          escape_ = false;
        }
        break;
      }
      case Skip::Bare: {
        while (p < end && !isSpace(*p) && *p != ',' && *p != '}' && *p != ']') {
          ++p;
          ++bareLength_;
        }
        if (p == end) break;
        // The length outlives the chunk: if 7 ends one chunk and } starts the next, it is 1 and
        // the number simply ends, while a } straight after the colon finds 0 and fails.
        if (bareLength_ == 0) fail("esperava um valor");
        keep();
        return true;
      }
    }
  }
}

// The answer in two layers: the tokens inside a value, where white space is
// part of the token (a key, the version, a skipped value, the packet), and
// the envelope's punctuation between them.
void ResponseStream::run(bool last) {
  // These pointers hold only while buffer_ is untouched, so keepFrom, which may erase from it,
  // comes after the loop.
  const char* const begin = buffer_.data();
  const char* const end = begin + buffer_.size();
  const char* p = begin + pos_;
  for (;;) {
    if (insideValue()) {
      if (!readValue(p, end)) break;
      continue;
    }
    while (p < end && isSpace(*p)) ++p;
    if (p == end || !readEnvelope(p, end, last)) break;
  }
  keepFrom(static_cast<std::size_t>(p - begin));
}

bool ResponseStream::insideValue() const {
  return state_ == State::Packet || state_ == State::Skip || state_ == State::KeyText || state_ == State::VersionText;
}

bool ResponseStream::readValue(const char*& p, const char* end) {
  switch (state_) {
    case State::Packet:
      p += packet_->parse(p, static_cast<std::size_t>(end - p));
      if (!packet_->done()) return false;
      state_ = State::After;
      return true;
    case State::Skip:
      if (!skipValue(p, end)) return false;
      state_ = State::After;
      return true;
    case State::KeyText:
      if (!rawString(p, end, &key_)) return false;
      state_ = State::Colon;
      return true;
    case State::VersionText:
      if (!rawString(p, end, &version_)) return false;
      if (version_ != "2.0") fail("versão de JSON-RPC diferente de 2.0");
      haveVersion_ = true;
      state_ = State::After;
      return true;
    default: return true;
  }
}

bool ResponseStream::readEnvelope(const char*& p, const char* end, bool last) {
  const char c = *p;
  switch (state_) {
    case State::Open:
      if (c != '{') fail("esperava um objeto JSON-RPC");
      ++p;
      state_ = State::FirstKey;
      break;
    // As a closing brace is looked for here but not in NextKey, {} passes this step and {"a":1,}
    // fails.
    case State::FirstKey:
      if (c == '}') {
        ++p;
        state_ = State::End;
        break;
      }
      [[fallthrough]];
    case State::NextKey:
      if (c != '"') fail("esperava um texto");
      ++p;
      key_.clear();
      escape_ = false;
      state_ = State::KeyText;
      break;
    case State::Colon:
      if (c != ':') fail("esperava ':'");
      ++p;
      state_ = State::Value;
      break;
    case State::Value: return startValue(p, end, last);
    case State::After:
      if (c == ',') {
        ++p;
        state_ = State::NextKey;
        break;
      }
      if (c != '}') fail("esperava ',' ou '}'");
      ++p;
      state_ = State::End;
      break;
    case State::End: fail("texto depois do fim da resposta");
    default: break;
  }
  return true;
}

bool ResponseStream::startValue(const char*& p, const char* end, bool last) {
  const char c = *p;
  if (key_ == "jsonrpc") {
    if (c != '"') fail("esperava um texto");
    ++p;
    version_.clear();
    escape_ = false;
    state_ = State::VersionText;
    return true;
  }
  capture_ = Capture::None;
  if (key_ == "result") {
    if (haveResult_) fail("\"result\" repetido");
    if (c == '{' && !keepRaw_) {
      const char* q = p + 1;
      while (q < end && isSpace(*q) && std::size_t(q - p) <= kLookahead) ++q;
      const bool tooFar = std::size_t(q - p) > kLookahead;
      // p has not moved at this return, so the next run asks again from the same brace. With {"fie
      // so far, q has 4 of the 8 bytes needed; a short result such as {} at the very end of the
      // answer is settled only by finish.
      if (!tooFar && std::size_t(end - q) < kFieldsKey.size() && !last)
        return false;  // not yet known whether the result is a packet
      // An answer that ends within the first key still says where it
      // ended as a packet would.
      const std::size_t seen = std::min(kFieldsKey.size(), std::size_t(end - q));
      if (!tooFar && std::string_view(q, seen) == kFieldsKey.substr(0, seen)) {
        startPacket(p);
        return true;
      }
    }
    haveResult_ = true;
    capture_ = Capture::Result;
  } else if (key_ == "error") {
    if (haveError_) fail("\"error\" repetido");
    haveError_ = true;
    capture_ = Capture::Error;
  }
  skip_ = Skip::Start;
  closers_.clear();
  escape_ = false;
  state_ = State::Skip;
  return true;
}

void ResponseStream::startPacket(const char* p) {
  packet_ = std::make_unique<PacketParser>();
  // The brace's place in the whole answer, not in the buffer. After {"jsonrpc":"2.0","result": it
  // is 26, so of 1000 expected bytes the parser is told 974, the envelope's own end included. An
  // unknown length is 0 and fails the test below, which also keeps the subtraction from wrapping.
  const std::uint64_t at = offset_ + std::uint64_t(p - buffer_.data());
  if (expected_ > at) packet_->expectBytes(expected_ - at);
  haveResult_ = true;
  state_ = State::Packet;
}

void ResponseStream::keepFrom(std::size_t pos) {
  pos_ = pos;
  if (pos_ == buffer_.size()) {
    offset_ += pos_;
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ >= buffer_.size() / 2) {
    // Erasing moves the unread tail, so it waits until at least half is read: of 100 bytes, 30
    // read only advance pos_, while 60 read move 40. offset_ grows by what was removed, which
    // keeps offset_ plus an index the place in the answer.
    offset_ += pos_;
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

std::uint64_t ResponseStream::rows() const { return packet_ ? packet_->rowsBegun() : 0; }

std::string ResponseStream::where() const {
  switch (state_) {
    case State::Packet: return packet_->where();
    case State::Skip:
      if (capture_ == Capture::Result) return "no resultado";
      if (capture_ == Capture::Error) return "na mensagem de erro";
      return "no envelope da resposta";
    case State::After:
    case State::End:
      if (haveResult_ && packet_) return "depois do fim do pacote de dados, no envelope da resposta";
      return "no envelope da resposta";
    default: return "no envelope da resposta";
  }
}

std::string ResponseStream::endedAt() {
  run(false);
  return where();
}

StreamedResponse ResponseStream::finish() {
  run(true);
  if (state_ != State::End) throw DecodeError("A resposta do servidor terminou antes do fim, " + where() + ".");
  if (!haveVersion_) throw DecodeError("Resposta do servidor sem \"jsonrpc\":\"2.0\".");
  if (haveResult_ == haveError_)
    throw DecodeError("Resposta do servidor deve ter \"result\" ou \"error\", e só um deles.");
  StreamedResponse r;
  if (haveResult_) {
    r.ok = true;
    r.payload = packet_ ? Payload(packet_->take()) : Payload(std::move(raw_));
    return r;
  }
  // While it arrived, only its strings and brackets were checked; here it is parsed in full.
  ErrorMember e = decodeErrorMember(error_);
  r.code = e.code;
  r.message = std::move(e.message);
  r.data = std::move(e.data);
  return r;
}

}  // namespace wire::rpc

namespace wire::rpc {

Response decodeResponse(std::string_view body) {
  // One more than the body, so feed never reaches the batch and all decoding happens in the single
  // run of finish.
  ResponseStream stream(body.size() + 1);
  stream.keepResultRaw();
  stream.feed(body.data(), body.size());
  StreamedResponse streamed = stream.finish();
  Response r;
  r.ok = streamed.ok;
  r.code = streamed.code;
  r.message = std::move(streamed.message);
  r.data = std::move(streamed.data);
  if (r.ok) r.result = streamed.payload.raw();
  return r;
}

}  // namespace wire::rpc
