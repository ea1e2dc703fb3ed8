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

#include "server/Service.h"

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

}  // namespace server
