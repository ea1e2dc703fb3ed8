// A plain HTTP server on loopback, the benchmarks' reference for what the
// transport alone costs.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <string>
#include <thread>

namespace bench {

// Answers GET /bytes with a fixed body; POST /bytes and POST /chunked answer a
// call with it (with its length, or chunked as a streaming server sends), and
// GET /health answers, as TNetConnection expects of a server.
class PlainServer {
 public:
  PlainServer() {
    http_.set_tcp_nodelay(true);
    auto whole = [this](const httplib::Request&, httplib::Response& res) {
      const std::string* body = body_;
      res.set_content_provider(body->size(), "application/json; charset=utf-8",
                               [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 sink.write(body->data() + offset, std::min<std::size_t>(length, 1u << 20));
                                 return true;
                               });
    };
    http_.Get("/bytes", whole);
    http_.Post("/bytes", whole);
    http_.Post("/chunked", [this](const httplib::Request&, httplib::Response& res) {
      const std::string* body = body_;
      res.set_chunked_content_provider("application/json; charset=utf-8",
                                       [body](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset >= body->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         sink.write(body->data() + offset,
                                                    std::min<std::size_t>(body->size() - offset, 64 * 1024));
                                         return true;
                                       });
    });
    http_.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~PlainServer() {
    http_.stop();
    thread_.join();
  }
  void serve(const std::string& body) { body_ = &body; }
  int port() const { return port_; }

 private:
  httplib::Server http_;
  const std::string* body_ = nullptr;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace bench
