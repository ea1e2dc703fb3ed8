// Thousands of plain TCP connections opened at once, all driven from one
// thread with poll(): for the tests that open far more connections than the
// server has threads, and check that every one of them is answered.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testing_server {

// Raises this process's descriptor limit to its hard limit; returns the limit.
inline long raiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<long>(limit.rlim_cur);
}

// The most connections the kernel completes and queues for any listener
// before it accepts them (somaxconn, which caps every listener's backlog). A
// burst beyond a listener's queue is dropped and left to TCP's retransmissions.
inline int kernelQueueLimit() {
  int somaxconn = 4096;
  if (std::FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
    if (std::fscanf(f, "%d", &somaxconn) != 1 || somaxconn <= 0) somaxconn = 4096;
    std::fclose(f);
  }
  return somaxconn;
}

class ConnectionBurst {
 public:
  // Opens `n` connections to the port on loopback without waiting for any.
  ConnectionBurst(int port, int n) : conns_(static_cast<std::size_t>(n)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (Conn& c : conns_) {
      c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (c.fd < 0 || (::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)) {
        failure_ = std::strerror(errno);
        return;
      }
    }
  }
  ~ConnectionBurst() {
    for (Conn& c : conns_)
      if (c.fd >= 0) ::close(c.fd);
  }
  ConnectionBurst(const ConnectionBurst&) = delete;

  // Empty when every connection could be started.
  const std::string& failure() const { return failure_; }

  // Waits until every connection is established, or `limit` has passed;
  // returns how many are.
  int established(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      int up = 0;
      for (const Conn& c : conns_) {
        if (c.connected) {
          ++up;
          continue;
        }
        fds.push_back({c.fd, POLLOUT, 0});
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (fds.empty() || left.count() <= 0) return up;
      if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
      std::size_t k = 0;
      for (Conn& c : conns_) {
        if (c.connected) continue;
        if (fds[k++].revents & POLLOUT) {
          int error = 0;
          socklen_t size = sizeof error;
          c.connected = ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
      }
    }
  }

  // Sends `request` on every connection as soon as it can take it, then reads
  // until the server closes it, the connection fails, or `limit` has passed.
  void exchange(const std::string& request, std::chrono::milliseconds limit) {
    std::size_t finished = 0;
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<pollfd> fds;
    while (finished < conns_.size() && std::chrono::steady_clock::now() < until) {
      fds.clear();
      for (const Conn& c : conns_)
        if (!c.done) fds.push_back({c.fd, static_cast<short>(c.sent < request.size() ? POLLOUT : POLLIN), 0});
      if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
      std::size_t k = 0;
      for (Conn& c : conns_) {
        if (c.done) continue;
        const pollfd& p = fds[k++];
        if (!p.revents) continue;
        if (c.sent < request.size()) {
          const ssize_t w = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
          if (w > 0) {
            c.sent += static_cast<std::size_t>(w);
          } else if (errno != EAGAIN) {
            c.error = errno;
            c.done = true;
            ++finished;
          }
          continue;
        }
        char buf[8192];
        const ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
        if (r > 0) {
          c.got.append(buf, static_cast<std::size_t>(r));
        } else if (r == 0 || errno != EAGAIN) {
          if (r < 0) c.error = errno;
          c.done = true;
          ++finished;
        }
      }
    }
    requestSize_ = request.size();
  }

  // How many connections got what `answered` accepts; the others are
  // described in `others` (what was sent, how the connection ended, what came).
  int answered(const std::function<bool(const std::string&)>& accepted, std::string& others) const {
    int n = 0;
    for (const Conn& c : conns_) {
      if (accepted(c.got)) {
        ++n;
        continue;
      }
      if (others.size() > 4000) continue;
      others += "\n  sent " + std::to_string(c.sent) + " of " + std::to_string(requestSize_) + " bytes, " +
                (c.done ? c.error ? std::string("failed: ") + std::strerror(c.error) : "closed by the server"
                        : "still open") +
                ", got: " + (c.got.empty() ? "nothing" : c.got.substr(0, 400));
    }
    return n;
  }

 private:
  struct Conn {
    int fd = -1;
    bool connected = false;
    std::size_t sent = 0;
    std::string got;
    bool done = false;
    int error = 0;  // errno of a failed send or receive
  };
  std::vector<Conn> conns_;
  std::string failure_;
  std::size_t requestSize_ = 0;
};

}  // namespace testing_server
