// The keys that carry the user round a grid screen's tabs without the mouse.
//
// - In a tab's grid (read-only; Tab and Shift+Tab move cell by cell there and
//   wrap round it), Enter or Ctrl+Tab puts the focus in the tab's memo, where
//   the user types the row's text; in the memo (Tab is typed there) Ctrl+Tab
//   or Ctrl+Shift+Tab brings it back to the grid, on the same row.
// - Ctrl+PgDn / Ctrl+PgUp from any control of the screen, and Ctrl+Tab /
//   Ctrl+Shift+Tab from a control that does not leave by them (a toolbar
//   button, the tab bar, the navigator), show the next / previous tab, round
//   the ends. The tab is chosen through its tab item when the page has one (the
//   same handler a click on that item runs), else as the user's choice of the
//   tab; a focus that was inside the tab left moves to the grid of the tab
//   shown.
//
// The keys are taken before any control of the screen sees them (an
// application event filter): the MDI area around the screen takes Ctrl+Tab
// for its own windows, and a grid takes Ctrl+PgDn for its rows.
#pragma once

#include "framework/grid/GridPages.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

namespace toolkit {
class Form;
}

namespace framework {

class PageKeys : public QObject {
 public:
  PageKeys(toolkit::Form* screen, GridPages& pages);
  ~PageKeys() override;

  // The grid of the tab shown takes the focus, with a current cell (the
  // first visible column of the current row) so that the arrows move at once.
  void focusShownGrid();

  // What the keys do, command and key in Portuguese, for the "Atalhos" page;
  // the memo's keys only where some page has a memo.
  QList<QPair<QString, QString>> keys() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Handles a key pressed with the focus on `focus`, a control of the screen.
  bool keyPressed(QWidget* focus, int key, Qt::KeyboardModifiers modifiers);
  void showTab(int delta);
  void focusGridOf(const GridPage& page);

  QPointer<toolkit::Form> screen_;
  GridPages& pages_;
};

}  // namespace framework
