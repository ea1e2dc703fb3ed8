#include "host/MenuMerge.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

namespace host {

MenuMerge::MenuMerge(QMenuBar* hostBar, QMdiArea* area) : QObject(hostBar), hostBar_(hostBar) {
  connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { follow(sub); });
}

void MenuMerge::follow(QMdiSubWindow* sub) {
  // No active child: the program lost the focus, or a screen is closing (its
  // actions leave the bar with it).
  if (!sub || sub == shown_) return;
  for (const QPointer<QAction>& action : borrowed_)
    if (action) hostBar_->removeAction(action);
  borrowed_.clear();
  shown_ = sub;
  QWidget* screen = sub->widget();
  QMenuBar* own = screen ? screen->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!own) return;
  for (QAction* menu : own->actions()) {
    hostBar_->addAction(menu);
    borrowed_ << menu;
  }
  own->hide();
}

}  // namespace host
