/*
 * Turns key presses into moves between a screen's tabs, grids and memos. An application-wide event
 * filter passes on the presses delivered to the focused widget inside the visible screen, and
 * keyPressed decides by whether the focus is in a page's grid, its memo or elsewhere. A key
 * reported as taken goes no further, so the widget does not see it. The pages are held by
 * reference and must outlive this object.
 */
#include "framework/screens/PageKeys.h"

#include "framework/widgets/TMenuItem.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataMemo.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <QApplication>
#include <QKeyEvent>

namespace framework {

PageKeys::PageKeys(toolkit::Form* screen, GridPages& pages) : screen_(screen), pages_(pages) {
  qApp->installEventFilter(this);
}

PageKeys::~PageKeys() { qApp->removeEventFilter(this); }

bool PageKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !screen_) return false;
  // A key goes first to the control with the focus and then up its parents:
  // only that first delivery counts.
  QWidget* focus = QApplication::focusWidget();
  if (watched != focus || !focus || !screen_->isAncestorOf(focus) || !screen_->isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  bool taken = false;
  // The modifiers are compared for equality later, so the keypad flag is cleared first; with it,
  // the keypad's Enter would not count as unmodified.
  toolkit::guarded([&] { taken = keyPressed(focus, key->key(), key->modifiers() & ~Qt::KeypadModifier); });
  return taken;
}

bool PageKeys::keyPressed(QWidget* focus, int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
  // Ctrl+Shift+Tab reaches a widget as Backtab.
  const bool ctrlTab = ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab);
  const bool backwards = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);

  // Tested before the loop over the pages, so these keys change the tab even from a grid or a
  // memo.
  if (modifiers == Qt::ControlModifier && (key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
    showTab(key == Qt::Key_PageDown ? 1 : -1);
    return true;
  }
  for (const GridPage& page : pages_.all()) {
    // A grid whose page has no memo is passed over here, so its Ctrl+Tab changes the tab further
    // down.
    if (page.grid && focus == page.grid && page.memo) {
      const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier;
      if (!enter && !ctrlTab) return false;
      screen_->focusControl(page.memo);
      return true;
    }
    if (page.memo && focus == page.memo) {
      // Enter is left to the memo; only Ctrl+Tab, with or without Shift, leads back to the grid.
      if (!ctrlTab) return false;
      focusGridOf(page);
      return true;
    }
  }
  if (ctrlTab) {
    showTab(backwards ? -1 : 1);
    return true;
  }
  return false;
}

void PageKeys::showTab(int delta) {
  TPageControl* control = pages_.control();
  const int count = control->count();
  // With one tab there is nowhere to go, and with none the modulo below would divide by zero.
  if (count < 2) return;
  QWidget* shown = control->currentWidget();
  // Read before the switch, because changing the page can move the focus.
  const bool focusOnPage = shown && shown->isAncestorOf(QApplication::focusWidget());
  // Adding count wraps backwards: with 3 tabs, from 0 by -1 gives (0 - 1 + 3) % 3 = 2.
  const int next = (control->currentIndex() + delta + count) % count;
  const GridPage* page = pages_.find(control->widget(next));
  // An enabled menu item of the tab is triggered instead of switching directly, so that whatever
  // is attached to it runs too.
  if (page && page->tabItem && page->tabItem->isEnabled())
    page->tabItem->trigger();
  else
    control->setCurrentIndex(next);
  if (focusOnPage) focusGridOf(pages_.active());
}

void PageKeys::focusGridOf(const GridPage& page) {
  toolkit::DataGrid* grid = page.grid;
  if (!grid || !screen_) return;
  // A current cell is kept; without one the first row is chosen, in the first visible column, so
  // if that is column 2 the cell is (0, 2).
  if (!grid->currentIndex().isValid() && grid->model() && grid->model()->rowCount() > 0) {
    const std::vector<int> columns = grid->visibleColumns();
    grid->setCurrentIndex(grid->model()->index(0, columns.empty() ? 0 : columns.front()));
  }
  screen_->focusControl(grid);
}

void PageKeys::focusShownGrid() { focusGridOf(pages_.active()); }

// These texts repeat by hand what keyPressed does, so change both together. The memo entries
// appear as soon as one page has a memo.
QList<QPair<QString, QString>> PageKeys::keys() const {
  bool memo = false;
  for (const GridPage& page : pages_.all()) memo = memo || page.memo;
  QList<QPair<QString, QString>> list;
  list << qMakePair(QStringLiteral("Próxima / anterior célula da grade"), QStringLiteral("Tab / Shift+Tab"));
  if (memo)
    list << qMakePair(QStringLiteral("Da grade ao texto da linha (motivo)"), QStringLiteral("Enter / Ctrl+Tab"))
         << qMakePair(QStringLiteral("Do texto da linha de volta à grade"), QStringLiteral("Ctrl+Tab / Ctrl+Shift+Tab"));
  list << qMakePair(QStringLiteral("Próxima / anterior aba"), QStringLiteral("Ctrl+PgDown / Ctrl+PgUp"));
  list << qMakePair(memo ? QStringLiteral("Próxima / anterior aba (fora da grade e do texto)")
                         : QStringLiteral("Próxima / anterior aba"),
                    QStringLiteral("Ctrl+Tab / Ctrl+Shift+Tab"));
  return list;
}

}  // namespace framework
