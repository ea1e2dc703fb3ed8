// A screen of the application: the window behaviours the screens rely on and
// that Qt widgets do not have as such.
//
// - Activation: `onActivate` runs when the form becomes the application's active
//   form: when a top-level form is shown or becomes active again after another
//   window of the application closed (a pick list, a message box); for an MDI
//   child, when its sub-window becomes the active one after another child was.
//   Merely re-focusing the same form (the application regaining the focus) does
//   not count. While the handler runs, `activatedByShowing()` tells the
//   activation a showing brings (Show, ShowModal) from a return to the form.
// - Active control: the control of this form that has, or last had, the focus.
//   It is already set when its enter handler runs. Enter handlers run when the
//   focus moves between controls of the form (into a registered control or
//   anywhere inside a registered container, from outside it), outer first; a
//   window that is merely reactivated runs none.
// - Closing: `close()` (or the window's close button) runs `onClose` with a
//   close action and then carries the action out; a modal showing ends when the
//   form closes.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QEventLoop;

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
  // Shows the form application-modal and returns its modal result when it closes.
  int ShowModal();
  bool isModal() const { return modalLoop_ != nullptr; }
  int modalResult() const { return modalResult_; }
  // A non-zero result on a modal form closes it.
  void setModalResult(int result);

  // Runs the close handler and carries out its action. True when the form closed.
  bool Close();

  void setWindowStateTo(WindowState state);
  WindowState windowStateNow() const;

  QWidget* activeControl() const { return activeControl_; }
  // Gives the focus to a control of this form (activating the form's window first).
  void focusControl(QWidget* control);

  void setEnterHandler(QWidget* control, Handler handler);

  // The window that carries the form on screen: its MDI sub-window or itself.
  QWidget* container() const;
  QMdiSubWindow* subWindow() const { return subWindow_; }
  void setSubWindow(QMdiSubWindow* sub) { subWindow_ = sub; }

  // Called by the application object once the whole layout exists.
  void runCreate();
  // Called by the activation tracking (application object, MDI area).
  void runActivate();
  // True inside onActivate when the form is active because it is being shown,
  // false when it is active again after another window closed over it.
  bool activatedByShowing() const { return activatedByShowing_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void focusChanged(QWidget* old, QWidget* now);
  void carryOut(CloseAction action);

  struct EnterBinding {
    QPointer<QWidget> control;
    Handler handler;
  };
  FormStyle style_ = FormStyle::Normal;
  QPointer<QWidget> activeControl_;
  std::vector<EnterBinding> enterBindings_;
  QPointer<QMdiSubWindow> subWindow_;
  QEventLoop* modalLoop_ = nullptr;
  int modalResult_ = mrNone;
  bool closing_ = false;
  bool placed_ = false;
  bool showing_ = false;  // inside Show(): the activation now coming is the showing's
  bool activatedByShowing_ = false;
};

// While alive, remembers the active window and gives the activation back to it
// when the modal window shown in between has gone (a desktop's window manager
// does this; the offscreen platform and a bare X server do not).
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// Makes `window` the active window now, on every platform.
void activateNow(QWidget* window);

// The form the application last activated (null while a window that is not a
// form, such as a message box or the main window, is active).
Form* activeForm();

}  // namespace toolkit
