// A proxy of the test's own between the screens and a real mrv-server: it
// passes every call, and for a method it is told about it holds the call
// until released (the server's answer waits meanwhile), answers it with the
// server's failure, or drops the connection without an answer. It counts how
// many calls were in flight at once.
#pragma once

#include "wire/rpc.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HoldingProxy {
 public:
  enum class Act { Pass, Hold, Fail, Drop };

  explicit HoldingProxy(int serverPort) : serverPort_(serverPort) {
    http_.set_tcp_nodelay(true);
    http_.Get("/health", [this](const httplib::Request& req, httplib::Response& res) {
      auto r = upstream().Get(req.path);
      res.status = r ? r->status : 502;
      if (r) res.set_content(r->body, "text/plain");
    });
    http_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { pass(req, res); });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~HoldingProxy() {
    release();
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }

  void set(const std::string& method, Act act) {
    std::lock_guard lock(mutex_);
    acts_[method] = act;
    released_ = false;
  }
  // The held calls go on to the server, and no later call is held.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // A call of `method` is held now.
  bool holding(const std::string& method) const {
    std::lock_guard lock(mutex_);
    return std::count(held_.begin(), held_.end(), method) > 0;
  }
  int mostInFlight() const { return mostInFlight_; }
  // The methods in the order their calls arrived.
  std::vector<std::string> arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  void pass(const httplib::Request& req, httplib::Response& res) {
    const wire::rpc::Request call = wire::rpc::decodeRequest(req.body);
    const int now = ++inFlight_;
    for (int most = mostInFlight_; now > most && !mostInFlight_.compare_exchange_weak(most, now);) {
    }
    Act act = Act::Pass;
    {
      std::unique_lock lock(mutex_);
      arrived_.push_back(call.method);
      if (auto it = acts_.find(call.method); it != acts_.end()) act = it->second;
      if (act == Act::Hold) {
        held_.push_back(call.method);
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
        held_.erase(std::find(held_.begin(), held_.end(), call.method));
      }
    }
    if (act == Act::Fail) {
      res.set_content(wire::rpc::encodeError(call.id, -32000, "Falha de teste em " + call.method + "."),
                      "application/json");
    } else if (act == Act::Drop) {
      res.set_content_provider(1000, "application/json",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    } else if (auto r = upstream().Post(req.path, req.body, "application/json; charset=utf-8")) {
      res.status = r->status;
      res.set_content(r->body, "application/json");
    } else {
      res.status = 502;
    }
    --inFlight_;
  }

  httplib::Client& upstream() {
    thread_local std::unique_ptr<httplib::Client> client;
    thread_local int port = 0;
    if (!client || port != serverPort_) {
      client = std::make_unique<httplib::Client>("127.0.0.1", serverPort_);
      client->set_read_timeout(std::chrono::seconds(60));
      port = serverPort_;
    }
    return *client;
  }

  int serverPort_;
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Act> acts_;
  std::vector<std::string> held_, arrived_;
  bool released_ = false;
  std::atomic<int> inFlight_{0}, mostInFlight_{0};
};

}  // namespace testsupport
