// cpp-httplib's server with the connection loop of our own.
//
// cpp-httplib's loop holds a read timeout per read only: a client that sends
// one byte a second never trips it, and holds a thread for as long as it
// likes. It also keeps a connection open after answering a request it could
// not parse, and reads what follows as new requests. Here each connection:
//  - waits for its next request (an idle connection) at most the keep-alive
//    time, and when the pool is starved gives its thread up at once to the
//    connections waiting for one, waiting on in the park (ConnectionPark.h);
//  - must send each request whole, head and body, within the request limit
//    from its first byte, whatever its pace: past it the answer is 408 and
//    the connection ends; a request that is still arriving after a second
//    while the pool is starved is ended the same way;
//  - ends after any answer to a request that was malformed, too large or
//    late (the answer says `Connection: close`), draining what the client
//    still sends for a moment so that the answer is read before the close.
#pragma once

#include "server/ConnectionPark.h"
#include "server/ElasticPool.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

namespace server {

struct ConnectionLimits {
  std::chrono::milliseconds request{30000};   // a request, head and body, arrives whole within this
  std::chrono::milliseconds write{30000};     // each write of an answer waits at most this
  std::chrono::milliseconds keepAlive{5000};  // an idle connection waits for its next request at most this
  // On a starved pool, a request still arriving after this ends with 408.
  std::chrono::milliseconds slowGrace{1000};
};

class ConnectionServer final : public httplib::Server {
 public:
  explicit ConnectionServer(ConnectionLimits limits);
  ~ConnectionServer() override;

  // The pool the connections run on (made by this server's task queue).
  void setPool(ElasticPool* pool);
  // Connections parked now.
  std::size_t parked() const;

  // For the handlers, about the request being read on this thread: it ran
  // past its limit (its answer is a 408), and the connection is to end after
  // the answer being made.
  static bool requestLate();
  static void endAfterAnswer();

  // The body of a 408 answer: the JSON-RPC error -32008 to no id.
  static std::string lateAnswer();

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Serves the connection from its wait for the next request; a request
  // there at once has been arriving since `arrivedBy` (the connection's
  // accept, or the park's sight of it).
  void serve(int sock, std::chrono::steady_clock::time_point idleSince, std::size_t requestsLeft,
             std::chrono::steady_clock::time_point arrivedBy);

  ConnectionLimits limits_;
  ElasticPool* pool_ = nullptr;
  std::unique_ptr<ConnectionPark> park_;
};

}  // namespace server
