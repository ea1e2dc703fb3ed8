// Idle connections held without a thread: while every thread of the pool is
// held and connections wait for one, a connection that has no request to read
// is parked here, in one epoll set watched by one thread, and goes back to the
// pool's queue when its next request starts to arrive; one that stays silent
// past its keep-alive time is closed here. Thousands of idle connections then
// cost a descriptor each, never a thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace server {

class ConnectionPark {
 public:
  using Clock = std::chrono::steady_clock;
  // Serves a connection again, on the pool; `readable` is when the park saw
  // its next request begin to arrive.
  using Resume =
      std::function<void(int fd, Clock::time_point idleSince, std::size_t requestsLeft, Clock::time_point readable)>;
  // Hands a job to the pool.
  using Enqueue = std::function<void(std::function<void()>)>;

  ConnectionPark(Resume resume, Enqueue enqueue);
  ~ConnectionPark();
  ConnectionPark(const ConnectionPark&) = delete;
  ConnectionPark& operator=(const ConnectionPark&) = delete;

  // Takes the connection over until it is readable (then resumed) or its
  // idle time `expires` (then closed). False when the park is closed: the
  // caller still owns the connection.
  bool park(int fd, Clock::time_point idleSince, Clock::time_point expires, std::size_t requestsLeft);
  // Closes every parked connection and parks no more.
  void close();
  std::size_t size() const;

 private:
  struct Parked {
    Clock::time_point idleSince, expires;
    std::size_t requestsLeft;
  };
  void watch();

  Resume resume_;
  Enqueue enqueue_;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd: ends the watch
  mutable std::mutex mutex_;
  std::map<int, Parked> parked_;
  std::set<std::pair<Clock::time_point, int>> byExpiry_;
  bool closed_ = false;
  std::thread watcher_;
};

}  // namespace server
