#include "toolkit/Form.h"

#include "toolkit/ErrorReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <utility>

namespace toolkit {

namespace {

QPointer<Form>& currentForm() {
  static QPointer<Form> form;
  return form;
}

// Watches which top-level window the application activates: a form that
// becomes active after another window was runs its activation handler.
class ActivationTracker : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::WindowActivate || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    auto* form = qobject_cast<Form*>(widget);
    if (form && form->formStyle() == FormStyle::Normal) {
      if (currentForm() != form) {
        currentForm() = form;
        form->runActivate();
      }
    } else {
      currentForm() = nullptr;
    }
    return false;
  }
};

void installActivationTracker() {
  static ActivationTracker* tracker = nullptr;
  if (!tracker && qApp) {
    tracker = new ActivationTracker;
    tracker->setParent(qApp);
    qApp->installEventFilter(tracker);
  }
}

int nesting(const QWidget* w) {
  int d = 0;
  for (; w; w = w->parentWidget()) ++d;
  return d;
}

bool within(const QWidget* container, const QWidget* w) {
  return w && (container == w || container->isAncestorOf(w));
}

}  // namespace

Form* activeForm() { return currentForm(); }

void activateNow(QWidget* window) {
  if (!window) return;
  window = window->window();
  window->activateWindow();
  // The window system answers activateWindow() later, or never without a
  // window manager. Its answer is taken now, so that it cannot arrive after
  // another window has become active; and where none comes, the application's
  // own notion of the active window is set, so that focus and activation
  // handlers follow at once.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
}

Form::Form(QWidget* parent) : QWidget(parent) {
  installActivationTracker();
  connect(qApp, &QApplication::focusChanged, this, &Form::focusChanged);
}

Form::~Form() {
  // The widget's own destruction moves the focus; this form must not hear it.
  disconnect(qApp, nullptr, this, nullptr);
  if (modalLoop_) modalLoop_->quit();
}

void Form::setCaption(const QString& text) {
  setWindowTitle(text);
  if (subWindow_) subWindow_->setWindowTitle(text);
}

QWidget* Form::container() const {
  if (subWindow_) return subWindow_;
  return const_cast<Form*>(this);
}

void Form::Show() {
  // The activation the showing brings arrives inside this call: activateNow
  // and the MDI area deliver it before they return. Handlers are guarded, so
  // nothing here throws.
  QPointer<Form> self(this);
  showing_ = true;
  if (subWindow_) {
    subWindow_->show();
    QWidget::show();
    subWindow_->raise();
    if (auto* area = subWindow_->mdiArea()) area->setActiveSubWindow(subWindow_);
  } else {
    show();
    raise();
    activateNow(this);
  }
  if (self) showing_ = false;
}

int Form::ShowModal() {
  ModalScope scope;
  QPointer<Form> self(this);
  auto result = std::make_shared<int>(mrNone);
  modalResult_ = mrNone;
  QEventLoop loop;
  modalLoop_ = &loop;
  container()->setWindowModality(Qt::ApplicationModal);
  // A modal showing must begin as a fresh activation, even when the form was
  // the last active form before it was hidden.
  if (currentForm() == this) currentForm() = nullptr;
  // A top-level form that nobody placed opens centred over the window it
  // stands in front of, as a dialog does.
  QWidget* over = QApplication::activeWindow();
  if (!subWindow_ && !placed_ && over && over != this) {
    move(over->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    placed_ = true;
  }
  Show();
  auto conn = connect(this, &QObject::destroyed, &loop, [&loop] { loop.quit(); });
  if (container()->isVisible()) loop.exec(QEventLoop::DialogExec);
  disconnect(conn);
  if (!self) return *result;
  modalLoop_ = nullptr;
  container()->setWindowModality(Qt::NonModal);
  return modalResult_;
}

void Form::setModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && modalLoop_) Close();
}

bool Form::Close() {
  if (closing_) return false;
  closing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{closing_};
  CloseAction action = style_ == FormStyle::MDIChild ? CloseAction::Minimize : CloseAction::Hide;
  if (onClose) onClose(this, action);
  carryOut(action);
  return action == CloseAction::Hide || action == CloseAction::Free;
}

void Form::carryOut(CloseAction action) {
  switch (action) {
    case CloseAction::None:
      return;
    case CloseAction::Minimize:
      if (subWindow_)
        subWindow_->showMinimized();
      else
        showMinimized();
      return;
    case CloseAction::Hide:
      container()->hide();
      break;
    case CloseAction::Free:
      container()->hide();
      container()->deleteLater();
      break;
  }
  if (modalLoop_) modalLoop_->quit();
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

void Form::setEnterHandler(QWidget* control, Handler handler) {
  enterBindings_.push_back({control, std::move(handler)});
}

void Form::runCreate() {
  if (onCreate) onCreate(this);
}

void Form::runActivate() {
  // Only the first activation of a showing is the showing's: one that comes
  // while its handler runs (a message box it shows closes) is a return.
  QPointer<Form> self(this);
  const bool outer = activatedByShowing_;
  activatedByShowing_ = std::exchange(showing_, false);
  guarded([this] {
    if (onActivate) onActivate(this);
  });
  if (self) activatedByShowing_ = outer;
}

void Form::focusChanged(QWidget*, QWidget* now) {
  if (!now || now == activeControl_ || !within(this, now)) return;
  QPointer<QWidget> previous = activeControl_;
  activeControl_ = now;
  std::vector<EnterBinding*> entered;
  for (auto& b : enterBindings_)
    if (b.control && within(b.control, now) && !within(b.control, previous)) entered.push_back(&b);
  std::stable_sort(entered.begin(), entered.end(),
                   [](EnterBinding* a, EnterBinding* b) { return nesting(a->control) < nesting(b->control); });
  // Copies: a handler may register or remove bindings.
  std::vector<std::pair<QPointer<QWidget>, Handler>> run;
  for (auto* b : entered) run.emplace_back(b->control, b->handler);
  for (auto& entry : run) {
    QPointer<QWidget>& control = entry.first;
    Handler& handler = entry.second;
    if (control) guarded([&] { handler(control); });
  }
}

ModalScope::ModalScope() : previous_(QApplication::activeWindow()) {}

ModalScope::~ModalScope() {
  if (previous_ && previous_->isVisible()) activateNow(previous_);
}

}  // namespace toolkit
