// The TLS library (libmrv_net_tls.so), loaded on the first connection over
// HTTPS from the folder the framework library was loaded from, and kept.
#include "framework/net/HttpLine.h"

#include "toolkit/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace framework {

namespace {

QMutex loading;
TlsLineEntry entry = nullptr;  // set once, under `loading`

// The folder this library (the framework's) was loaded from.
QString frameworkFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&frameworkFolder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

TlsLineEntry loadEntry(const QString& where) {
  QMutexLocker lock(&loading);
  if (entry) return entry;
  // Never unloaded: OpenSSL stays started for the process's life.
  auto* library = new QLibrary(QDir(frameworkFolder()).filePath(QStringLiteral("libmrv_net_tls.so")));
  if (!library->load()) {
    const QString why = library->errorString();
    delete library;
    throw toolkit::Error(
        QStringLiteral("Não foi possível usar HTTPS com o servidor de aplicação em %1: a biblioteca de TLS não pôde "
                       "ser carregada (%2).")
            .arg(where, why));
  }
  entry = reinterpret_cast<TlsLineEntry>(library->resolve(MRV_TLS_LINE_ENTRY));
  if (!entry)
    throw toolkit::Error(QStringLiteral("Não foi possível usar HTTPS com o servidor de aplicação em %1: a biblioteca "
                                        "de TLS não tem a sua entrada.")
                             .arg(where));
  return entry;
}

}  // namespace

std::unique_ptr<HttpLine> newTlsHttpLine(const ServerTransport& transport, const QString& where,
                                         const std::string& host, int port) {
  return std::unique_ptr<HttpLine>(loadEntry(where)({&transport, where, host, port}));
}

}  // namespace framework
