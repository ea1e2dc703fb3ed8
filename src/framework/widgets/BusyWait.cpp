#include "framework/widgets/BusyWait.h"

#include "framework/widgets/BusyIndicator.h"
#include "framework/widgets/InputBlock.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace framework {

namespace {
// How often the indicator's line is brought up to date.
constexpr int kProgressMs = 100;
}  // namespace

BusyWait::BusyWait() = default;

BusyWait::~BusyWait() = default;

void BusyWait::wake() {
  // The queued call runs on the interface thread, in whichever loop turns
  // there (this wait's own, or an outer one while another call is awaited).
  QMetaObject::invokeMethod(
      &waker_,
      [this] {
        woken_ = true;
        if (loop_) loop_->quit();
      },
      Qt::QueuedConnection);
}

bool BusyWait::run(const std::function<QString()>& progress, const std::function<void()>& cancel, int showAfterMs) {
  bool cancelled = false, offered = false, shownHere = false;
  auto onCancel = [&] {
    if (cancelled) return;
    cancelled = true;
    offerBusyIndicatorCancel({});
    setBusyIndicatorProgress(QStringLiteral("Cancelando..."));
    cancel();
  };
  // Input goes to the indicator alone, and to its Cancelar when a read's.
  std::optional<InputBlock> block;
  auto guard = [&] {
    offered = cancel && BusyIndicatorKind() == aviLoading;
    block.reset();
    block.emplace(BusyIndicatorWidget(), offered ? std::function<void()>(onCancel) : std::function<void()>());
    if (offered) offerBusyIndicatorCancel(onCancel);
  };
  guard();
  QTimer late;
  if (showAfterMs >= 0 && !BusyIndicatorShown()) {
    late.setSingleShot(true);
    late.setInterval(showAfterMs);
    QObject::connect(&late, &QTimer::timeout, &waker_, [&] {
      if (woken_) return;
      ActiveShowAvi(nullptr, aviLoading);
      shownHere = true;
      guard();
      if (progress) setBusyIndicatorProgress(progress());
    });
    late.start();
  }
  QTimer ticks;
  ticks.setInterval(kProgressMs);
  if (progress)
    // Asked after a cancel too (its text no longer shown): the work may
    // have to be stopped again, as a connection still being made is.
    QObject::connect(&ticks, &QTimer::timeout, &waker_, [&] {
      const QString line = progress();
      if (!cancelled) setBusyIndicatorProgress(line);
    });
  ticks.start();
  QEventLoop loop;
  loop_ = &loop;
  // A wake that came before the loop turned is already queued: it quits it.
  if (!woken_) loop.exec();
  loop_ = nullptr;
  if (offered) offerBusyIndicatorCancel({});
  block.reset();
  if (shownHere) DeactiveShowAvi();
  return cancelled;
}

}  // namespace framework
