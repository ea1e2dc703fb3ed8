// How a form follows its window: activation, enter notifications, closing and
// the modal showing, decided in one place. Every Form owns one FormMachine;
// the form hands it what its window hears from Qt, and the machine runs the
// form's handlers (onActivate, the enter handlers, onClose).
//
// STATES (one per form)
//   Hidden   not on screen: before the first showing, after every close or
//            hide.
//   Showing  put on screen (Show, ShowModal, or Qt showing the hidden form);
//            its next activation is the showing's.
//   Active   the application's active form: its window is the application's
//            active window (a top-level form), or its sub-window is the MDI
//            area's active child (an MDI child).
//   Covered  another window of the application took the activation from it
//            (a message box, a pick list, another MDI child); the machine
//            remembers which window.
//   Away     the activation went to no window of the application: the user
//            switched to another program, or the main window around an MDI
//            child lost the focus.
//
// EVENTS (and who sends them)
//   show        Show() or ShowModal(); Qt showing the hidden form
//   activated   a top-level form's window became the active window (its
//               WindowActivate); an MDI child's sub-window became the area's
//               active child (QMdiArea::subWindowActivated)
//   covered(w)  the activation went to window w of the application (the
//               form's WindowDeactivate with w active; the area activating
//               another child w)
//   away        the activation went to no window
//   hidden      the form (or its sub-window) was hidden, or is destroyed
//   focus(c)    the input focus moved to control c inside the form
//   close       Close(), the window's close button, a modal result
//
// TRANSITIONS, with the handlers they run
//   Hidden, Covered, Away --show--> Showing
//   Active --show--> Active           nothing: showing the active form
//                                     activates nothing
//   Hidden --shown by Qt--> Active    nothing, for an MDI child whose sub-window
//                                     still is the area's active child (a
//                                     change of its window state)
//   Showing --activated--> Active     onActivate, activatedByShowing() true
//   Covered(w) --activated--> Active  onActivate, activatedByShowing() false:
//                                     for a top-level form when w has closed
//                                     since; for an MDI child always (another
//                                     child was active). A top-level form
//                                     over which w is still shown runs
//                                     nothing: a move between two windows
//                                     still open.
//   Away --activated--> Active        nothing: the application regaining the
//                                     focus is no activation
//   Active --covered(w)--> Covered(w)
//   Away, Covered --covered(w)--> Covered(w)   (an MDI area moving on to
//                                     another child)
//   Active --away--> Away
//   any --hidden--> Hidden
//   Showing keeps waiting for its activation through covered and away.
//
// LATE ANSWERS
//   The application's activation is set at once (activateNow), so that the
//   handlers and the focus follow within the call on every platform; the
//   window system is asked as well and answers later, through the event loop
//   (the offscreen platform answers every showing). An answer may come when
//   the activation has moved on:
//   - one that moves between two windows still open runs nothing (above);
//   - one that gives the activation to a window hidden by now: a form that
//     loses the activation to it takes it back at once (no state change), and
//     a hidden form that gets it gives it back, after that delivery, to the
//     window its showing stood over (or to none);
//   - a form shown while such an answer left it the active window gets its
//     showing's activation all the same.
//   No call processes events to take the answers early: the modal showing's
//   loop is the only event loop the machine runs.
//
// ENTER NOTIFICATIONS (focus(c), in every state but Hidden; no state changes)
//   The active control is the control of the form that has, or last had, the
//   focus. When the focus moves to a control c of the form that is not the
//   active control, c becomes the active control; then the enter handlers of
//   the registered controls that hold c and did not hold the previous active
//   control run, outer containers first. A window that is only reactivated
//   gives the focus back to its active control: no move, no enter handler.
//
// CLOSING (close)
//   onClose runs with the default action (Hide; Minimize for an MDI child)
//   and the machine carries out the action it leaves: None keeps the form,
//   Hide hides it, Free hides and destroys it, Minimize minimizes it.
//
// MODAL SHOWING (ShowModal)
//   The form is shown application-modal and its own event loop runs until the
//   form closes (Hide or Free) or is destroyed. ShowModal returns the modal
//   result the form closed with: the one set by setModalResult (a non-zero
//   result on a modal form closes it), else the one of the command whose run
//   closed it (ClosingResult: the filter screens' confirm button gives mrOk),
//   else mrCancel (Close(), the window's close button, or the form destroyed).
//   A close that onClose refuses (None) clears the result. When the showing
//   ends, the window that was active before it gets the activation back
//   (ModalScope) before ShowModal returns, so the window below has run its
//   activation handler by then: a pick list stores its keys after that.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QEventLoop;
class QMdiArea;
class QMdiSubWindow;

namespace toolkit {

class Form;
enum class CloseAction;

class FormMachine {
 public:
  enum class State { Hidden, Showing, Active, Covered, Away };
  using Handler = std::function<void(QObject* sender)>;

  explicit FormMachine(Form& form);
  ~FormMachine();
  FormMachine(const FormMachine&) = delete;
  FormMachine& operator=(const FormMachine&) = delete;

  State state() const { return state_; }
  bool activatedByShowing() const { return byShowing_; }
  QWidget* activeControl() const { return activeControl_; }

  // Hands a focus move to the machines of the forms that hold `now` (the
  // application's one listener to focus moves calls it).
  static void routeFocus(QWidget* now);

 private:
  // The form gives its commands and what its window hears; nothing else does.
  friend class Form;
  friend class ClosingResult;
  struct ModalRun;

  // Commands of the form.
  void setEnterHandler(QWidget* control, Handler handler);
  void show();
  int showModal();
  bool close();
  void setModalResult(int result);
  int modalResult() const { return modalResult_; }
  bool isModal() const { return modal_ != nullptr; }

  // What the form's window hears (see EVENTS).
  void shownByQt();
  void hidden();
  void windowActivated();
  // True when the form took the activation straight back (see LATE ANSWERS):
  // the deactivation is then no news for the widgets inside it.
  bool windowDeactivated(QWidget* nowActive);
  void subWindowActivated(QMdiSubWindow* sub);
  void focusMoved(QWidget* control);
  // The MDI area whose activation the form follows (its sub-window's).
  void followArea(QMdiArea* area);
  // The form is being destroyed: a modal showing ends, nothing else is heard.
  void destroying();

  // Which activation handler a transition to Active runs.
  enum class Run { Nothing, Showing, Return };
  void becomeShowing();
  void becomeActive(Run run);
  void runActivate(bool byShowing);
  void giveBackLater();
  void carryOut(CloseAction action);
  void endModal(int result);

  struct EnterBinding {
    QPointer<QWidget> control;
    Handler handler;
  };

  Form& form_;
  State state_ = State::Hidden;
  QPointer<QWidget> coveredBy_;
  QPointer<QWidget> below_;  // the window active when the form was last shown (top-level)
  bool byShowing_ = false;
  QPointer<QWidget> activeControl_;
  std::vector<EnterBinding> enterBindings_;
  ModalRun* modal_ = nullptr;
  int modalResult_ = 0;    // mrNone
  int closingResult_ = 0;  // the result of the command running now (ClosingResult), or mrNone
  bool closing_ = false;
  bool dying_ = false;
  QMetaObject::Connection areaConnection_;
};

// While alive, a close of `form` that sets no modal result of its own ends the
// form's modal showing with `result`: the result of the command that closed
// it (a confirm button's mrOk).
class ClosingResult {
 public:
  ClosingResult(Form& form, int result);
  ~ClosingResult();
  ClosingResult(const ClosingResult&) = delete;
  ClosingResult& operator=(const ClosingResult&) = delete;

 private:
  QPointer<Form> form_;
  int previous_;
};

// While alive, remembers the active window and gives the activation back to it
// when the modal window shown in between has gone (a desktop's window manager
// does this; the offscreen platform and a bare X server do not). ShowModal
// holds one; so does every modal window of Qt's that the screens show.
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// Makes `window` the application's active window now, on every platform, and
// asks the window system to agree (see LATE ANSWERS).
void activateNow(QWidget* window);

}  // namespace toolkit
