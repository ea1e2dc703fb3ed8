// The interface thread's wait for work done on another thread (a call to the
// application server): an event loop that repaints, answers the window
// system and moves the busy indicator, while no input reaches any window but
// the indicator itself. No click, key, wheel, menu, close or activation gets
// to a screen meanwhile, so none of its handlers can run inside the wait;
// what the work produces is taken by the caller after the wait returns.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QEventLoop;

namespace framework {

class BusyWait {
 public:
  BusyWait();
  ~BusyWait();
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

  // The work is done: the wait returns. Callable from any thread, before
  // the wait has begun too.
  void wake();
  bool woken() const { return woken_; }

  // Waits until wake(). `progress`, asked a few times a second, is the
  // indicator's line under its text (asked after a cancel too, unshown). When the indicator shows a read and
  // `cancel` is given, the indicator offers "Cancelar" and takes Esc; either
  // runs `cancel` (on this thread) and the wait goes on until wake().
  // With `showAfterMs` at 0 or more and no indicator shown, a "Carregando..."
  // one shows once the wait has lasted that long (a quick wait shows none)
  // and goes with the wait. Returns whether the user cancelled.
  bool run(const std::function<QString()>& progress, const std::function<void()>& cancel, int showAfterMs = -1);

 private:
  QObject waker_;  // on the interface thread: wake() reaches it as a queued call
  std::atomic<bool> woken_{false};
  QEventLoop* loop_ = nullptr;
};

}  // namespace framework
