// An answer written as it is made. Writers append to text(); once it holds a
// chunk, pass() hands it to the connection and starts the buffer afresh, so
// that a packet of a million rows never sits whole in memory and the client
// decodes it while the statement still steps.
//
// Until the first hand-over the answer may still be taken back (a call that
// fails answers a JSON-RPC error instead of its partial result). After it the
// client holds a beginning that no error can follow: the answer can only be
// cut, so that the client sees a cut answer, never a well-formed partial one.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace server {

// The answer cannot go on: its beginning has left and what follows failed, or
// the client is gone. The connection must close without ending the answer.
struct AnswerCut : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AnswerStream {
 public:
  // Takes a piece of the answer; false when the client is gone.
  using Send = std::function<bool(std::string_view)>;
  static constexpr std::size_t kChunk = 128u << 10;

  // Holds the whole answer in `into`: nothing is handed over.
  explicit AnswerStream(std::string& into) : buf_(&into) {}
  // Hands the answer to `send` in pieces of about `chunk` bytes.
  explicit AnswerStream(Send send, std::size_t chunk = kChunk) : buf_(&own_), send_(std::move(send)), chunk_(chunk) {
    own_.reserve(chunk_ + (chunk_ >> 2));
  }
  AnswerStream(const AnswerStream&) = delete;
  AnswerStream& operator=(const AnswerStream&) = delete;

  // Where writers append; the same string for the whole answer.
  std::string& text() { return *buf_; }
  // Bytes of the whole answer so far, handed over or not.
  std::size_t size() const { return sent_ + buf_->size(); }
  bool handedOver() const { return sent_ > 0; }

  // Cheap enough for every row.
  void pass() {
    if (send_ && buf_->size() >= chunk_) handOver();
  }
  // Takes the answer back to `position` (an earlier size()); false when part
  // of what follows it has left already.
  bool rewind(std::size_t position) {
    if (position < sent_ || gone_) return false;
    buf_->resize(position - sent_);
    return true;
  }
  // Hands over whatever is left.
  void finish() {
    if (send_ && !buf_->empty()) handOver();
  }

 private:
  void handOver() {
    if (gone_ || !send_(*buf_)) {
      gone_ = true;
      throw AnswerCut("o cliente fechou a conexão durante a resposta");
    }
    sent_ += buf_->size();
    buf_->clear();
  }

  std::string own_;
  std::string* buf_;
  Send send_;
  std::size_t chunk_ = 0;
  std::size_t sent_ = 0;
  bool gone_ = false;
};

}  // namespace server
