/*
 * Passes the caller's arguments to one of two summary windows, under C linkage so that the
 * exported name stays unmangled for lookup.
 */
#include "framework/summary/SummaryEntry.h"

#include "framework/summary/TfrmResumo.h"
#include "framework/summary/TfrmTabelaDinamica.h"

// Failures raise toolkit::Error through the call, as Resumo's own do.
extern "C" Q_DECL_EXPORT void mrvOpenResumo(const framework::SummaryArgs& args) {
  // Both branches dereference args.grid, so the caller must set it.
  if (args.window == framework::SummaryWindow::TabelaDinamica)
    framework::TabelaDinamica(*args.grid, args.valueColumns, args.screenCode, args.tabTitle, args.rowsDescription,
                              args.period);
  else
    framework::Resumo(*args.grid, args.valueColumns, args.screenCode, args.tabTitle, args.rowsDescription,
                      args.period);
}
