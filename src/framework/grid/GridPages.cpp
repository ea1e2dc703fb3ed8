/*
 * Looks a tab's description up by walking the deque from the front. The commands go through
 * find(): set() overwrites what it returns or appends, of() turns a miss into an error, and
 * active() falls back to the first page. The questions about unposted and unstored changes run
 * over the whole list.
 */
#include "framework/grid/GridPages.h"

#include "framework/grid/GridPageJournal.h"

#include "framework/widgets/TPageControl.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"

#include <algorithm>

namespace framework {

toolkit::RecordSet* GridPage::dataSet() const { return source ? source->dataSet() : nullptr; }

GridPage& GridPages::set(const GridPage& page) {
  // Overwriting in place keeps the page's position, and with it the tab order, and leaves
  // references to it valid.
  if (GridPage* known = find(page.sheet)) return *known = page;
  return pages_.emplace_back(page);
}

GridPage* GridPages::find(const QWidget* sheet) {
  for (GridPage& page : pages_)
    if (page.sheet == sheet) return &page;
  return nullptr;
}

const GridPage* GridPages::find(const QWidget* sheet) const { return const_cast<GridPages*>(this)->find(sheet); }

const GridPage* GridPages::findByGrid(const toolkit::DataGrid* grid) const {
  for (const GridPage& page : pages_)
    if (page.grid == grid) return &page;
  return nullptr;
}

GridPage& GridPages::of(const QWidget* sheet) {
  if (GridPage* page = find(sheet)) return *page;
  throw toolkit::Error(QStringLiteral("A aba \"%1\" não foi descrita nesta tela.").arg(sheet ? sheet->objectName() : QString()));
}

GridPage& GridPages::active() {
  // Falls through to front() when the shown tab was never described; front() of an empty deque is
  // undefined, hence the need for one page.
  if (GridPage* shown = find(control_->currentWidget())) return *shown;
  return pages_.front();
}

const GridPage& GridPages::active() const { return const_cast<GridPages*>(this)->active(); }

QString GridPages::caption(const GridPage& page) const {
  const int index = control_->indexOf(page.sheet);
  // A sheet that is not in the control has index -1 and gives an empty caption.
  return index >= 0 ? control_->tabText(index).remove(QLatin1Char('&')) : QString();
}

std::vector<toolkit::DataGrid*> GridPages::grids() const {
  std::vector<toolkit::DataGrid*> all;
  for (const GridPage& page : pages_)
    if (page.grid) all.push_back(page.grid);
  return all;
}

bool GridPages::anyUnpostedEdit() const {
  return std::any_of(pages_.begin(), pages_.end(), [](const GridPage& page) {
    const toolkit::RecordSet* set = page.dataSet();
    return set && set->modified();
  });
}

bool GridPages::anyNotStored() const {
  // A page without a flag (null pointer) counts as having nothing unstored.
  return std::any_of(pages_.begin(), pages_.end(), [](const GridPage& p) { return p.notStored && *p.notStored; });
}

void GridPages::forgetNotStored() const {
  for (const GridPage& p : pages_)
    if (p.notStored && *p.notStored) forgetPageChanges(p);
}

}  // namespace framework
