#include "framework/widgets/BusyWait.h"

#include "framework/widgets/BusyIndicator.h"
#include "framework/widgets/InputBlock.h"

#include <QEventLoop>
#include <QTimer>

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

bool BusyWait::run(const std::function<QString()>& progress, const std::function<void()>& cancel) {
  bool cancelled = false;
  const bool offered = cancel && BusyIndicatorKind() == aviLoading;
  auto onCancel = [&] {
    if (cancelled) return;
    cancelled = true;
    offerBusyIndicatorCancel({});
    setBusyIndicatorProgress(QStringLiteral("Cancelando..."));
    cancel();
  };
  const InputBlock block(BusyIndicatorWidget(), offered ? std::function<void()>(onCancel) : std::function<void()>());
  if (offered) offerBusyIndicatorCancel(onCancel);
  QTimer ticks;
  ticks.setInterval(kProgressMs);
  if (progress)
    QObject::connect(&ticks, &QTimer::timeout, &waker_, [&] {
      if (!cancelled) setBusyIndicatorProgress(progress());
    });
  ticks.start();
  QEventLoop loop;
  loop_ = &loop;
  // A wake that came before the loop turned is already queued: it quits it.
  if (!woken_) loop.exec();
  loop_ = nullptr;
  if (offered) offerBusyIndicatorCancel({});
  return cancelled;
}

}  // namespace framework
