// What a screen reader finds in a window, read through Qt's own accessibility
// interfaces (the ones its AT-SPI bridge serves): the window's role, and each
// interactive control shown with its role and name.
#pragma once

#include <QTableView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

namespace testsupport {

struct AccessibleAudit {
  QAccessible::Role windowRole = QAccessible::NoRole;
  int interactive = 0;
  QStringList unnamed;               // "objectName (role)" of the controls without a name
  QStringList roles;                 // "objectName=role" of every interactive control
  QStringList unnamedColumns;        // "table:column" of table columns without a title
};

inline bool isInteractive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::PageTabList:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
      return true;
    default:
      return false;
  }
}

inline QString roleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton: return QStringLiteral("button");
    case QAccessible::CheckBox: return QStringLiteral("check box");
    case QAccessible::RadioButton: return QStringLiteral("radio button");
    case QAccessible::ComboBox: return QStringLiteral("combo box");
    case QAccessible::EditableText: return QStringLiteral("text");
    case QAccessible::Table: return QStringLiteral("table");
    case QAccessible::PageTabList: return QStringLiteral("page tab list");
    case QAccessible::Dialog: return QStringLiteral("dialog");
    case QAccessible::Window: return QStringLiteral("frame");
    case QAccessible::Client: return QStringLiteral("filler");
    default: return QString::number(int(role));
  }
}

// Every control of `window` that is shown, and the window itself.
inline AccessibleAudit auditWindow(QWidget* window) {
  AccessibleAudit audit;
  if (QAccessibleInterface* w = QAccessible::queryAccessibleInterface(window)) audit.windowRole = w->role();
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (!control->isVisible()) continue;
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(control);
    if (!i || !isInteractive(i->role())) continue;
    ++audit.interactive;
    const QString who = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                       : control->objectName();
    audit.roles << who + QLatin1Char('=') + roleName(i->role());
    if (i->text(QAccessible::Name).trimmed().isEmpty()) audit.unnamed << who + QStringLiteral(" (") + roleName(i->role()) + QLatin1Char(')');
    if (auto* view = qobject_cast<QTableView*>(control); view && i->tableInterface()) {
      QAccessibleTableInterface* table = i->tableInterface();
      // A column's title as a reader reads it with a cell: its header cell's name.
      for (int c = 0; c < table->columnCount() && table->rowCount() > 0; ++c) {
        if (view->isColumnHidden(c)) continue;
        QAccessibleInterface* cell = table->cellAt(0, c);
        QString title;
        if (cell && cell->tableCellInterface())
          for (QAccessibleInterface* header : cell->tableCellInterface()->columnHeaderCells())
            title += header->text(QAccessible::Name);
        if (title.trimmed().isEmpty()) audit.unnamedColumns << who + QLatin1Char(':') + QString::number(c);
      }
    }
  }
  return audit;
}

}  // namespace testsupport
