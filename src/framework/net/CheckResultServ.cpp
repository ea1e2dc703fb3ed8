/*
 * Turns the result of a server call into its payload or an exception. Both overloads run the same
 * check first and differ only in copying or moving the payload out.
 */
#include "framework/net/CheckResultServ.h"

#include "toolkit/ErrorReport.h"

using framework::ServerResult;

namespace {

void checkFailure(const ServerResult& result, bool raise) {
  if (result.ok || !raise) return;
  // A failure that came without a message is reported by its code instead.
  throw toolkit::Error(result.message.isEmpty()
                           ? QStringLiteral("O servidor de aplicação recusou a chamada (código %1).").arg(result.code)
                           : result.message);
}

}  // namespace

wire::Payload CheckResultServ(const ServerResult& result, bool raise, int) {
  checkFailure(result, raise);
  return result.ok ? result.payload : wire::Payload();
}

wire::Payload CheckResultServ(ServerResult&& result, bool raise, int) {
  checkFailure(result, raise);
  return result.ok ? std::move(result.payload) : wire::Payload();
}
