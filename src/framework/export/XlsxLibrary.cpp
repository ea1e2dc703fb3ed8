/*
 * Loads the spreadsheet library once per process and makes its writers through a single resolved
 * entry function. The mutex guards the cached entry for both the loading and the query, so exports
 * on different threads can share it.
 */
#include "framework/export/XlsxLibrary.h"

#include "toolkit/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace framework {

namespace {

QMutex loading;
XlsxBackendEntry entry = nullptr;  // set once, under `loading`

// The folder this library (the framework's) was loaded from.
QString frameworkFolder() {
  Dl_info info{};
  // The address of this very function tells the loader which shared object holds it, whatever
  // program loaded that object.
  if (dladdr(reinterpret_cast<const void*>(&frameworkFolder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

XlsxBackendEntry loadEntry(const QString& target) {
  // Held through the whole load, so a second first export waits and then finds the entry set. A
  // failure leaves it null, and the next call tries again.
  QMutexLocker lock(&loading);
  if (entry) return entry;
  // Never unloaded: the library's writers may be alive until the process ends.
  auto* library = new QLibrary(xlsxLibraryPath());
  if (!library->load()) {
    const QString why = library->errorString();
    delete library;
    failExportWrite(target, QStringLiteral("a biblioteca de planilhas não pôde ser carregada (%1)").arg(why));
  }
  entry = reinterpret_cast<XlsxBackendEntry>(library->resolve(MRV_XLSX_BACKEND_ENTRY));
  if (!entry) failExportWrite(target, QStringLiteral("a biblioteca de planilhas não tem a sua entrada"));
  return entry;
}

}  // namespace

QString xlsxLibraryPath() { return QDir(frameworkFolder()).filePath(QStringLiteral("libmrv_export_xlsx.so")); }

bool xlsxLibraryLoaded() {
  QMutexLocker lock(&loading);
  return entry != nullptr;
}

std::unique_ptr<ExportWriter::Backend> newXlsxBackend(const XlsxBackendArgs& args) {
  // The entry returns a raw pointer, owned from here by the unique_ptr.
  return std::unique_ptr<ExportWriter::Backend>(loadEntry(args.path)(args));
}

}  // namespace framework
