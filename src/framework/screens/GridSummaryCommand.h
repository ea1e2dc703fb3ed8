// The summary commands of a grid screen ("Resumo...", Ctrl+R, and "Tabela
// dinâmica...", Ctrl+T): the Resumo window (framework::TfrmResumo) and the
// pivot's (framework::TfrmTabelaDinamica) over the shown page's grid,
// grouping its rows as shown and summing the fields the page's totals sum.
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
  // The same for the "Tabela dinâmica" window (framework::TfrmTabelaDinamica).
  void runPivot() const;

 private:
  const GridPages& pages_;
  std::function<QString()> screenCode_;
};

}  // namespace framework
