// The host's QApplication: the last line of the error route, so that no C++
// exception ever unwinds through Qt's event loop.
#pragma once

#include <QApplication>

namespace host {

class HostApplication : public QApplication {
 public:
  HostApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// True when a Qt platform can start here; otherwise `hint` tells how to run.
bool displayAvailable(QString* hint);

}  // namespace host
