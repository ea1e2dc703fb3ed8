// The entry of the summary's library (libmrv_summary.so), which the screens
// load on the first summary and call by this name: it opens the Resumo window
// (Resumo in TfrmResumo.h) or the Tabela dinâmica (TabelaDinamica in
// TfrmTabelaDinamica.h) with these arguments.
#pragma once

#include "framework/grid/RowsPeriod.h"

#include <QString>

#include <vector>

namespace toolkit {
class DataGrid;
}

namespace framework {

enum class SummaryWindow { Resumo, TabelaDinamica };

struct SummaryArgs {
  const toolkit::DataGrid* grid = nullptr;
  std::vector<int> valueColumns;
  QString screenCode;
  QString tabTitle;
  QString rowsDescription;  // the filters in force, for the window's title and exports
  SummaryWindow window = SummaryWindow::Resumo;
  RowsPeriod period;  // the same period as days: months and years run over it
};

#define MRV_SUMMARY_ENTRY "mrvOpenResumo"
using SummaryEntry = void (*)(const SummaryArgs& args);

}  // namespace framework
