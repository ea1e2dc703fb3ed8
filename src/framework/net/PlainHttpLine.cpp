// Plain HTTP/1.1 over a keep-alive TCP connection: a request with its length,
// an answer with its length, chunked, or up to the close. Every wait is
// bounded by poll(): the connect by its limit, each read and write by theirs.
#include "framework/net/HttpLine.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace framework {

namespace {

// Tested before each further read while a line end is still missing, so buffer_ can pass it by one
// read: at most 128 KiB while a head is awaited.
constexpr std::size_t kHeadLimit = 64 * 1024;
constexpr std::size_t kReadSize = 64 * 1024;

// Thrown from any depth of an exchange and turned into the answer's failure by send(); it does not
// leave this class.
struct Failed {
  HttpFailure failure;
  std::string text;
};

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// One send() runs the whole exchange on the calling thread: reuse or open the socket, write the
// request, parse the head, pass the body on. Bytes read beyond what one step needs stay in buffer_
// for the next. The mutex covers fd_ alone, the one field that stop() shares with the exchange.
class PlainHttpLine : public HttpLine {
 public:
  PlainHttpLine(std::string host, int port) : host_(std::move(host)), port_(port) {}
  ~PlainHttpLine() override { closeSocket(); }

  void setTimeouts(int connectMs, int readMs, int writeMs) override {
    connectMs_ = connectMs;
    readMs_ = readMs;
    writeMs_ = writeMs;
  }

  HttpAnswer send(const HttpRequest& request) override {
    HttpAnswer answer;
    try {
      exchange(request, answer);
    } catch (const Failed& f) {
      // A broken exchange may leave part of its answer on the wire, which the next call would take
      // for its own; closing rules that out. The status and body received so far stay in the
      // answer.
      closeSocket();
      answer.failure = f.failure;
      answer.failureText = f.text;
    }
    return answer;
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    // Shuts down but does not close: the descriptor stays owned by the exchange, whose poll()
    // wakes up. Closing it here could let its number be reused while the exchange still reads from
    // it.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }

 private:
  void exchange(const HttpRequest& request, HttpAnswer& answer) {
    if (!alive()) connect();
    buffer_.clear();
    writeAll(head(request) + request.body);
    readHead(answer);
    // Asked before any of the body is delivered, so a refusal costs no more than the head.
    if (request.onHead && !request.onHead(answer.status, length_)) throw Failed{HttpFailure::Canceled, "canceled"};
    auto deliver = [&](const char* data, std::size_t size) {
      if (!request.onContent) {
        answer.body.append(data, size);
      } else if (!request.onContent(data, size)) {
        throw Failed{HttpFailure::Canceled, "canceled"};
      }
    };
    // Chunked goes first because it overrides a Content-Length, as HTTP/1.1 requires. With
    // neither, only the close marks the body's end.
    if (chunked_)
      readChunked(deliver);
    else if (!length_.empty())
      readLength(std::strtoull(length_.c_str(), nullptr, 10), deliver);
    else
      readToClose(deliver);
    if (close_) closeSocket();
  }

  std::string head(const HttpRequest& r) const {
    std::string h = r.method + " " + r.path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                    "\r\nConnection: keep-alive\r\nAccept: */*\r\n";
    if (!r.contentType.empty()) h += "Content-Type: " + r.contentType + "\r\n";
    // A POST with an empty body still sends "Content-Length: 0"; a GET without a body sends no
    // length.
    if (r.method != "GET" || !r.body.empty()) h += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    return h + "\r\n";
  }

  // An open connection the server has not closed while it was idle: an idle
  // keep-alive connection has nothing to read (its close, or bytes nobody
  // asked for, make it one to drop).
  bool alive() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout only asks: 0 means nothing is pending and the connection can be used again.
    // Any other outcome, a poll error included, drops it.
    if (::poll(&p, 1, 0) == 0) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
  }

  void connect() {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 || !found)
      throw Failed{HttpFailure::Connection, "address not found"};
    // Stands when no attempt records a reason of its own; connected() overwrites it, so the last
    // recorded reason is the one thrown.
    Failed last{HttpFailure::Connection, "connection refused"};
    for (addrinfo* a = found; a; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      {
        std::lock_guard lock(mutex_);
        // Stored before the connect starts, so that stop() finds the socket while the connect is
        // still pending.
        fd_ = fd;
      }
      // A non-blocking connect normally reports EINPROGRESS and is then awaited in connected().
      // The limit holds for each address: at 2000 ms, two silent ones take about 4 s.
      if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || (errno == EINPROGRESS && connected(fd, last))) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::freeaddrinfo(found);
        return;
      }
      closeSocket();
    }
    ::freeaddrinfo(found);
    throw last;
  }

  bool connected(int fd, Failed& last) {
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, connectMs_);
    if (n == 0) {
      last = {HttpFailure::ConnectionTimeout, "connection timed out"};
      return false;
    }
    // Writable means only that the attempt ended, a refusal included; SO_ERROR tells how.
    int error = 0;
    socklen_t size = sizeof error;
    if (n < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      last = {HttpFailure::Connection, std::strerror(error ? error : errno)};
      return false;
    }
    return true;
  }

  int socket() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) throw Failed{HttpFailure::Read, "connection closed"};
    return fd_;
  }

  void closeSocket() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void writeAll(const std::string& bytes) {
    const int fd = socket();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, writeMs_) <= 0) throw Failed{HttpFailure::Write, "write timed out"};
      // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
      // by default end the process. A partial send only advances `sent`, and the rest goes in the
      // next round.
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) throw Failed{HttpFailure::Write, std::strerror(errno)};
      sent += std::size_t(n);
    }
  }

  // More bytes into buffer_; false at the server's close.
  bool readSome() {
    const int fd = socket();
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // The limit runs anew for each wait, so a long answer that keeps arriving does not time out.
      const int ready = ::poll(&p, 1, readMs_);
      if (ready == 0) throw Failed{HttpFailure::Read, "read timed out"};
      if (ready < 0 && errno == EINTR) continue;
      char chunk[kReadSize];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n < 0) throw Failed{HttpFailure::Read, std::strerror(errno)};
      if (n == 0) return false;
      buffer_.append(chunk, std::size_t(n));
      return true;
    }
  }

  void readHead(HttpAnswer& answer) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (buffer_.size() > kHeadLimit) throw Failed{HttpFailure::Read, "answer head too long"};
      if (!readSome()) throw Failed{HttpFailure::Read, "connection closed before the answer"};
    }
    const std::string_view head(buffer_.data(), end);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view status = head.substr(0, lineEnd);
    if (status.substr(0, 5) != "HTTP/" || status.size() < 12) throw Failed{HttpFailure::Read, "not an HTTP answer"};
    // In "HTTP/1.1 200 OK" the code stands at positions 9 to 11, hence the minimum of 12
    // characters above.
    answer.status = std::atoi(std::string(status.substr(9, 3)).c_str());
    // These fields outlive the exchange on a kept connection; without the reset, the previous
    // answer's framing would apply to this one.
    length_.clear();
    chunked_ = false;
    // HTTP/1.0 closes by default and 1.1 stays open; a Connection header below overrides either.
    close_ = status.substr(0, 8) == "HTTP/1.0";
    // `at` is the line break before the next header, so the header starts at `at` + 2: after
    // "HTTP/1.1 200 OK" the break is at 15 and the header at 17.
    for (std::size_t at = lineEnd; at != std::string_view::npos && at < head.size();) {
      const std::size_t next = head.find("\r\n", at + 2);
      const std::string_view line = head.substr(at + 2, next == std::string_view::npos ? head.npos : next - at - 2);
      at = next;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = trimmed(line.substr(0, colon));
      const std::string_view value = trimmed(line.substr(colon + 1));
      if (equalsNoCase(name, "Content-Length")) length_ = std::string(value);
      if (equalsNoCase(name, "Transfer-Encoding") && equalsNoCase(value, "chunked")) chunked_ = true;
      if (equalsNoCase(name, "Connection")) close_ = equalsNoCase(value, "close");
    }
    // What remains is the start of the body, which often arrives together with the head.
    buffer_.erase(0, end + 4);
  }

  template <class Deliver>
  void readLength(std::uint64_t length, Deliver& deliver) {
    std::uint64_t left = length;
    for (;;) {
      // Never takes more than is left: with 5 left and 8 buffered, 5 are delivered and 3 stay,
      // which for a chunk begin with its closing line break.
      const std::size_t take = std::size_t(std::min<std::uint64_t>(left, buffer_.size()));
      if (take > 0) {
        deliver(buffer_.data(), take);
        buffer_.erase(0, take);
        left -= take;
      }
      if (left == 0) return;
      if (!readSome()) throw Failed{HttpFailure::Read, "connection closed before the answer's end"};
    }
  }

  template <class Deliver>
  void readToClose(Deliver& deliver) {
    // The server's close ends this body, so the connection cannot serve another call.
    close_ = true;
    do {
      if (!buffer_.empty()) deliver(buffer_.data(), buffer_.size());
      buffer_.clear();
    } while (readSome());
  }

  std::string line() {
    std::size_t end;
    while ((end = buffer_.find("\r\n")) == std::string::npos) {
      if (buffer_.size() > kHeadLimit) throw Failed{HttpFailure::Read, "chunk line too long"};
      if (!readSome()) throw Failed{HttpFailure::Read, "connection closed inside a chunk"};
    }
    std::string l = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return l;
  }

  template <class Deliver>
  void readChunked(Deliver& deliver) {
    for (;;) {
      const std::string size = line();
      char* stop = nullptr;
      // The size is hexadecimal, "1a" being 26; parsing stops at the first other character, so an
      // extension after ";" is ignored.
      const std::uint64_t n = std::strtoull(size.c_str(), &stop, 16);
      if (stop == size.c_str()) throw Failed{HttpFailure::Read, "malformed chunk size"};
      if (n == 0) break;
      readLength(n, deliver);
      // A line break follows each chunk's data, so the line read here must be empty.
      if (!line().empty()) throw Failed{HttpFailure::Read, "malformed chunk end"};
    }
    // Reads through the final empty line; bytes left unread would make alive() drop the connection
    // at the next call.
    while (!line().empty()) {
    }  // the trailers
  }

  std::string host_;
  int port_;
  int connectMs_ = 2000, readMs_ = 120000, writeMs_ = 120000;
  std::mutex mutex_;  // fd_ against stop() from another thread
  int fd_ = -1;
  std::string buffer_;
  // Kept as text so that empty can mean no length was given, unlike "0", which is a body of no
  // bytes.
  std::string length_;
  bool chunked_ = false, close_ = false;
};

}  // namespace

std::unique_ptr<HttpLine> newPlainHttpLine(const std::string& host, int port) {
  // Opens nothing yet: the address is resolved and connected at the first send().
  return std::make_unique<PlainHttpLine>(host, port);
}

}  // namespace framework
