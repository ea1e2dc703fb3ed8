/*
 * Runs queued jobs on threads started on demand, which end after ten seconds without work.
 * enqueue() starts a thread or wakes a waiting one, and work() takes jobs in order. A leaving
 * thread cannot join itself, so it hands its std::thread to ended_, which the next enqueue() that
 * starts a thread, or shutdown(), joins. mutex_ guards the queue and the counters.
 */
#include "server/ElasticPool.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace server {

namespace {
thread_local ElasticPool::Clock::time_point jobQueuedAt{};
}

ElasticPool::ElasticPool(std::size_t keep, std::size_t max)
    : keep_(std::max<std::size_t>(1, keep)), max_(std::max(keep_, max)),
      pressureFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ElasticPool::~ElasticPool() {
  shutdown();
  if (pressureFd_ >= 0) ::close(pressureFd_);
}

ElasticPool::Clock::time_point ElasticPool::currentJobQueuedAt() { return jobQueuedAt; }

void ElasticPool::enqueue(std::function<void()> fn) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(fn), Clock::now()});
    // A notified thread counts as idle until it retakes the lock, but its job is still queued too:
    // 3 jobs against 2 idle threads start one more.
    if (jobs_.size() > idle_ && live_ < max_ && !stopping_) {
      ended.swap(ended_);
      start();
    } else {
      wake_.notify_one();
    }
    updatePressure();
  }
  for (auto& t : ended) t.join();
}

void ElasticPool::shutdown() {
  if (auto hook = std::move(beforeShutdown_)) hook();
  std::vector<std::thread> ended;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    stoppingFlag_ = true;
    updatePressure();
    wake_.notify_all();
    // Threads empty the queue before they heed stopping_, so this waits for queued jobs too.
    gone_.wait(lock, [&] { return live_ == 0; });
    ended.swap(ended_);
  }
  for (auto& t : ended) t.join();
}

void ElasticPool::start() {
  const std::size_t id = nextId_++;
  ++live_;
  // The new thread blocks on mutex_, held by the caller, so its entry is in threads_ before work()
  // looks it up.
  threads_.emplace(id, std::thread([this, id] { work(id); }));
}

void ElasticPool::work(std::size_t id) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    updatePressure();
    const bool woken = wake_.wait_for(lock, kLinger, [&] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      updatePressure();
      lock.unlock();
      jobQueuedAt = job.queued;
      job.fn();
      // Destroys what the job captured while the lock is still released.
      job.fn = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_ || (!woken && live_ > keep_)) break;
  }
  --live_;
  updatePressure();
  auto self = threads_.find(id);
  ended_.push_back(std::move(self->second));
  threads_.erase(self);
  gone_.notify_all();
}

void ElasticPool::updatePressure() {
  // Jobs that no waiting thread will take, and no thread left to start.
  const bool starved = jobs_.size() > idle_ && live_ >= max_;
  starved_.store(starved, std::memory_order_relaxed);
  const bool signal = starved || stopping_;
  // Acting only on a change keeps the counter at 0 or 1, so one read clears it.
  if (signal == signalled_ || pressureFd_ < 0) return;
  signalled_ = signal;
  std::uint64_t value = 1;
  // Level, not edge: the counter stays above zero, and the descriptor
  // readable for every poller, until the pressure is gone.
  if (signal)
    (void)!::write(pressureFd_, &value, sizeof value);
  else
    (void)!::read(pressureFd_, &value, sizeof value);
}

}  // namespace server
