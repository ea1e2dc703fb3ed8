#include "framework/screens/SummaryLibrary.h"

#include "toolkit/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace framework {

namespace {

SummaryEntry entry = nullptr;  // the interface thread's only

// The folder this library (the framework's) was loaded from.
QString frameworkFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&frameworkFolder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

SummaryEntry loadEntry() {
  if (entry) return entry;
  // Never unloaded: its windows and chart types live until the process ends.
  auto* library = new QLibrary(summaryLibraryPath());
  if (!library->load()) {
    const QString why = library->errorString();
    delete library;
    throw toolkit::Error(QStringLiteral("O resumo não pôde ser aberto: a sua biblioteca não foi carregada (%1).").arg(why));
  }
  entry = reinterpret_cast<SummaryEntry>(library->resolve(MRV_SUMMARY_ENTRY));
  if (!entry) throw toolkit::Error(QStringLiteral("O resumo não pôde ser aberto: a sua biblioteca não tem a sua entrada."));
  return entry;
}

}  // namespace

QString summaryLibraryPath() { return QDir(frameworkFolder()).filePath(QStringLiteral("libmrv_summary.so")); }

bool summaryLibraryLoaded() { return entry != nullptr; }

void openSummary(const SummaryArgs& args) { loadEntry()(args); }

}  // namespace framework
