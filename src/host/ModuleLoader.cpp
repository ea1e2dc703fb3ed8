#include "host/ModuleLoader.h"

#include "framework/messages/ErrorText.h"
#include "toolkit/ErrorReport.h"

#include <QFileInfo>

namespace host {

void ModuleLoader::load(const QString& path) {
  auto library = std::make_unique<QLibrary>(path);
  // Resolve every symbol now: a module built against another framework fails
  // here with the reason rather than later in the middle of a screen.
  library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library->load())
    throw toolkit::Error(framework::withCause(
        QStringLiteral("Não foi possível carregar o módulo \"%1\"").arg(QFileInfo(path).absoluteFilePath()),
        library->errorString()));
  auto entry = reinterpret_cast<EntryPoint>(library->resolve("IniProc"));
  if (!entry)
    throw toolkit::Error(framework::withCause(
        QStringLiteral("O módulo \"%1\" não exporta a rotina IniProc").arg(QFileInfo(path).absoluteFilePath()),
        library->errorString()));
  library_ = std::move(library);
  entry_ = entry;
  path_ = path;
}

void ModuleLoader::callEntry() const {
  if (!entry_) throw toolkit::Error(QStringLiteral("Nenhum módulo carregado."));
  entry_();
}

}  // namespace host
