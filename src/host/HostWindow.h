// The host's main window: an MDI area for the screens and one menu bar, the
// "Módulos" menu and the active screen's menus beside it (MenuMerge).
#pragma once

#include "host/ModuleLoader.h"

#include <QMainWindow>
#include <QMdiArea>

class TApplication;

namespace host {

class HostWindow : public QMainWindow {
  Q_OBJECT

 public:
  HostWindow();
  ~HostWindow() override;

  QMdiArea* mdiArea() const { return mdiArea_; }
  TApplication* application() const { return application_; }
  ModuleLoader& loader() { return loader_; }

  // Calls the loaded module's entry; failures reach the error report.
  void openModule();

  // Closes every open screen through its own close handler, the last opened
  // first; stops at the first one that stays open (its user answered No) and
  // then answers false.
  bool closeScreens();

 protected:
  // Leaving the host (Módulos › Sair, the window's close button, Alt+F4)
  // closes the screens first; the host stays open when one of them does.
  void closeEvent(QCloseEvent* event) override;

 private:
  QMdiArea* mdiArea_;
  TApplication* application_;
  ModuleLoader loader_;
};

// Installs the general error report: a modal message box over the active
// window, and one line on stderr.
void installHostErrorReport();

}  // namespace host
