#include "framework/widgets/TMenuItem.h"

#include "toolkit/ErrorReport.h"

TMenuItem::TMenuItem(QObject* parent, const QString& name, const QString& caption, const QKeySequence& shortcut)
    : QAction(caption, parent) {
  setObjectName(name);
  if (!shortcut.isEmpty()) {
    setShortcut(shortcut);
    // Several screens live in one main window: a shortcut belongs to the screen
    // that holds the focus.
    setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  connect(this, &QAction::triggered, this, [this] { toolkit::guarded([this] { Click(); }); });
}

void TMenuItem::Click() {
  if (onClick) onClick(this);
}
