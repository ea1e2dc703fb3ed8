#include "server/RpcEndpoint.h"

#include "wire/rpc.h"

namespace server {

namespace rpc = wire::rpc;
using Clock = std::chrono::steady_clock;

namespace {

std::string_view idOrNull(const std::string& id) { return id.empty() ? std::string_view("null") : id; }

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

RpcAnswer answerRpc(Service& service, std::string_view text, std::chrono::milliseconds timeLimit, const CallLog& log) {
  rpc::Body body;
  try {
    body = rpc::decodeBody(text);
  } catch (const rpc::Error& e) {
    log("-", 0, 0, e.code);
    return {200, rpc::encodeError("null", e.code, e.what())};
  }
  const auto deadline = Clock::now() + timeLimit;
  std::string out;
  if (body.batch) out += '[';
  std::size_t answers = 0;
  for (const rpc::Call& call : body.calls) {
    const auto start = Clock::now();
    const rpc::Request& request = call.request;
    const std::size_t mark = out.size();
    if (answers) out += ',';
    const std::size_t entry = out.size();
    std::size_t rows = 0;
    int code = call.code;
    if (code) {
      out += rpc::encodeError(idOrNull(request.id), code, call.message);
    } else if (Clock::now() >= deadline) {
      code = rpc::RequestTimeout;
      out += rpc::encodeError(idOrNull(request.id), code,
                              "O lote excedeu o tempo limite do servidor; esta chamada não foi feita.");
    } else {
      try {
        out += rpc::resultHead(request.id);
        rows = service.call(request, out, deadline);
        rpc::appendResultTail(out);
      } catch (const rpc::Error& e) {
        code = e.code;
        out.resize(entry);
        out += rpc::encodeError(idOrNull(request.id), code, e.what());
      } catch (const std::exception& e) {
        code = rpc::InternalError;
        out.resize(entry);
        out += rpc::encodeError(idOrNull(request.id), code, std::string("Erro interno do servidor: ") + e.what());
      }
    }
    log(request.method.empty() ? "-" : request.method, rows, msSince(start), code);
    // A notification is answered by nothing, whatever its outcome; a request
    // refused before it could run is no notification and is answered.
    if (request.id.empty() && !call.code)
      out.resize(mark);
    else
      ++answers;
  }
  if (!answers) return {204, {}};
  if (body.batch) out += ']';
  return {200, std::move(out)};
}

}  // namespace server
