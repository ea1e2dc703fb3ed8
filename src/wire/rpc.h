// JSON-RPC 2.0 envelopes for the calls to "MRV52800.rdmConsContResc".
//
//   request:  {"jsonrpc":"2.0","id":7,"method":"GetServico","params":[...]}
//   result:   {"jsonrpc":"2.0","id":7,"result":<data packet or {"applied":N}>}
//   error:    {"jsonrpc":"2.0","id":7,"error":{"code":-32001,"message":"..."}}
//
// Results travel as raw JSON text both ways: the server appends a packet right
// after the envelope's head, and the client reads the answer as it arrives
// (rpc_stream.h) without building a tree, so a packet of a million rows goes
// through with one pass over its bytes. No Qt here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wire::rpc {

// Error codes. Messages are Portuguese and meant for the user.
enum Code : int {
  ParseError = -32700,      // the body is not JSON
  InvalidRequest = -32600,  // JSON, but not a JSON-RPC 2.0 request
  MethodNotFound = -32601,  // no such method on the remote module
  InvalidParams = -32602,   // wrong count or kind of parameters, malformed change set
  InternalError = -32603,   // unexpected failure inside the server
  BadKeyList = -32001,      // a list of keys that does not parse
  ReasonTooLong = -32002,   // a rescission reason over 1000 characters
  UnknownRow = -32003,      // a change set names a row that does not exist
  ReadOnlyColumn = -32004,  // a change set changes a column other than the reason
  DatabaseBusy = -32005,    // the database stayed locked past the busy timeout
  DatabaseUnavailable = -32006,  // the database cannot be reached
  BodyTooLarge = -32007,    // the request body exceeds the server's limit (HTTP 413)
  RequestTimeout = -32008,  // the call ran past the server's time limit
  ChangedByOther = -32009,  // a change set's row holds a value another user stored since it was read
  DiskFull = -32010,        // a store refused for lack of room on the database's disk; nothing written
};

// An error to answer with; thrown by the server's decoding and methods.
// `data`, when not empty, is a JSON value the answer's error carries for the
// client's program (what the user's message tells in words).
struct Error : std::runtime_error {
  Error(int code, const std::string& message, std::string data = {})
      : std::runtime_error(message), code(code), data(std::move(data)) {}
  int code;
  std::string data;
};

// JSON text helpers shared by both ends.
// (Texts are written with wire::json::appendEscaped.) A number as JSON has
// it; NaN and infinity, which JSON cannot hold, are a caller's error here
// (Error(InvalidParams)), where a packet writes them as null.
void appendFiniteNumber(std::string& out, double value);
std::string quoted(std::string_view text);

// ---- client side ----

// `params` are already-encoded JSON values, in the method's order.
std::string encodeRequest(std::int64_t id, std::string_view method, const std::vector<std::string>& params);

struct Response {
  bool ok = false;
  std::string result;  // raw JSON text of the result, when ok
  int code = 0;        // when not ok
  std::string message;
  std::string data;  // the error's "data" as raw JSON; empty when it has none
};

// A whole body, read by the streaming decoder (rpc_stream.h) with the result
// kept as raw JSON, a packet too. Throws wire::DecodeError when the body is
// not a JSON-RPC 2.0 response.
Response decodeResponse(std::string_view body);

// ---- server side ----

struct Request {
  std::string id;  // raw JSON of the id; empty for a notification
  std::string method;
  std::vector<std::string> params;  // raw JSON text of each parameter
  // Set when the parameters came by name: names[i] is the name of params[i].
  std::vector<std::string> names;
  bool byName = false;
};

// One element of a request body: a request to run, or, when `code` is not 0,
// one already refused with that code and message (answered with the
// request's id when it could be read, null otherwise).
struct Call {
  Request request;
  int code = 0;
  std::string message;
};

// A request body: one request, or a batch (an array of them, answered with an
// array of answers).
struct Body {
  bool batch = false;
  std::vector<Call> calls;
};

// Throws Error(ParseError) for text that is not JSON and Error(InvalidRequest)
// for an empty batch; everything else becomes calls. A call is refused as an
// invalid request for a version other than "2.0", a missing or non-text
// method, params that are neither an array nor an object, an id that is an
// object or an array, or anything that is no object at all.
Body decodeBody(std::string_view body);

// One request, as decodeBody reads it; throws the Error a refused one earned
// (a batch, too, is refused here).
Request decodeRequest(std::string_view body);

// The parameters in the method's order, whether they came by position or by
// name: `names` lists the method's parameters in order. Returns `request`
// itself when they came by position (a store's change set is not copied), or
// `reordered`, filled, when they came by name. Throws Error(InvalidParams) for
// a wrong count, or for a name that is unknown, repeated or missing.
const Request& bindParams(const Request& request, const std::vector<std::string_view>& names, Request& reordered);

// Typed access to a parameter; throws Error(InvalidParams) naming the
// parameter by its position (1-based) and name.
std::string stringParam(const Request& request, std::size_t index, std::string_view name);
double numberParam(const Request& request, std::size_t index, std::string_view name);
// A JSON object as is, or a JSON string holding one (decoded).
std::string objectParam(const Request& request, std::size_t index, std::string_view name);

// Text from a request as it may travel back in a message: printable ASCII
// only, at most `limit` characters (then "..."), so that a message stays valid
// UTF-8 and short, and a log line cannot be forged with it.
std::string shownText(std::string_view text, std::size_t limit = 64);

// `id` is the request's raw id ("null" when unknown). The result's JSON is
// appended between resultHead and resultTail by the caller.
std::string resultHead(std::string_view id);
void appendResultTail(std::string& out);
std::string encodeResult(std::string_view id, std::string_view resultJson);
std::string encodeError(std::string_view id, int code, std::string_view message, std::string_view data = {});

}  // namespace wire::rpc
