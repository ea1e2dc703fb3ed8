// Helpers for tests that drive modal windows: a modal loop blocks the test, so
// what must happen inside it is scheduled beforehand and runs from the loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testsupport {

// Runs `action` once, from the event loop, as soon as `ready` holds; gives up
// after `timeoutMs` and then runs `onTimeout` (which should end the modal loop).
inline void runWhen(std::function<bool()> ready, std::function<void()> action, int timeoutMs = 10000,
                    std::function<void()> onTimeout = {}) {
  auto* timer = new QTimer(qApp);
  auto elapsed = std::make_shared<int>(0);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    *elapsed += 5;
    if (ready()) {
      timer->stop();
      timer->deleteLater();
      action();
    } else if (*elapsed > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      if (onTimeout) onTimeout();
    }
  });
  timer->start();
}

// The visible message box, if any.
inline QMessageBox* visibleMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Answers the next message box by the button whose caption (without "&") is
// `button`, keeping its text in `text` when given. The box is answered once it
// is the active window (or has been shown for a second without becoming it):
// the offscreen platform activates a shown window later, and an activation
// that arrives after the box has closed leaves no window active, so the one
// below would never hear that the box went away.
inline void answerMessageBox(const QString& button, QString* text = nullptr, int timeoutMs = 10000) {
  auto shownFor = std::make_shared<QElapsedTimer>();
  runWhen([shownFor] {
            QMessageBox* box = visibleMessageBox();
            if (!box) return false;
            if (!shownFor->isValid()) shownFor->start();
            return QApplication::activeWindow() == box || shownFor->elapsed() > 1000;
          },
          [=] {
            QMessageBox* box = visibleMessageBox();
            if (text) *text = box->text();
            for (QAbstractButton* b : box->buttons())
              if (b->text().remove(QLatin1Char('&')) == button) {
                b->click();
                return;
              }
            box->reject();
          },
          timeoutMs);
}

// Answers the next message box by a key pressed on it (Enter presses its
// default button), once it is the active window; its text in `text`.
inline void pressInMessageBox(int key, QString* text = nullptr, int timeoutMs = 10000) {
  runWhen([] { return visibleMessageBox() && QApplication::activeWindow() == visibleMessageBox(); },
          [=] {
            QMessageBox* box = visibleMessageBox();
            if (text) *text = box->text();
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
          },
          timeoutMs);
}

// A visible top-level widget with this object name.
inline QWidget* visibleWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == name) return w;
  return nullptr;
}

}  // namespace testsupport
