/*
 * Builds the main window around an MDI area and the "Módulos" menu, and runs the way out of the
 * program. Closing the window asks the screens first, from the newest to the oldest, and one
 * refusal keeps the program open. Opening a module and closing a screen both run under
 * toolkit::guarded, so a failure there does not end the program.
 */
#include "host/HostWindow.h"

#include "framework/app/Application.h"
#include "framework/messages/TMessages.h"
#include "host/MenuMerge.h"
#include "toolkit/ErrorReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

#include <cstdio>

namespace host {

HostWindow::HostWindow() {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QStringLiteral("MRV — Gestão Empresarial"));
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(mdiArea_);
  application_ = new TApplication(this, mdiArea_, this);

  // Alt+D: Alt+M is the screens' "Manutenção".
  QMenu* modules = menuBar()->addMenu(QStringLiteral("Mó&dulos"));
  modules->setObjectName(QStringLiteral("mnuModulos"));
  QAction* open = modules->addAction(QStringLiteral("&Consulta de Contrato Rescindido"));
  open->setObjectName(QStringLiteral("mnuConsContResc"));
  connect(open, &QAction::triggered, this, [this] { openModule(); });
  modules->addSeparator();
  QAction* quit = modules->addAction(QStringLiteral("&Sair"));
  quit->setObjectName(QStringLiteral("mnuSair"));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  new MenuMerge(menuBar(), mdiArea_);  // the active screen's menus beside "Módulos"
  resize(1100, 750);
}

HostWindow::~HostWindow() {
  // Screens go before the window that holds them.
  delete application_;
}

bool HostWindow::closeScreens() {
  // A copy of the list, walked backwards: closing a screen may destroy it, and its QPointer then
  // reads null and is skipped.
  const std::vector<QPointer<toolkit::Form>> forms = application_->forms();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    toolkit::Form* form = *it;
    if (!form || form->container()->isHidden()) continue;
    // Stays false when Close() throws, so a screen that fails to close counts as one that refused.
    bool closed = false;
    toolkit::guarded([&] { closed = form->Close(); });
    if (!closed) return false;
  }
  return true;
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // The flag is up only while the screens are asked, and comes down again whatever they answered.
  application_->setClosingProgram(true);
  const bool closed = closeScreens();
  application_->setClosingProgram(false);
  if (!closed) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void HostWindow::openModule() {
  toolkit::guarded([this] { loader_.callEntry(); });
}

void installHostErrorReport() {
  // The log's line holds the whole text; the box opens with what happened
  // and what to do, the details under it.
  toolkit::setDetailedErrorReporter([](const QString& message, const QString& details) {
    // With message "A" and details "B" the line reads "A (B)".
    const QString line = details.isEmpty() ? message : message + QStringLiteral(" (") + details + QLatin1Char(')');
    std::fprintf(stderr, "mrv-host: %s\n", line.toLocal8Bit().constData());
    MessageDlg(message, mtError, mbOK, 0, details);
  });
}

}  // namespace host
