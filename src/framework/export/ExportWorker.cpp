/*
 * Runs an ExportWriter on its own thread, fed through a short queue. The flags, queue and state
 * are shared under mutex_, while the slow calls to the writer and to wake_ are made with it
 * unlocked.
 */
#include "framework/export/ExportWorker.h"

namespace framework {

ExportWorker::ExportWorker(std::unique_ptr<ExportWriter> writer, std::function<void()> wake)
    : writer_(std::move(writer)), wake_(std::move(wake)), thread_([this] { run(); }) {}

ExportWorker::~ExportWorker() {
  cancel();
  thread_.join();
}

bool ExportWorker::wantsRows() const {
  std::lock_guard lock(mutex_);
  // add() does not enforce this limit, so the caller has to ask here first.
  return !finishing_ && !cancelled_ && !state_.ended && int(queue_.size()) < kQueuedRuns;
}

void ExportWorker::add(ExportRows rows) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(rows));
  }
  changed_.notify_one();
}

void ExportWorker::finish() {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_one();
}

void ExportWorker::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_one();
}

ExportWorker::State ExportWorker::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void ExportWorker::run() {
  std::exception_ptr error;
  bool committed = false;
  try {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return cancelled_ || finishing_ || !queue_.empty(); });
      if (cancelled_) break;
      if (queue_.empty()) {  // finishing, with every run written
        lock.unlock();
        writer_->close();
        lock.lock();
        // close() ran unlocked, so a cancel may have come meanwhile; once commit() starts, a
        // cancel no longer stops it.
        if (cancelled_) break;
        lock.unlock();
        writer_->commit();
        committed = true;
        break;
      }
      ExportRows rows = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      wake_();  // room for another run
      writer_->write(rows);
      lock.lock();
      state_.written += rows.count();
      lock.unlock();
      wake_();
    }
  } catch (...) {
    error = std::current_exception();
  }
  // Before `ended` is set, so that whoever sees the end finds the temporary file already gone.
  writer_.reset();  // here, on this thread: removes what was not committed
  {
    std::lock_guard lock(mutex_);
    state_.ended = true;
    state_.committed = committed;
    state_.error = error;
    queue_.clear();
  }
  wake_();
}

}  // namespace framework
