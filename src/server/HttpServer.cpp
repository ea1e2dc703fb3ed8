#include "server/HttpServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

namespace {

const char* kJson = "application/json; charset=utf-8";

std::mutex logMutex;

// A thread per open connection, from `keep` up to `max`; a thread that finds
// no work for a while ends, down to `keep`. Jobs beyond `max` wait in order.
class ElasticPool final : public httplib::TaskQueue {
 public:
  ElasticPool(std::size_t keep, std::size_t max) : keep_(std::max<std::size_t>(1, keep)), max_(std::max(keep_, max)) {}
  ~ElasticPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(fn));
      if (jobs_.size() > idle_ && live_ < max_ && !stopping_) {
        ended.swap(ended_);
        start();
      } else {
        wake_.notify_one();
      }
    }
    for (auto& t : ended) t.join();
  }

  void shutdown() override {
    std::vector<std::thread> ended;
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
      wake_.notify_all();
      gone_.wait(lock, [&] { return live_ == 0; });
      ended.swap(ended_);
    }
    for (auto& t : ended) t.join();
  }

 private:
  static constexpr std::chrono::seconds kLinger{10};

  void start() {
    const std::size_t id = nextId_++;
    ++live_;
    threads_.emplace(id, std::thread([this, id] { work(id); }));
  }

  void work(std::size_t id) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool woken = wake_.wait_for(lock, kLinger, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (!jobs_.empty()) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        continue;
      }
      if (stopping_ || (!woken && live_ > keep_)) break;
    }
    --live_;
    auto self = threads_.find(id);
    ended_.push_back(std::move(self->second));
    threads_.erase(self);
    gone_.notify_all();
  }

  const std::size_t keep_, max_;
  std::mutex mutex_;
  std::condition_variable wake_, gone_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::size_t, std::thread> threads_;
  std::vector<std::thread> ended_;  // finished, not yet joined
  std::size_t live_ = 0, idle_ = 0, nextId_ = 0;
  bool stopping_ = false;
};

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
    std::fprintf(stderr, "%s method=%s rows=%zu ms=%.1f outcome=error(%d)\n", stamp, shown.c_str(), rows, ms, code);
}

// The remote module's path as it may travel back in a message: printable
// ASCII (the message must stay valid UTF-8 JSON) and short.
std::string shownPath(const std::string& path) {
  std::string out;
  for (char c : path.substr(0, 80)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

}  // namespace

std::string loggableMethod(std::string_view method) {
  if (method.empty()) return "-";
  std::string out;
  for (char c : method.substr(0, 64)) out += (c > 0x20 && c < 0x7f) ? c : '?';
  if (method.size() > 64) out += "...";
  return out;
}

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
  http_->set_keep_alive_timeout(options_.keepAliveSeconds);
  http_->set_keep_alive_max_count(1000);
  const auto keep = static_cast<std::size_t>(std::max(1, options_.minThreads));
  const auto max = static_cast<std::size_t>(std::max(options_.minThreads, options_.maxThreads));
  http_->new_task_queue = [keep, max] { return new ElasticPool(keep, max); };
  // The listening socket passes through here before it is bound: note it, so
  // that bind() can widen the backlog that cpp-httplib was built with (5),
  // which thousands of connections arriving at once would overflow.
  http_->set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    if (binding_) listenSocket_ = sock;
  });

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
                                             "Módulo remoto desconhecido: " + shownPath(req.path.substr(1)) + "."),
                      kJson);
    }
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  binding_ = true;
  listenSocket_ = -1;
  int bound = port;
  if (port == 0) {
    bound = http_->bind_to_any_port(host);
    binding_ = false;
    if (bound <= 0) throw std::runtime_error("não foi possível escutar em " + host);
  } else {
    const bool ok = http_->bind_to_port(host, port);
    binding_ = false;
    if (!ok) throw std::runtime_error("não foi possível escutar em " + host + ":" + std::to_string(port));
  }
  // listen() again on a listening socket only changes its backlog.
  if (listenSocket_ >= 0 && options_.listenBacklog > 5) ::listen(listenSocket_, options_.listenBacklog);
  return bound;
}

void HttpServer::run() { http_->listen_after_bind(); }

void HttpServer::stop() { http_->stop(); }

bool HttpServer::running() const { return http_->is_running(); }

}  // namespace server
