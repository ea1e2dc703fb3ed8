// The writing half of an export on a thread of its own: the user-interface
// thread takes runs of rows from the grid (ExportSnapshot) and hands them
// over; the worker writes them with its ExportWriter, in order, and puts the
// file in place when told that no more will come. The queue between them
// holds a few runs, so memory stays that of a few runs whatever the rows.
//
// A cancel is seen between runs and between the closing of the file and its
// commit: a cancelled export leaves the old file (or none) and nothing else.
// The writer is destroyed on the worker's thread, which removes what it wrote
// when it was not committed.
#pragma once

#include "framework/export/GridExport.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace framework {

class ExportWorker {
 public:
  // `wake` is called on the worker's thread each time it took a run, wrote
  // one or ended; it should only post to the thread that waits (a queued
  // call), never touch a widget.
  ExportWorker(std::unique_ptr<ExportWriter> writer, std::function<void()> wake);
  // Cancels unless ended, and waits for the thread.
  ~ExportWorker();
  ExportWorker(const ExportWorker&) = delete;
  ExportWorker& operator=(const ExportWorker&) = delete;

  // Whether the queue has room for another run.
  bool wantsRows() const;
  void add(ExportRows rows);
  // No more runs: once the last is written, the file is put in place.
  void finish();
  void cancel();

  struct State {
    int written = 0;         // rows
    bool ended = false;      // the thread has nothing more to do
    bool committed = false;  // the file is in place
    std::exception_ptr error;
  };
  State state() const;

  // Runs of rows waiting at most.
  static constexpr int kQueuedRuns = 4;

 private:
  void run();

  std::unique_ptr<ExportWriter> writer_;  // the worker's alone once started
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ExportRows> queue_;
  bool finishing_ = false, cancelled_ = false;
  State state_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace framework
