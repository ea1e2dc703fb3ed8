// One menu bar in the host's main window, as desktop MDI programs have it:
// the host's own menus ("Módulos") and, beside them, the menus of the active
// screen, whose own menu bar is hidden while it stands in the host. The menus
// stay the screen's (the same actions, shortcuts and handlers); they leave the
// host's bar when another screen becomes active or when the screen is gone.
// The application losing the focus changes nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;

namespace host {

class MenuMerge : public QObject {
 public:
  MenuMerge(QMenuBar* hostBar, QMdiArea* area);

 private:
  void follow(QMdiSubWindow* sub);

  QMenuBar* hostBar_;
  QPointer<QMdiSubWindow> shown_;
  QList<QPointer<QAction>> borrowed_;
};

}  // namespace host
