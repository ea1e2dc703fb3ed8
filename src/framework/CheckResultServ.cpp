/*
 * Turns a server result into its payload or an exception: both overloads run checkFailure first,
 * so their return line sees a success, or a failure with `raise` false.
 */
#include "framework/CheckResultServ.h"

#include "toolkit/ErrorReport.h"

namespace {

void checkFailure(const ServerResult& result, bool raise) {
  if (result.ok || !raise) return;
  // An empty server message is replaced by a text that carries the code.
  throw toolkit::Error(result.message.isEmpty()
                           ? QStringLiteral("O servidor de aplicação recusou a chamada (código %1).").arg(result.code)
                           : result.message);
}

}  // namespace

std::string CheckResultServ(const ServerResult& result, bool raise, int) {
  checkFailure(result, raise);
  return result.ok ? result.payload : std::string();
}

std::string CheckResultServ(ServerResult&& result, bool raise, int) {
  checkFailure(result, raise);
  return result.ok ? std::move(result.payload) : std::string();
}
