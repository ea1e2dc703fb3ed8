// A screen of the application: the window behaviours the screens rely on and
// that Qt widgets do not have as such. How activation, enter notifications,
// closing and the modal showing follow the window is the form's FormMachine
// (FormMachine.h: its states, events and transitions); in short:
//
// - Activation: `onActivate` runs when the form becomes the application's active
//   form: when a top-level form is shown or becomes active again after another
//   window of the application closed over it (a pick list, a message box); for
//   an MDI child, when its sub-window is shown or becomes the active one after
//   another child was. Merely re-focusing the same form (the application
//   regaining the focus) does not count. While the handler runs,
//   `activatedByShowing()` tells the activation a showing brings (Show,
//   ShowModal) from a return to the form.
// - Active control: the control of this form that has, or last had, the focus.
//   It is already set when its enter handler runs. Enter handlers run when the
//   focus moves between controls of the form (into a registered control or
//   anywhere inside a registered container, from outside it), outer first; a
//   window that is merely reactivated runs none.
// - Closing: `Close()` (or the window's close button) runs `onClose` with a
//   close action and then carries the action out; a modal showing ends when the
//   form closes, with the modal result it closed with.
#pragma once

#include "toolkit/FormMachine.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace toolkit {

enum class CloseAction { None, Hide, Free, Minimize };
enum class FormStyle { Normal, MDIChild };
enum class WindowState { Normal, Minimized, Maximized };

// Modal results, with the values the screens compare against.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);
  ~Form() override;

  using Handler = std::function<void(QObject* sender)>;
  using CloseHandler = std::function<void(QObject* sender, CloseAction& action)>;

  Handler onActivate;
  CloseHandler onClose;
  Handler onCreate;  // run once by the application object after construction

  FormStyle formStyle() const { return style_; }
  void setFormStyle(FormStyle style) { style_ = style; }

  QString caption() const { return windowTitle(); }
  void setCaption(const QString& text);

  // Shows the form (inside its MDI sub-window for a child) and brings it forward.
  void Show();
  // Shows the form application-modal and returns the modal result it closed with.
  int ShowModal();
  bool isModal() const { return machine_.isModal(); }
  int modalResult() const { return machine_.modalResult(); }
  // A non-zero result on a modal form closes it.
  void setModalResult(int result) { machine_.setModalResult(result); }

  // Runs the close handler and carries out its action. True when the form closed.
  bool Close() { return machine_.close(); }

  void setWindowStateTo(WindowState state);
  WindowState windowStateNow() const;

  QWidget* activeControl() const { return machine_.activeControl(); }
  // Gives the focus to a control of this form (activating the form's window first).
  void focusControl(QWidget* control);

  void setEnterHandler(QWidget* control, Handler handler) { machine_.setEnterHandler(control, std::move(handler)); }

  // The window that carries the form on screen: its MDI sub-window or itself.
  QWidget* container() const;
  QMdiSubWindow* subWindow() const { return subWindow_; }
  // The form then follows the activation of the sub-window's MDI area.
  void setSubWindow(QMdiSubWindow* sub);

  // Called by the application object once the whole layout exists.
  void runCreate();
  // True inside onActivate when the form is active because it is being shown,
  // false when it is active again after another window closed over it.
  bool activatedByShowing() const { return machine_.activatedByShowing(); }
  // Where the form stands in its machine (for tests and support).
  FormMachine::State activationState() const { return machine_.state(); }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class FormMachine;
  friend class ClosingResult;

  // A top-level form of its own style hears its window's activation; an MDI
  // child hears its area's instead, and a child-style form standing alone
  // (no area) has none.
  bool followsWindowActivation() const;
  // A top-level form that nobody placed opens centred over the window it
  // stands in front of, as a dialog does.
  void placeOverActiveWindow();
  // A top-level form shown keeps within its screen's available area, frame
  // included, at any scale: a form larger than the room left is made smaller
  // (a fixed one stays fixed at the smaller size), then moved inside.
  void fitToScreen();

  FormStyle style_ = FormStyle::Normal;
  QPointer<QMdiSubWindow> subWindow_;
  bool placed_ = false;
  FormMachine machine_{*this};
};

}  // namespace toolkit
