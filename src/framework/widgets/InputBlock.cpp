#include "framework/widgets/InputBlock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

namespace framework {

InputBlock::InputBlock(QWidget* allowed, std::function<void()> onEscape)
    : allowed_(allowed), onEscape_(std::move(onEscape)) {
  qApp->installEventFilter(this);
}

InputBlock::~InputBlock() { qApp->removeEventFilter(this); }

bool InputBlock::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (onEscape_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) onEscape_();
        return true;
      }
      [[fallthrough]];
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
      if (isAllowed(watched)) return false;
      // Accepted: a key the focus widget "takes" fires no shortcut.
      if (event->type() == QEvent::ShortcutOverride) event->accept();
      return true;
    case QEvent::Close:
      if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow() || isAllowed(watched)) return false;
      event->ignore();
      return true;
    // A form runs its activation handler when its window becomes active: the
    // window system's word of a change waits until the form may hear it.
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      return watched->isWidgetType() && !isAllowed(watched);
    default:
      return false;
  }
}

bool InputBlock::isAllowed(QObject* watched) const {
  if (!allowed_) return false;
  for (QObject* o = watched; o; o = o->parent())
    if (o == allowed_) return true;
  // The allowed window's own handle.
  return watched->isWindowType() && static_cast<QObject*>(allowed_->windowHandle()) == watched;
}

}  // namespace framework
