// The HTTP face of the server: POST /MRV52800.rdmConsContResc (JSON-RPC 2.0)
// and GET /health, on cpp-httplib.
//
// cpp-httplib serves each connection on one thread for as long as it stays
// open. A fixed pool would let a handful of idle, slow or half-open
// connections hold every thread while the others wait; the server's pool
// grows instead, one thread per open connection up to `maxThreads`, and
// shrinks back after a quiet spell. Connections beyond that wait for a thread,
// and while they wait, idle connections give theirs up (ConnectionServer.h);
// docs/deployment.md tells of the proxy in front that bounds the rest.
#pragma once

#include "server/Service.h"

#include <memory>
#include <string>

namespace httplib {
class ContentReader;
struct Request;
struct Response;
}

namespace server {

class ConnectionServer;

enum class LogLevel { Off, Error, Info };
LogLevel parseLogLevel(const std::string& text);  // "off", "error", "info"

struct HttpOptions {
  std::size_t maxBody = 64u << 20;  // bytes
  int requestTimeoutMs = 30000;     // reading a request, and each call's work
  LogLevel logLevel = LogLevel::Info;
  int minThreads = 8;               // kept even when idle
  int maxThreads = 256;             // connections served at the same time
  int keepAliveSeconds = 5;         // an idle connection is closed after this
  // Connections the kernel completes and queues before the server accepts
  // them (capped by net.core.somaxconn, 4096 by default on Linux). A burst
  // beyond it is dropped by the kernel and left to TCP's retransmissions, a
  // second or more later each; a request resent so late may find its
  // connection already closed as idle.
  int listenBacklog = 4096;
  // A read's answer is handed to the connection in pieces of about this size.
  std::size_t answerChunk = 128u << 10;
};

class HttpServer {
 public:
  HttpServer(Service& service, HttpOptions options);
  ~HttpServer();
  // Binds; port 0 picks a free one. Returns the bound port, or throws.
  int bind(const std::string& host, int port);
  // Serves until stop(); call after bind().
  void run();
  void stop();
  bool running() const;

 private:
  // The whole body into `body`, up to the limit; false when the answer is
  // already set in `res` (413, or 400 for a body that does not decode).
  bool readBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                std::string& body);
  void tooLarge(httplib::Response& res) const;
  // Runs the calls of `body` and sets the answer, or the writer of the answer.
  void answer(const std::string& body, httplib::Response& res);

  Service& service_;
  HttpOptions options_;
  std::unique_ptr<ConnectionServer> http_;
  int listenSocket_ = -1;  // recorded while binding, to widen its backlog
  bool binding_ = false;
};

// The method's name as it may appear in a log line: printable ASCII only, and
// short, so that a request cannot forge or flood lines of the log.
std::string loggableMethod(std::string_view method);

}  // namespace server
