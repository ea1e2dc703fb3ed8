#include "server/HttpServer.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace server {

namespace {

const char* kJson = "application/json; charset=utf-8";

std::mutex logMutex;

// One line per call: method, rows, milliseconds, outcome. Never parameters:
// they may carry reason texts.
void logCall(LogLevel level, const std::string& method, std::size_t rows, double ms, int code) {
  if (level == LogLevel::Off || (level == LogLevel::Error && code == 0)) return;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::lock_guard lock(logMutex);
  if (code == 0)
    std::fprintf(stderr, "%s method=%s rows=%zu ms=%.1f outcome=ok\n", stamp, method.c_str(), rows, ms);
  else
    std::fprintf(stderr, "%s method=%s rows=%zu ms=%.1f outcome=error(%d)\n", stamp,
                 method.empty() ? "-" : method.c_str(), rows, ms, code);
}

}  // namespace

LogLevel parseLogLevel(const std::string& text) {
  if (text == "off") return LogLevel::Off;
  if (text == "error") return LogLevel::Error;
  if (text == "info") return LogLevel::Info;
  throw std::invalid_argument("nível de log desconhecido: " + text);
}

HttpServer::HttpServer(Service& service, HttpOptions options)
    : service_(service), options_(options), http_(std::make_unique<httplib::Server>()) {
  // Without TCP_NODELAY a keep-alive answer waits for the peer's delayed ACK.
  http_->set_tcp_nodelay(true);
  http_->set_payload_max_length(options_.maxBody);
  const auto timeout = std::chrono::milliseconds(options_.requestTimeoutMs);
  http_->set_read_timeout(timeout);
  http_->set_write_timeout(timeout);
  http_->set_keep_alive_timeout(30);

  http_->Post(std::string("/") + kModuleName, [this](const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    wire::rpc::Request call;
    std::size_t rows = 0;
    int code = 0;
    std::string out;
    try {
      call = wire::rpc::decodeRequest(req.body);
      out = wire::rpc::resultHead(call.id);
      rows = service_.call(call, out);
      wire::rpc::appendResultTail(out);
    } catch (const wire::rpc::Error& e) {
      code = e.code;
      out = wire::rpc::encodeError(call.id, e.code, e.what());
    } catch (const std::exception& e) {
      code = wire::rpc::InternalError;
      out = wire::rpc::encodeError(call.id, code, std::string("Erro interno do servidor: ") + e.what());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    logCall(options_.logLevel, call.method, rows, ms, code);
    if (call.id.empty() && code == 0 && !call.method.empty()) {
      res.status = 204;  // a notification gets no answer
      return;
    }
    res.status = 200;
    res.body = std::move(out);
    res.set_header("Content-Type", kJson);
  });

  http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    const bool ok = service_.healthy();
    res.status = ok ? 200 : 503;
    res.set_content(ok ? "ok\n" : "database unavailable\n", "text/plain");
  });

  http_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (res.status == 413) {
      logCall(options_.logLevel, "-", 0, 0, wire::rpc::BodyTooLarge);
      res.set_content(wire::rpc::encodeError("null", wire::rpc::BodyTooLarge,
                                             "A requisição excede o tamanho máximo aceito pelo servidor (" +
                                                 std::to_string(options_.maxBody) + " bytes)."),
                      kJson);
    } else if (res.status == 404 && req.method == "POST") {
      res.set_content(wire::rpc::encodeError("null", wire::rpc::MethodNotFound,
                                             "Módulo remoto desconhecido: " + req.path.substr(1) + "."),
                      kJson);
    }
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  if (port == 0) {
    const int bound = http_->bind_to_any_port(host);
    if (bound <= 0) throw std::runtime_error("não foi possível escutar em " + host);
    return bound;
  }
  if (!http_->bind_to_port(host, port))
    throw std::runtime_error("não foi possível escutar em " + host + ":" + std::to_string(port));
  return port;
}

void HttpServer::run() { http_->listen_after_bind(); }

void HttpServer::stop() { http_->stop(); }

bool HttpServer::running() const { return http_->is_running(); }

}  // namespace server
