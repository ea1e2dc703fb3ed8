// The pages of a grid screen's page control, in tab order, and which one is
// shown. The screen's commands, its server work and its parts read the pages
// here; the page control stays the one place that knows the tab shown.
#pragma once

#include "framework/grid/GridPage.h"

#include <deque>
#include <vector>

class QWidget;
class TPageControl;

namespace framework {

class GridPages {
 public:
  explicit GridPages(TPageControl* control) : control_(control) {}
  GridPages(const GridPages&) = delete;
  GridPages& operator=(const GridPages&) = delete;

  TPageControl* control() const { return control_; }

  // Describes the page of `page.sheet` (a tab of the page control): a tab
  // described for the first time comes after the pages there are; a tab
  // described again takes the new description whole. The reference stays
  // valid for the life of the list.
  GridPage& set(const GridPage& page);

  // The page of a tab, or of a grid; null when none was described.
  GridPage* find(const QWidget* sheet);
  const GridPage* find(const QWidget* sheet) const;
  const GridPage* findByGrid(const toolkit::DataGrid* grid) const;
  // The same for a tab that must have one; raises toolkit::Error otherwise.
  GridPage& of(const QWidget* sheet);

  // The page of the tab shown; the first page when the tab shown has none.
  // Needs at least one page.
  GridPage& active();
  const GridPage& active() const;
  // The tab's caption as the user reads it (no access-key marks).
  QString caption(const GridPage& page) const;

  const std::deque<GridPage>& all() const { return pages_; }
  std::deque<GridPage>& all() { return pages_; }
  std::vector<toolkit::DataGrid*> grids() const;

  // A page's set holds an edit with a value changed and never posted.
  bool anyUnpostedEdit() const;
  // A page's failed store left changes the server has not taken.
  bool anyNotStored() const;
  // The user let the pages' unstored changes go (the screen closes without
  // them): the journal of reasons not yet stored lets them go too, so that the
  // next start does not offer what the user dropped.
  void forgetNotStored() const;

 private:
  TPageControl* control_;
  // A deque: pages described later never move the ones given out before.
  std::deque<GridPage> pages_;
};

}  // namespace framework
