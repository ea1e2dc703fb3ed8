// The host's application object and screen object, as the screens use them.
//
// `TApplication` creates every screen (`CreateForm`), owns it (screens are
// destroyed with the application unless they free themselves on close) and
// puts MDI children into the host's MDI area, whose activation each child then
// follows itself (toolkit/FormMachine.h). `TScreen` holds the screen cursor by
// number.
#pragma once

#include "toolkit/Form.h"

#include <QMdiArea>
#include <QObject>
#include <QPointer>

#include <functional>
#include <typeinfo>
#include <vector>

class QMainWindow;

class TApplication : public QObject {
  Q_OBJECT

 public:
  TApplication(QMainWindow* mainForm, QMdiArea* mdiArea, QObject* parent = nullptr);
  ~TApplication() override;

  QMainWindow* MainForm() const { return mainForm_; }
  QMdiArea* mdiArea() const { return mdiArea_; }

  // Runs before every creation with the screen's class; the host may refuse a
  // screen (rights, resources) by throwing, and the creation does not happen.
  std::function<void(const char* className)> onBeforeCreateForm;

  // Creates a screen of class T, stores it in `reference` and runs its creation
  // handler. A failure leaves `reference` unchanged and no screen behind.
  template <class T, class Ref>
  void CreateForm(Ref& reference) {
    if (onBeforeCreateForm) onBeforeCreateForm(typeid(T).name());
    T* form = new T();
    adopt(form);
    try {
      form->runCreate();
    } catch (...) {
      discard(form);
      throw;
    }
    reference = form;
  }

  const std::vector<QPointer<toolkit::Form>>& forms() const { return forms_; }

  // Set while the host closes every screen because the user leaves the
  // program: the screens' questions then speak of leaving it.
  bool closingProgram() const { return closingProgram_; }
  void setClosingProgram(bool closing) { closingProgram_ = closing; }

 private:
  void adopt(toolkit::Form* form);
  void discard(toolkit::Form* form);

  QMainWindow* mainForm_;
  QMdiArea* mdiArea_;
  std::vector<QPointer<toolkit::Form>> forms_;
  bool closingProgram_ = false;
};

// The application object of this process (set by the host).
TApplication* Application();

// Screen cursor by number: crDefault 0, crHourGlass -11.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;

class TScreen {
 public:
  int Cursor() const { return cursor_; }
  void setCursor(int cursor);

 private:
  int cursor_ = crDefault;
};

TScreen* Screen();
