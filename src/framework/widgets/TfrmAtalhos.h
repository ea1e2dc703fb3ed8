// The "Atalhos" page of a screen: a small modal form listing the screen's
// shortcuts, read from the screen's commands when it opens (so it tells what
// the keys do now), followed by the keys every grid screen has.
#pragma once

#include "toolkit/Form.h"

#include <QList>
#include <QPair>

class QPushButton;
class QTableWidget;

namespace framework {

class TfrmAtalhos : public toolkit::Form {
  Q_OBJECT

 public:
  explicit TfrmAtalhos(const QList<QPair<QString, QString>>& shortcuts);

  QTableWidget* grdAtalhos;
  QPushButton* btnFechar;

  // Command and key, in Portuguese: each command of `screen` that has a
  // shortcut (in the order of its menus, then its own), and its menus'
  // access keys.
  static QList<QPair<QString, QString>> commandsOf(const QWidget* screen);
  // The same, then the keys of the grids and the focus.
  static QList<QPair<QString, QString>> shortcutsOf(const QWidget* screen);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

using ShortcutSections = QList<QPair<QString, QList<QPair<QString, QString>>>>;

// Shows the page modally over `screen`: its keys and `screenKeys` (what the
// screen's own key handling does), then each section's (the windows it opens,
// such as its filter dialog), each row led by the section's title.
void showShortcuts(QWidget* screen, const ShortcutSections& sections = {},
                   const QList<QPair<QString, QString>>& screenKeys = {});

}  // namespace framework
