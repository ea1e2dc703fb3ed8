/*
 * Collects what the summary windows need from the active page and passes it to openSummary, where
 * a SummaryWindow value selects one of the two windows. Both commands check for a loaded data set
 * before they collect anything. The pages are held by reference and read anew on a call, so they
 * must outlive this object.
 */
#include "framework/screens/GridSummaryCommand.h"

#include "framework/grid/GridTotals.h"
#include "framework/screens/SummaryLibrary.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"

namespace framework {

GridSummaryCommand::GridSummaryCommand(const GridPages& pages, std::function<QString()> screenCode)
    : pages_(pages), screenCode_(std::move(screenCode)) {}

void GridSummaryCommand::run() const {
  const GridPage& page = pages_.active();
  const toolkit::RecordSet* set = page.grid ? page.grid->dataSet() : nullptr;
  if (!set || !set->active()) throw toolkit::Error(QStringLiteral("Não há dados para resumir nesta aba."));
  // describeRows and periodOfRows are optional on a page; an unset one gives an empty text or a
  // default RowsPeriod.
  openSummary({page.grid, GridTotals::columnsOfPage(page), screenCode_(), pages_.caption(page),
               page.describeRows ? page.describeRows() : QString(), SummaryWindow::Resumo,
               page.periodOfRows ? page.periodOfRows() : RowsPeriod{}});
}

void GridSummaryCommand::runPivot() const {
  const GridPage& page = pages_.active();
  const toolkit::RecordSet* set = page.grid ? page.grid->dataSet() : nullptr;
  if (!set || !set->active()) throw toolkit::Error(QStringLiteral("Não há dados para resumir nesta aba."));
  openSummary({page.grid, GridTotals::columnsOfPage(page), screenCode_(), pages_.caption(page),
               page.describeRows ? page.describeRows() : QString(), SummaryWindow::TabelaDinamica,
               page.periodOfRows ? page.periodOfRows() : RowsPeriod{}});
}

}  // namespace framework
