#include "toolkit/Form.h"

#include "toolkit/AccessibleRoles.h"
#include "toolkit/ErrorReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

namespace toolkit {

Form::Form(QWidget* parent) : QWidget(parent) { installAccessibleRoles(); }

Form::~Form() { machine_.destroying(); }

void Form::setCaption(const QString& text) {
  setWindowTitle(text);
  if (subWindow_) subWindow_->setWindowTitle(text);
}

QWidget* Form::container() const {
  if (subWindow_) return subWindow_;
  return const_cast<Form*>(this);
}

void Form::setSubWindow(QMdiSubWindow* sub) {
  subWindow_ = sub;
  machine_.followArea(sub ? sub->mdiArea() : nullptr);
}

void Form::Show() { machine_.show(); }

int Form::ShowModal() {
  placeOverActiveWindow();
  return machine_.showModal();
}

void Form::placeOverActiveWindow() {
  QWidget* over = QApplication::activeWindow();
  if (subWindow_ || placed_ || !over || over == this) return;
  move(over->frameGeometry().center() - QPoint(width() / 2, height() / 2));
  placed_ = true;
}

bool Form::followsWindowActivation() const { return isWindow() && !subWindow_ && style_ == FormStyle::Normal; }

bool Form::event(QEvent* event) {
  // Qt also hands a window's activation to the widgets inside it (an MDI
  // child hears its main window's): only the form's own window counts.
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (followsWindowActivation() && QApplication::activeWindow() == this) machine_.windowActivated();
      break;
    case QEvent::WindowDeactivate:
      if (followsWindowActivation()) {
        QWidget* nowActive = QApplication::activeWindow();
        // Still (or again) the active window: the activation came back while
        // Qt was still telling of its going; the widgets inside need not know.
        if (nowActive == this || machine_.windowDeactivated(nowActive)) return true;
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void Form::fitToScreen() {
  if (!isWindow() || !screen()) return;
  const QRect room = screen()->availableGeometry();
  const QRect frame = frameGeometry();
  const QSize margins = frame.size() - size();
  const QSize most = (room.size() - margins).expandedTo(QSize(1, 1));
  if (width() > most.width() || height() > most.height()) {
    const QSize fitted = size().boundedTo(most);
    if (minimumSize() == maximumSize())
      setFixedSize(fitted);
    else
      resize(fitted.expandedTo(minimumSize()));
  }
  QRect placed(frameGeometry().topLeft(), size() + margins);
  if (placed.right() > room.right()) placed.moveRight(room.right());
  if (placed.bottom() > room.bottom()) placed.moveBottom(room.bottom());
  if (placed.left() < room.left()) placed.moveLeft(room.left());
  if (placed.top() < room.top()) placed.moveTop(room.top());
  if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
}

void Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) fitToScreen();
  // A window system restoring a minimized window is no showing.
  if (!event->spontaneous()) machine_.shownByQt();
}

void Form::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) machine_.hidden();
}

void Form::closeEvent(QCloseEvent* event) {
  // The window's own close button: the same road as Close(); the action is
  // carried out there, so Qt must not close the window a second time.
  event->ignore();
  guarded([this] { Close(); });
}

void Form::setWindowStateTo(WindowState state) {
  QWidget* w = container();
  switch (state) {
    case WindowState::Normal:
      w->showNormal();
      break;
    case WindowState::Minimized:
      w->showMinimized();
      break;
    case WindowState::Maximized:
      w->showMaximized();
      break;
  }
}

WindowState Form::windowStateNow() const {
  const Qt::WindowStates s = container()->windowState();
  if (s & Qt::WindowMaximized) return WindowState::Maximized;
  if (s & Qt::WindowMinimized) return WindowState::Minimized;
  return WindowState::Normal;
}

void Form::focusControl(QWidget* control) {
  if (!control) return;
  if (QApplication::activeWindow() != control->window()) activateNow(control->window());
  control->setFocus(Qt::OtherFocusReason);
}

void Form::runCreate() {
  if (onCreate) onCreate(this);
}

}  // namespace toolkit
