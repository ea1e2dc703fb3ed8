// Whether a widget is what the user sees at its place in a window: a child of
// that window, shown, and the last (topmost) of the window's shown children
// at its centre. Qt paints siblings in their order, raise() putting one last.
#pragma once

#include <QWidget>

namespace testsupport {

inline bool inFrontOf(const QWidget* widget, const QWidget* window) {
  if (!widget || !window || widget->parentWidget() != window || !widget->isVisible()) return false;
  const QPoint centre = widget->geometry().center();
  const QWidget* last = nullptr;
  for (const QObject* child : window->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w && !w->isWindow() && w->isVisible() && w->geometry().contains(centre)) last = w;
  }
  return last == widget;
}

}  // namespace testsupport
