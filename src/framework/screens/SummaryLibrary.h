// The summary's library (libmrv_summary.so, with Qt Charts), loaded on the
// first summary from the folder the framework library was loaded from, and
// kept loaded.
#pragma once

#include "framework/summary/SummaryEntry.h"

#include <QString>

namespace framework {

// Opens the Resumo window or the Tabela dinâmica (args.window); raises toolkit::Error when the library cannot be
// loaded, or what the window raises.
void openSummary(const SummaryArgs& args);

// Where the library is looked for.
QString summaryLibraryPath();

// Whether it has been loaded into this process.
bool summaryLibraryLoaded();

}  // namespace framework
