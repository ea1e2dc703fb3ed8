#include "framework/summary/SummaryEntry.h"

#include "framework/summary/TfrmResumo.h"

// Failures raise toolkit::Error through the call, as Resumo's own do.
extern "C" Q_DECL_EXPORT void mrvOpenResumo(const framework::SummaryArgs& args) {
  framework::Resumo(*args.grid, args.valueColumns, args.screenCode, args.tabTitle);
}
