// The HTTP face of the server: POST /MRV52800.rdmConsContResc (JSON-RPC 2.0)
// and GET /health, on cpp-httplib's thread pool.
#pragma once

#include "server/Service.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace server {

enum class LogLevel { Off, Error, Info };
LogLevel parseLogLevel(const std::string& text);  // "off", "error", "info"

struct HttpOptions {
  std::size_t maxBody = 64u << 20;  // bytes
  int requestTimeoutMs = 30000;     // reading a request, and each call's work
  LogLevel logLevel = LogLevel::Info;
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
  Service& service_;
  HttpOptions options_;
  std::unique_ptr<httplib::Server> http_;
};

}  // namespace server
