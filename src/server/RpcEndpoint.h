// The JSON-RPC 2.0 side of POST /MRV52800.rdmConsContResc: a request body in,
// the answer out, whatever carried it.
//
//   one request          one answer (an error keeps the request's id whenever
//                        it could be read)
//   a batch (an array)   an array of answers, one per request that is no
//                        notification, in the batch's order; [] is itself an
//                        invalid request and gets one error, not an array
//   notifications only   no answer at all (HTTP 204)
//
// The calls of a batch run one after another within one time limit: a call
// that would start after it has passed is answered -32008 without running.
#pragma once

#include "server/AnswerStream.h"
#include "server/Service.h"
#include "wire/rpc.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace server {

struct RpcAnswer {
  int status = 200;  // 200 with a body, or 204 when nothing is to be answered
  std::string body;
};

// Told of every call once it is done: its method as sent ("-" when the body
// named none), rows read or changed, milliseconds, 0 or the error code.
using CallLog = std::function<void(const std::string& method, std::size_t rows, double ms, int code)>;

RpcAnswer answerRpc(Service& service, std::string_view body, std::chrono::milliseconds timeLimit, const CallLog& log);

// The same in two steps, for an answer written as it is made. decode() reads
// the body and settles what is known before any call runs: whether anything
// is to be answered, and whether the answer may be large. run() then writes
// the answer to `out`; it throws AnswerCut when a call failed after part of
// the answer had left (the call is logged first).
class RpcExchange {
 public:
  RpcExchange(std::string_view body, const CallLog& log);
  int status() const { return answers_ ? 200 : 204; }
  bool answersLarge() const { return large_; }
  void run(Service& service, std::chrono::milliseconds timeLimit, const CallLog& log, AnswerStream& out) const;

 private:
  wire::rpc::Body body_;
  std::string refusal_;  // the answer when the body itself is refused
  std::size_t answers_ = 0;
  bool large_ = false;
};

}  // namespace server
