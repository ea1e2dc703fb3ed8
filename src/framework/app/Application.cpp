/*
 * Registers new screens, places them in the MDI area or over the main window, and destroys those
 * still alive at the end. CreateForm adopts a screen before running its creation handler, so a
 * throw there leaves discard a container to delete. The screen cursor is separate state.
 */
#include "framework/app/Application.h"

#include "framework/app/LayoutFonts.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiSubWindow>

#include <algorithm>

namespace {
TApplication* theApplication = nullptr;
}

TApplication* Application() { return theApplication; }

TApplication::TApplication(QMainWindow* mainForm, QMdiArea* mdiArea, QObject* parent)
    : QObject(parent), mainForm_(mainForm), mdiArea_(mdiArea) {
  theApplication = this;
  // Before any screen measures its texts.
  installLayoutFonts();
}

TApplication::~TApplication() {
  // The owner destroys what it still owns, children's sub-windows included.
  for (auto& form : forms_)
    if (form) delete form->container();
  if (theApplication == this) theApplication = nullptr;
}

void TApplication::adopt(toolkit::Form* form) {
  // Screens that freed themselves left null pointers here; dropping them keeps the list short.
  forms_.erase(std::remove_if(forms_.begin(), forms_.end(), [](const auto& f) { return f.isNull(); }), forms_.end());
  forms_.emplace_back(form);
  if (form->formStyle() == toolkit::FormStyle::MDIChild && mdiArea_) {
    QMdiSubWindow* sub = mdiArea_->addSubWindow(form);
    // Closing the sub-window must not delete the screen inside it.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(form->windowTitle());
    sub->hide();
    form->setSubWindow(sub);
  } else if (mainForm_) {
    // Top-level screens stand over the main window and stay on its screen.
    form->setParent(mainForm_, (form->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
  }
}

void TApplication::discard(toolkit::Form* form) {
  QWidget* container = form->container();
  container->hide();
  delete container;
}

void TScreen::setCursor(int cursor) {
  const bool busy = cursor == crHourGlass;
  const bool wasBusy = cursor_ == crHourGlass;
  cursor_ = cursor;
  // Qt stacks override cursors, so only a change pushes or pops: -11, -11, 0 pushes once and pops
  // once.
  if (busy && !wasBusy) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!busy && wasBusy) QApplication::restoreOverrideCursor();
}

TScreen* Screen() {
  static TScreen screen;
  return &screen;
}
