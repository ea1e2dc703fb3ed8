// The summary command of a grid screen ("Resumo...", Ctrl+R): the Resumo
// window (framework::TfrmResumo) over the shown page's grid, grouping its rows as shown
// and summing the fields the page's totals sum.
#pragma once

#include "framework/grid/GridPages.h"

#include <QString>

#include <functional>

class QWidget;

namespace framework {

class GridSummaryCommand {
 public:
  // `screenCode` names the files the window proposes.
  GridSummaryCommand(const GridPages& pages, std::function<QString()> screenCode);

  // Opens the window, modal; raises when the shown page has nothing loaded.
  void run() const;

 private:
  const GridPages& pages_;
  std::function<QString()> screenCode_;
};

}  // namespace framework
