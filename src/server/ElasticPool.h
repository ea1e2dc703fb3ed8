// The threads that serve the HTTP connections: one per open connection, from
// `keep` up to `max`; a thread that finds no work for a while ends, down to
// `keep`. Connections beyond `max` wait in order of arrival.
//
// When every thread is held and connections still wait, the pool is starved:
// it says so through starved() and through a descriptor that polls readable
// for as long as it lasts, so that connections sitting idle (or trickling) on
// a thread can give it up to the ones waiting without polling a flag.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class ElasticPool final : public httplib::TaskQueue {
 public:
  using Clock = std::chrono::steady_clock;

  ElasticPool(std::size_t keep, std::size_t max);
  ~ElasticPool() override;

  void enqueue(std::function<void()> fn) override;
  // Runs first when the pool shuts down, before its threads are joined.
  void setBeforeShutdown(std::function<void()> hook) { beforeShutdown_ = std::move(hook); }
  void shutdown() override;

  // Every thread is held and work waits for one.
  bool starved() const { return starved_.load(std::memory_order_relaxed); }
  // The pool is stopping: connections should end.
  bool stopping() const { return stoppingFlag_.load(std::memory_order_relaxed); }
  // Polls readable while the pool is starved or stopping.
  int pressureFd() const { return pressureFd_; }
  // When the job now running on this thread was queued (the moment its
  // connection was accepted).
  static Clock::time_point currentJobQueuedAt();

 private:
  struct Job {
    std::function<void()> fn;
    Clock::time_point queued;
  };
  static constexpr std::chrono::seconds kLinger{10};

  void start();
  void work(std::size_t id);
  // Recomputes starved_ and the descriptor's state; under mutex_.
  void updatePressure();

  const std::size_t keep_, max_;
  std::mutex mutex_;
  std::condition_variable wake_, gone_;
  std::deque<Job> jobs_;
  std::map<std::size_t, std::thread> threads_;
  std::vector<std::thread> ended_;  // finished, not yet joined
  std::size_t live_ = 0, idle_ = 0, nextId_ = 0;
  bool stopping_ = false;
  std::atomic<bool> starved_{false}, stoppingFlag_{false};
  int pressureFd_ = -1;
  std::function<void()> beforeShutdown_;
  bool signalled_ = false;
};

}  // namespace server
