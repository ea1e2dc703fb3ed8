/*
 * Watches idle sockets from a single thread and keeps two indexes of them under one mutex: by
 * descriptor for events, by expiry time for timeouts. Both change together under that lock. The
 * thread sleeps until a socket has an event, the earliest expiry comes or the eventfd is written.
 * A parked socket then leaves either as a job for the pool or by being closed.
 */
#include "server/ConnectionPark.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace server {

ConnectionPark::ConnectionPark(Resume resume, Enqueue enqueue)
    : resume_(std::move(resume)), enqueue_(std::move(enqueue)), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
  watcher_ = std::thread([this] { watch(); });
}

ConnectionPark::~ConnectionPark() {
  // Joins the watcher first, so it no longer uses the two descriptors closed below.
  close();
  ::close(epoll_);
  ::close(wake_);
}

bool ConnectionPark::park(int fd, Clock::time_point idleSince, Clock::time_point expires, std::size_t requestsLeft) {
  std::lock_guard lock(mutex_);
  if (closed_ || epoll_ < 0) return false;
  epoll_event e{};
  // One event, then the connection is off the set until parked again.
  e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  e.data.fd = fd;
  // An event may fire at once, but the watch needs the mutex to handle it and so finds the entry
  // added below.
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) != 0) return false;
  parked_[fd] = {idleSince, expires, requestsLeft};
  const bool first = byExpiry_.empty() || expires < byExpiry_.begin()->first;
  byExpiry_.emplace(expires, fd);
  if (first) {
    // The watch sleeps until the earliest expiry: it has to look again.
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  return true;
}

void ConnectionPark::close() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  // Joined without the lock, because the watcher takes it to see closed_.
  if (watcher_.joinable()) watcher_.join();
  std::lock_guard lock(mutex_);
  for (const auto& [fd, p] : parked_) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
  }
  parked_.clear();
  byExpiry_.clear();
}

std::size_t ConnectionPark::size() const {
  std::lock_guard lock(mutex_);
  return parked_.size();
}

void ConnectionPark::watch() {
  std::vector<epoll_event> events(256);
  for (;;) {
    int waitMs = -1;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      if (!byExpiry_.empty()) {
        const auto left = byExpiry_.begin()->first - Clock::now();
        // The cast drops fractions, so 0.4 ms left would give 0 and spin; adding 1 waits 1 ms. An
        // overdue expiry clamps to 0, since a negative wait would never time out.
        waitMs = static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1, 0, 60000));
      }
    }
    const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), waitMs);
    // Filled under the lock but enqueued after its release, so enqueue_ never runs with the mutex
    // held.
    std::vector<std::function<void()>> resumed;
    const auto seen = Clock::now();
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      // Events go before expiries: a connection readable just as its time runs out is resumed, not
      // closed. A failed wait gives -1 and skips the loop.
      for (int i = 0; i < n; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == wake_) {
          // Reading resets the eventfd's counter; otherwise every later wait would return at once.
          std::uint64_t drained = 0;
          (void)!::read(wake_, &drained, sizeof drained);
          continue;
        }
        auto at = parked_.find(fd);
        if (at == parked_.end()) continue;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        const Parked p = at->second;
        byExpiry_.erase({p.expires, fd});
        parked_.erase(at);
        resumed.push_back([this, fd, p, seen] { resume_(fd, p.idleSince, p.requestsLeft, seen); });
      }
      // Silent past their keep-alive time: closed as the server would close
      // an idle connection it held on a thread.
      const auto now = Clock::now();
      while (!byExpiry_.empty() && byExpiry_.begin()->first <= now) {
        const int fd = byExpiry_.begin()->second;
        byExpiry_.erase(byExpiry_.begin());
        parked_.erase(fd);
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      }
    }
    for (auto& job : resumed) enqueue_(std::move(job));
  }
}

}  // namespace server
