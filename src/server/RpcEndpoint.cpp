/*
 * Decodes a JSON-RPC body, runs its calls in order against a Service and writes the answers into
 * an AnswerStream. The constructor does the decoding, so how many answers there will be and
 * whether one may be large are known before a call runs. The run step then writes either the
 * stored refusal or one entry per answered call, logging each call as it ends. One deadline covers
 * the whole body.
 */
#include "server/RpcEndpoint.h"

#include "wire/rpc.h"

#include <optional>

namespace server {

namespace rpc = wire::rpc;
using Clock = std::chrono::steady_clock;

namespace {

// The view points into the caller's string, which must outlive its use.
std::string_view idOrNull(const std::string& id) { return id.empty() ? std::string_view("null") : id; }

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A notification is answered by nothing, whatever its outcome; a request
// refused before it could run is no notification and is answered.
bool answered(const rpc::Call& call) { return !call.request.id.empty() || call.code; }

}  // namespace

RpcExchange::RpcExchange(std::string_view text, const CallLog& log) {
  try {
    body_ = rpc::decodeBody(text);
  } catch (const rpc::Error& e) {
    // No call could be read from the body, so the log gets a dash for the method.
    log("-", 0, 0, e.code);
    refusal_ = rpc::encodeError("null", e.code, e.what());
    answers_ = 1;
    return;
  }
  for (const rpc::Call& call : body_.calls) {
    if (answered(call)) ++answers_;
    // A call already refused at decoding never reaches the service, so it cannot make the answer
    // large.
    if (!call.code && Service::answersLarge(call.request.method)) large_ = true;
  }
}

void RpcExchange::run(Service& service, std::chrono::milliseconds timeLimit, const CallLog& log,
                      AnswerStream& answer) const {
  std::string& out = answer.text();  // the same string all along: handing over only empties it
  if (!refusal_.empty()) {
    out += refusal_;
    answer.finish();
    return;
  }
  const auto deadline = Clock::now() + timeLimit;
  if (body_.batch) out += '[';
  std::size_t answers = 0;
  for (const rpc::Call& call : body_.calls) {
    const auto start = Clock::now();
    const rpc::Request& request = call.request;
    // A notification runs all the same, into nothing.
    const bool shown = answered(call);
    // The sink accepts and drops every piece, so the service writes as usual while the real answer
    // stays untouched.
    std::optional<AnswerStream> nothing;
    if (!shown) nothing.emplace([](std::string_view) { return true; });
    AnswerStream& to = shown ? answer : *nothing;
    std::string& text = to.text();
    // Counts answers written, not calls: request, notification, request gives a single comma.
    if (shown && answers) text += ',';
    // Marked after the comma, so a rewind drops the partial result but keeps the separator.
    const std::size_t entry = to.size();
    std::size_t rows = 0;
    int code = call.code;
    // An error replaces the call's partial result while that is still here;
    // once part of it has left, the answer is cut.
    auto fail = [&](int failure, std::string_view message, std::string_view data = {}) {
      code = failure;
      if (!shown) return;
      if (!to.rewind(entry)) {
        log(request.method.empty() ? "-" : request.method, rows, msSince(start), code);
        // Thrown from within a catch handler, this is not taken by the sibling handlers: it leaves
        // run, and the remaining calls are not made.
        throw AnswerCut(std::string(message));
      }
      text += rpc::encodeError(idOrNull(request.id), code, message, data);
    };
    if (code) {
      text += rpc::encodeError(idOrNull(request.id), code, call.message);
    } else if (Clock::now() >= deadline) {
      // Calls left when the time is up are each refused here, without reaching the service.
      code = rpc::RequestTimeout;
      text += rpc::encodeError(idOrNull(request.id), code,
                               "O lote excedeu o tempo limite do servidor; esta chamada não foi feita.");
    } else {
      try {
        text += rpc::resultHead(request.id);
        rows = service.call(request, to, deadline);
        rpc::appendResultTail(text);
      } catch (const rpc::Error& e) {
        fail(e.code, e.what(), e.data);
      } catch (const AnswerCut& e) {
        fail(rpc::InternalError, e.what());
      } catch (const std::exception& e) {
        fail(rpc::InternalError, std::string("Erro interno do servidor: ") + e.what());
      }
    }
    log(request.method.empty() ? "-" : request.method, rows, msSince(start), code);
    if (shown) {
      ++answers;
      answer.pass();
    }
  }
  if (body_.batch) out += ']';
  answer.finish();
}

RpcAnswer answerRpc(Service& service, std::string_view text, std::chrono::milliseconds timeLimit, const CallLog& log) {
  const RpcExchange exchange(text, log);
  RpcAnswer answer{exchange.status(), {}};
  AnswerStream whole(answer.body);
  exchange.run(service, timeLimit, log, whole);
  return answer;
}

}  // namespace server
