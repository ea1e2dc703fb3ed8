#include "toolkit/FormMachine.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <QApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <utility>

namespace toolkit {

namespace {

int nesting(const QWidget* w) {
  int d = 0;
  for (; w; w = w->parentWidget()) ++d;
  return d;
}

bool within(const QWidget* container, const QWidget* w) { return w && (container == w || container->isAncestorOf(w)); }

// The application tells each focus move once, to all who listen
// (QApplication::focusChanged); this one listener hands the move to the forms
// it happened in: those that hold the newly focused control, within its
// window. It keeps nothing of its own.
class FocusRouter : public QObject {
 public:
  explicit FocusRouter(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) { FormMachine::routeFocus(now); });
  }
};

void listenToFocusMoves() {
  static QPointer<FocusRouter> router;
  if (!router && qApp) router = new FocusRouter(qApp);
}

}  // namespace

struct FormMachine::ModalRun {
  QEventLoop loop;
  int result = mrNone;
  bool ended = false;
};

FormMachine::FormMachine(Form& form) : form_(form) { listenToFocusMoves(); }

FormMachine::~FormMachine() = default;

void FormMachine::routeFocus(QWidget* now) {
  // A handler may delete a form or the control: each is reached while alive.
  std::vector<QPointer<Form>> forms;
  for (QWidget* w = now; w; w = w->parentWidget()) {
    if (auto* form = qobject_cast<Form*>(w)) forms.emplace_back(form);
    if (w->isWindow()) break;
  }
  QPointer<QWidget> control(now);
  for (const QPointer<Form>& form : forms)
    if (form && control) form->machine_.focusMoved(control);
}

void FormMachine::setEnterHandler(QWidget* control, Handler handler) {
  enterBindings_.push_back({control, std::move(handler)});
}

// ---- showing

void FormMachine::becomeShowing() {
  state_ = State::Showing;
  coveredBy_ = nullptr;
}

void FormMachine::show() {
  if (state_ != State::Active) becomeShowing();
  // The activation the showing brings arrives inside this call: activateNow
  // and the MDI area deliver it before they return.
  QPointer<Form> self(&form_);
  if (QMdiSubWindow* sub = form_.subWindow()) {
    sub->show();
    if (self) form_.QWidget::show();
    if (self) sub->raise();
    if (QMdiArea* area = sub->mdiArea(); self && area) area->setActiveSubWindow(sub);
    return;
  }
  if (QWidget* active = QApplication::activeWindow(); active != &form_) below_ = active;
  form_.show();
  if (self) form_.raise();
  if (self) activateNow(&form_);
  // Already the application's active window (a late answer gave it the
  // activation while it was hidden), Qt tells nothing: the showing's
  // activation is due all the same.
  if (self && state_ == State::Showing && QApplication::activeWindow() == &form_) becomeActive(Run::Showing);
}

void FormMachine::shownByQt() {
  if (dying_ || state_ != State::Hidden) return;
  // An MDI child that Qt shows again while its sub-window stays the area's
  // active child (a change of the window's state) does not become the active
  // child: the area tells nothing, and a showing left waiting would take the
  // next return of the application's focus for its activation.
  QMdiSubWindow* sub = form_.subWindow();
  if (sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub) {
    becomeActive(Run::Nothing);
    return;
  }
  becomeShowing();
}

void FormMachine::hidden() {
  if (dying_) return;
  state_ = State::Hidden;
  coveredBy_ = nullptr;
}

// ---- activation

void FormMachine::becomeActive(Run run) {
  state_ = State::Active;
  coveredBy_ = nullptr;
  if (run != Run::Nothing) runActivate(run == Run::Showing);
}

void FormMachine::windowActivated() {
  if (dying_) return;
  switch (state_) {
    case State::Showing:
      becomeActive(Run::Showing);
      break;
    case State::Covered:
      // Back after the window over it closed; while that window is still
      // shown, this is a move between two open windows.
      becomeActive(!coveredBy_ || !coveredBy_->isVisible() ? Run::Return : Run::Nothing);
      break;
    case State::Away:
      becomeActive(Run::Nothing);
      break;
    case State::Hidden:
      giveBackLater();
      break;
    case State::Active:
      break;
  }
}

void FormMachine::giveBackLater() {
  // A late answer of the window system activated this form while it is
  // hidden, and no form lost the activation to it (that form takes it back at
  // once). After this delivery the activation goes back to the window the
  // showing stood over, or to none, as the end of the showing left it.
  QMetaObject::invokeMethod(
      &form_,
      [this] {
        if (QApplication::activeWindow() != &form_ || form_.isVisible()) return;
        if (below_ && below_->isVisible())
          activateNow(below_);
        else
          QApplication::setActiveWindow(nullptr);
      },
      Qt::QueuedConnection);
}

bool FormMachine::windowDeactivated(QWidget* nowActive) {
  if (dying_ || state_ != State::Active) return false;
  if (nowActive && !nowActive->isVisible()) {
    // A late answer of the window system gave the activation to a window
    // hidden by now: the form takes it back before Qt moves the focus.
    activateNow(&form_);
    return true;
  }
  if (nowActive) {
    state_ = State::Covered;
    coveredBy_ = nowActive;
  } else {
    state_ = State::Away;
    coveredBy_ = nullptr;
  }
  return false;
}

void FormMachine::subWindowActivated(QMdiSubWindow* sub) {
  if (dying_ || state_ == State::Hidden) return;
  if (sub && sub == form_.subWindow()) {
    // Any other child active in between makes this a return.
    becomeActive(state_ == State::Showing ? Run::Showing : state_ == State::Covered ? Run::Return : Run::Nothing);
  } else if (sub) {
    if (state_ != State::Showing) {
      state_ = State::Covered;
      coveredBy_ = sub;
    }
  } else if (state_ == State::Active) {
    state_ = State::Away;
  }
}

void FormMachine::followArea(QMdiArea* area) {
  QObject::disconnect(areaConnection_);
  if (area)
    areaConnection_ = QObject::connect(area, &QMdiArea::subWindowActivated, &form_,
                                       [this](QMdiSubWindow* sub) { subWindowActivated(sub); });
}

void FormMachine::runActivate(bool byShowing) {
  // A window the handler shows and closes (a message box) brings a return
  // while the handler runs; after it, the handler is the showing's again.
  QPointer<Form> self(&form_);
  const bool outer = byShowing_;
  byShowing_ = byShowing;
  guarded([this] {
    if (form_.onActivate) form_.onActivate(&form_);
  });
  if (self) byShowing_ = outer;
}

// ---- enter notifications

void FormMachine::focusMoved(QWidget* control) {
  // A form not on screen is entered by no one: Qt moves the focus inside a
  // window it hides, and a late answer can give a hidden window the focus.
  if (dying_ || state_ == State::Hidden || !control || control == activeControl_) return;
  QPointer<QWidget> previous = activeControl_;
  activeControl_ = control;
  std::vector<EnterBinding*> entered;
  for (auto& b : enterBindings_)
    if (b.control && within(b.control, control) && !within(b.control, previous)) entered.push_back(&b);
  std::stable_sort(entered.begin(), entered.end(),
                   [](EnterBinding* a, EnterBinding* b) { return nesting(a->control) < nesting(b->control); });
  // Copies: a handler may register bindings or destroy the form.
  std::vector<EnterBinding> run;
  for (auto* b : entered) run.push_back(*b);
  for (auto& entry : run)
    if (entry.control) guarded([&] { entry.handler(entry.control); });
}

// ---- closing and the modal showing

bool FormMachine::close() {
  if (closing_ || dying_) return false;
  QPointer<Form> self(&form_);
  closing_ = true;
  CloseAction action = form_.formStyle() == FormStyle::MDIChild ? CloseAction::Minimize : CloseAction::Hide;
  try {
    if (form_.onClose) form_.onClose(&form_, action);
    if (self) carryOut(action);
  } catch (...) {
    if (self) closing_ = false;
    throw;
  }
  if (self) closing_ = false;
  return action == CloseAction::Hide || action == CloseAction::Free;
}

void FormMachine::carryOut(CloseAction action) {
  QWidget* window = form_.container();
  switch (action) {
    case CloseAction::None:
      // The form stays: a result set for this close no longer holds.
      if (modal_) modalResult_ = mrNone;
      return;
    case CloseAction::Minimize:
      window->showMinimized();
      return;
    case CloseAction::Hide:
      window->hide();
      break;
    case CloseAction::Free:
      window->hide();
      window->deleteLater();
      break;
  }
  if (modal_) endModal(modalResult_ != mrNone ? modalResult_ : closingResult_ != mrNone ? closingResult_ : mrCancel);
}

void FormMachine::setModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && modal_) close();
}

void FormMachine::endModal(int result) {
  modalResult_ = result;
  modal_->result = result;
  modal_->ended = true;
  modal_->loop.quit();
}

int FormMachine::showModal() {
  if (modal_) throw Error(QStringLiteral("A janela \"%1\" já está aberta.").arg(form_.caption()));
  ModalScope below;
  QPointer<Form> self(&form_);
  ModalRun run;
  modal_ = &run;
  modalResult_ = mrNone;
  form_.container()->setWindowModality(Qt::ApplicationModal);
  show();
  // The modal showing's own loop, the one event loop the machine runs: the
  // caller waits in it for the form's answer.
  if (self && !run.ended && form_.container()->isVisible()) run.loop.exec(QEventLoop::DialogExec);
  if (self) {
    modal_ = nullptr;
    form_.container()->setWindowModality(Qt::NonModal);
  }
  return run.result;
}

void FormMachine::destroying() {
  // A form destroyed during its modal showing ends it as a cancel, unless a
  // result was set; the area must not reach a machine that is gone.
  QObject::disconnect(areaConnection_);
  if (modal_) endModal(modalResult_ != mrNone ? modalResult_ : mrCancel);
  modal_ = nullptr;
  dying_ = true;
}

ClosingResult::ClosingResult(Form& form, int result) : form_(&form), previous_(form.machine_.closingResult_) {
  form.machine_.closingResult_ = result;
}

ClosingResult::~ClosingResult() {
  if (form_) form_->machine_.closingResult_ = previous_;
}

// ---- activation on every platform

void activateNow(QWidget* window) {
  if (!window) return;
  window = window->window();
  if (!window->isVisible()) return;
  // The application's active window, at once: focus and activation handlers
  // follow within this call, also where no window manager answers (offscreen,
  // a bare X server).
  QApplication::setActiveWindow(window);
  // The window system's, for the keyboard of a real display. It answers
  // through the event loop, after this call; the machine takes a late answer
  // for its rules (see FormMachine.h), so it runs no handler of its own.
  window->activateWindow();
}

ModalScope::ModalScope() : previous_(QApplication::activeWindow()) {}

ModalScope::~ModalScope() {
  if (previous_ && previous_->isVisible()) activateNow(previous_);
}

}  // namespace toolkit
