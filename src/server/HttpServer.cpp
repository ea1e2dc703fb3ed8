#include "server/HttpServer.h"

#include "server/ConnectionServer.h"
#include "server/ElasticPool.h"
#include "server/RpcEndpoint.h"
#include "wire/rpc.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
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
  const std::string shown = loggableMethod(method);
  if (code == 0)
    std::fprintf(stderr, "%s method=%s rows=%zu ms=%.1f outcome=ok\n", stamp, shown.c_str(), rows, ms);
  else
    std::fprintf(stderr, "%s method=%s rows=%zu ms=%.1f outcome=error(%d)%s\n", stamp, shown.c_str(), rows, ms, code,
                 code == wire::rpc::DiskFull ? " disk full" : "");
}

// The id of a single request in `body`, as raw JSON, or null.
std::string idOf(const std::string& body) {
  try {
    const wire::rpc::Body b = wire::rpc::decodeBody(body);
    if (!b.batch && !b.calls.front().request.id.empty()) return b.calls.front().request.id;
  } catch (const wire::rpc::Error&) {
  }
  return "null";
}

// The answers to a request that was malformed, too large or late.
bool endsConnection(int status) {
  return status == 400 || status == 408 || status == 411 || status == 413 || status == 414 || status == 431;
}

ConnectionLimits connectionLimits(const HttpOptions& options) {
  ConnectionLimits limits;
  limits.request = std::chrono::milliseconds(options.requestTimeoutMs);
  limits.write = std::chrono::milliseconds(options.requestTimeoutMs);
  limits.keepAlive = std::chrono::seconds(options.keepAliveSeconds);
  return limits;
}

}  // namespace

std::string loggableMethod(std::string_view method) {
  if (method.empty()) return "-";
  // As a message shows it, but with no space either: a log line's fields are
  // split at spaces.
  std::string out = wire::rpc::shownText(method, 64);
  std::replace(out.begin(), out.end(), ' ', '?');
  return out;
}

LogLevel parseLogLevel(const std::string& text) {
  if (text == "off") return LogLevel::Off;
  if (text == "error") return LogLevel::Error;
  if (text == "info") return LogLevel::Info;
  throw std::invalid_argument("Nível de log desconhecido: " + text + ".");
}

HttpServer::HttpServer(Service& service, HttpOptions options)
    : service_(service), options_(options), http_(std::make_unique<ConnectionServer>(connectionLimits(options))) {
  // Without TCP_NODELAY a keep-alive answer waits for the peer's delayed ACK.
  http_->set_tcp_nodelay(true);
  http_->set_payload_max_length(options_.maxBody);
  const auto timeout = std::chrono::milliseconds(options_.requestTimeoutMs);
  http_->set_read_timeout(timeout);
  http_->set_write_timeout(timeout);
  http_->set_keep_alive_timeout(options_.keepAliveSeconds);
  http_->set_keep_alive_max_count(1000);
  const auto keep = static_cast<std::size_t>(std::max(1, options_.minThreads));
  const auto max = static_cast<std::size_t>(std::max(options_.minThreads, options_.maxThreads));
  http_->new_task_queue = [this, keep, max] {
    auto* pool = new ElasticPool(keep, max);
    http_->setPool(pool);
    return pool;
  };
  // The listening socket passes through here before it is bound: note it, so
  // that bind() can widen the backlog that cpp-httplib was built with (5),
  // which thousands of connections arriving at once would overflow.
  http_->set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    if (binding_) listenSocket_ = sock;
  });

  // The handler reads the body itself: left to cpp-httplib, a body labelled
  // application/x-www-form-urlencoded (curl's default) is cut at 8 KiB and
  // one labelled multipart/form-data is parsed as a form, while chunked and
  // compressed bodies are not held to the limit at all once decoded. Every
  // body is JSON-RPC here, whatever its label, up to --max-body.
  http_->Post(std::string("/") + kModuleName,
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                std::string body;
                if (!readBody(req, res, reader, body)) return;
                answer(body, res);
              });

  http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    if (service_.diskFull()) {
      // Reads go on; stores are refused until there is room again.
      res.status = 503;
      res.set_content("disk full\n", "text/plain");
      return;
    }
    const bool ok = service_.healthy();
    res.status = ok ? 200 : 503;
    res.set_content(ok ? "ok\n" : "database unavailable\n", "text/plain");
  });

  http_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A request that could not be read whole because its time ran out is
    // late, whatever else the reading found (a refusal it found first, as a
    // 413, stands).
    if (res.status == 400 && ConnectionServer::requestLate()) {
      res.status = 408;
      res.set_content(ConnectionServer::lateAnswer(), kJson);
    }
    if (endsConnection(res.status)) {
      // What follows a request that could not be read whole is no request:
      // the connection ends after this answer, and the answer says so. The
      // request is the server's own object, const only to the handler.
      ConnectionServer::endAfterAnswer();
      auto& headers = const_cast<httplib::Headers&>(req.headers);
      headers.erase("Connection");
      headers.emplace("Connection", "close");
    }
    if (res.status == 413) {
      tooLarge(res);
    } else if (res.status == 404 && req.method == "POST") {
      // Not the remote module's path: HTTP says so, and the body says it as
      // JSON-RPC, to the request's id when it can be read.
      logCall(options_.logLevel, "-", 0, 0, wire::rpc::MethodNotFound);
      res.set_content(wire::rpc::encodeError(idOf(req.body), wire::rpc::MethodNotFound,
                                             "Módulo remoto desconhecido: " +
                                                 wire::rpc::shownText(req.path.substr(1), 80) + "."),
                      kJson);
    }
  });
}

HttpServer::~HttpServer() = default;

void HttpServer::answer(const std::string& body, httplib::Response& res) {
  const CallLog log = [this](const std::string& method, std::size_t rows, double ms, int code) {
    logCall(options_.logLevel, method, rows, ms, code);
  };
  auto exchange = std::make_shared<RpcExchange>(body, log);
  res.status = exchange->status();
  if (res.status == 204) {
    // Nothing to answer, but the calls run all the same.
    std::string nothing;
    AnswerStream into(nothing);
    exchange->run(service_, service_.timeLimit(), log, into);
    return;
  }
  if (!exchange->answersLarge()) {
    // A store's or an error's answer is small: whole, with its length.
    AnswerStream whole(res.body);
    exchange->run(service_, service_.timeLimit(), log, whole);
    res.set_header("Content-Type", kJson);
    return;
  }
  // A read's answer goes out in chunks while the statement steps, from
  // cpp-httplib's writer on this same thread once the handler returns. A
  // provider that returns false closes the connection without the last
  // chunk: the client then sees the answer cut, never a partial packet
  // that looks whole.
  res.set_chunked_content_provider(kJson, [this, exchange, log](std::size_t, httplib::DataSink& sink) {
    try {
      AnswerStream stream([&sink](std::string_view piece) { return sink.write(piece.data(), piece.size()); },
                          options_.answerChunk);
      exchange->run(service_, service_.timeLimit(), log, stream);
    } catch (...) {
      return false;  // cut (logged with its call), or the client is gone
    }
    sink.done();
    return true;
  });
}

bool HttpServer::readBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                          std::string& body) {
  // A body labelled as a multipart form would go to cpp-httplib's form parser
  // even through a content reader: the label is dropped first. The request is
  // the server's own object, handed to the handler as const only.
  if (req.is_multipart_form_data()) const_cast<httplib::Headers&>(req.headers).erase("Content-Type");
  bool over = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    if (size > options_.maxBody - body.size()) {
      over = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (read) return true;
  if (over || res.status == 413)
    tooLarge(res);
  else
    res.status = 400;  // cut short, or a chunk or encoding that does not decode
  return false;
}

void HttpServer::tooLarge(httplib::Response& res) const {
  logCall(options_.logLevel, "-", 0, 0, wire::rpc::BodyTooLarge);
  res.status = 413;
  res.set_content(wire::rpc::encodeError("null", wire::rpc::BodyTooLarge,
                                         "A requisição excede o tamanho máximo aceito pelo servidor (" +
                                             std::to_string(options_.maxBody) + " bytes)."),
                  kJson);
}

int HttpServer::bind(const std::string& host, int port) {
  binding_ = true;
  listenSocket_ = -1;
  int bound = port;
  if (port == 0) {
    bound = http_->bind_to_any_port(host);
    binding_ = false;
    if (bound <= 0) throw std::runtime_error("Não foi possível escutar em " + host + ".");
  } else {
    const bool ok = http_->bind_to_port(host, port);
    binding_ = false;
    if (!ok) throw std::runtime_error("Não foi possível escutar em " + host + ":" + std::to_string(port) + ".");
  }
  // listen() again on a listening socket only changes its backlog.
  if (listenSocket_ >= 0 && options_.listenBacklog > 5) ::listen(listenSocket_, options_.listenBacklog);
  return bound;
}

void HttpServer::run() { http_->listen_after_bind(); }

void HttpServer::stop() { http_->stop(); }

bool HttpServer::running() const { return http_->is_running(); }

}  // namespace server
