#include "server/ConnectionServer.h"

#include "wire/rpc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int pollMs(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60000)) + (d > Clock::duration::zero() && ms == 0 ? 1 : 0);
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (rc != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// One connection's socket as cpp-httplib reads and writes it, holding each
// request to its deadline.
class Connection final : public httplib::Stream {
 public:
  Connection(int fd, const ConnectionLimits& limits, const ElasticPool* pool)
      : fd_(fd), limits_(limits), pool_(pool) {}

  enum class Next { Request, End, Park };
  // Waits for the first byte of the next request, from `idleSince`: the
  // request, or the end (idle too long, the server stopping), or the park
  // when the pool is starved (the thread is then given up).
  Next awaitRequest(Clock::time_point idleSince) {
    readyAtOnce_ = true;
    if (pos_ < end_) return Next::Request;  // pipelined after the last one
    for (;; readyAtOnce_ = false) {
      if (pool_ && pool_->stopping()) return Next::End;
      const auto idle = Clock::now() - idleSince;
      if (idle >= limits_.keepAlive) return Next::End;
      const bool starved = pool_ && pool_->starved();
      // The pressure descriptor wakes the wait when the pool starves.
      const int ready = waitReadable(starved ? Clock::duration::zero() : limits_.keepAlive - idle, true);
      if (ready < 0) return Next::End;
      if (ready == 1) return Next::Request;
      if (starved) return Next::Park;
    }
  }

  // Whether the request awaited last was there at the first look.
  bool readyAtOnce() const { return readyAtOnce_; }

  // The request's time runs from `from`.
  void beginRequest(Clock::time_point from) {
    started_ = from;
    deadline_ = started_ + limits_.request;
    late_ = false;
    endAfter_ = false;
    wrote_ = false;
  }
  bool late() const { return late_; }
  bool wrote() const { return wrote_; }
  void endAfterAnswer() { endAfter_ = true; }
  bool endsAfterAnswer() const { return endAfter_ || late_; }

  bool is_readable() const override {
    if (pos_ < end_) return true;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, pollMs(deadline_ - Clock::now())) > 0;
  }

  bool is_writable() const override {
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, pollMs(limits_.write)) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ >= end_ && !fill()) return last_;
    const std::size_t n = std::min(size, end_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) wrote_ = true;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

  // Ends the connection. When the client may still be sending (a request
  // refused before it was read whole), its bytes are read and dropped for a
  // moment first: closing over unread bytes resets the connection, and a
  // reset can destroy the answer before the client has read it.
  void close(bool drain) {
    if (drain && !(pool_ && pool_->starved())) {
      ::shutdown(fd_, SHUT_WR);
      const auto until = Clock::now() + kDrain;
      char scrap[16384];
      for (std::size_t dropped = 0; dropped < kDrainBytes;) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, pollMs(left)) <= 0) break;
        const ssize_t n = ::recv(fd_, scrap, sizeof scrap, 0);
        if (n <= 0) break;
        dropped += static_cast<std::size_t>(n);
      }
    }
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }

 private:
  static constexpr milliseconds kDrain{1000};
  static constexpr std::size_t kDrainBytes = 8u << 20;

  // 1 readable, 0 not within `wait` (or the pressure descriptor woke the
  // wait), -1 failed.
  int waitReadable(Clock::duration wait, bool wakeOnPressure) const {
    pollfd p[2] = {{fd_, POLLIN, 0}, {pool_ ? pool_->pressureFd() : -1, POLLIN, 0}};
    const int n = ::poll(p, wakeOnPressure && p[1].fd >= 0 ? 2 : 1, pollMs(wait));
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (p[0].revents) return 1;  // data, end or error: the read tells which
    return 0;
  }

  // Reads more of the request into the buffer, within its deadline.
  bool fill() {
    for (;;) {
      const auto now = Clock::now();
      const bool starved = pool_ && pool_->starved();
      // What has arrived is read before the limits are looked at: a request
      // that waited for a thread while it came in whole is no late one.
      auto wait = deadline_ - now;
      if (starved) wait = std::min<Clock::duration>(wait, limits_.slowGrace - (now - started_));
      if (wait < Clock::duration::zero()) wait = Clock::duration::zero();
      const bool wake = !starved && !(pool_ && pool_->stopping()) && wait > Clock::duration::zero();
      const int ready = waitReadable(wait, wake);
      if (ready < 0) return fail(false);
      if (ready == 1) {
        const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          last_ = n;
          return false;
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
      }
      const auto after = Clock::now();
      if (after >= deadline_) return fail(true);
      if (pool_ && pool_->starved() && after - started_ >= limits_.slowGrace) return fail(true);
    }
  }
  bool fail(bool late) {
    late_ = late_ || late;
    last_ = -1;
    return false;
  }

  const int fd_;
  const ConnectionLimits& limits_;
  const ElasticPool* pool_;
  char buffer_[4096];
  std::size_t pos_ = 0, end_ = 0;
  ssize_t last_ = 0;
  Clock::time_point started_{}, deadline_ = Clock::time_point::max();
  bool late_ = false, endAfter_ = false, wrote_ = false, readyAtOnce_ = false;
};

thread_local Connection* current = nullptr;


}  // namespace

ConnectionServer::ConnectionServer(ConnectionLimits limits) : limits_(limits) {}

ConnectionServer::~ConnectionServer() = default;

bool ConnectionServer::requestLate() { return current && current->late(); }

void ConnectionServer::endAfterAnswer() {
  if (current) current->endAfterAnswer();
}

std::string ConnectionServer::lateAnswer() {
  return wire::rpc::encodeError("null", wire::rpc::RequestTimeout,
                                "A requisição não chegou inteira dentro do tempo limite do servidor.");
}

void ConnectionServer::setPool(ElasticPool* pool) {
  pool_ = pool;
  park_ = std::make_unique<ConnectionPark>(
      [this](int fd, Clock::time_point idleSince, std::size_t left, Clock::time_point readable) {
        serve(fd, idleSince, left, readable);
      },
      [pool](std::function<void()> job) { pool->enqueue(std::move(job)); });
  pool->setBeforeShutdown([this] { park_->close(); });
}

std::size_t ConnectionServer::parked() const { return park_ ? park_->size() : 0; }

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  const auto accepted = ElasticPool::currentJobQueuedAt();
  serve(sock, accepted, keep_alive_max_count_, accepted);
  return true;
}

void ConnectionServer::serve(int sock, Clock::time_point idleSince, std::size_t left, Clock::time_point arrivedBy) {
  bool first = true;
  Connection c(sock, limits_, pool_);
  current = &c;
  bool drain = false;
  for (; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    const Connection::Next next = c.awaitRequest(idleSince);
    if (next == Connection::Next::Park) {
      current = nullptr;
      if (park_ && park_->park(sock, idleSince, idleSince + limits_.keepAlive, left)) return;
      break;
    }
    if (next == Connection::Next::End) break;
    // A request found waiting when its connection got a thread may have been
    // arriving since the connection was accepted, or seen readable in the park.
    c.beginRequest(first && c.readyAtOnce() ? arrivedBy : Clock::now());
    first = false;
    bool closed = false;
    const bool ok = process_request(c, left == 1, closed, nullptr);
    if (!ok && c.late() && !c.wrote()) {
      // Late in the request line: nothing was answered yet.
      const std::string body = lateAnswer();
      const std::string answer = "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\n"
                                 "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
      c.write(answer.data(), answer.size());
    }
    if (!ok || closed || c.endsAfterAnswer()) {
      drain = c.endsAfterAnswer();
      break;
    }
    idleSince = Clock::now();
  }
  current = nullptr;
  c.close(drain);
}

}  // namespace server
