// What a screen of the module lives among when the host runs it: the host's
// main window with its MDI area, and the application object over both.
#pragma once

#include "framework/app/Application.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QSize>

namespace testsupport {

struct HostStandIn {
  QMainWindow* main = new QMainWindow;
  QMdiArea* area = new QMdiArea(main);
  TApplication* app = nullptr;

  explicit HostStandIn(QSize size = {1200, 800}) {
    main->setCentralWidget(area);
    app = new TApplication(main, area);
    main->resize(size);
    main->show();
  }
  ~HostStandIn() {
    delete app;
    delete main;
  }
  HostStandIn(const HostStandIn&) = delete;
  HostStandIn& operator=(const HostStandIn&) = delete;
};

}  // namespace testsupport
