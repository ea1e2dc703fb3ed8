// HTTPS to the application server: cpp-httplib's TLS client, verified by a
// TlsSession, behind the connection's line. This file and the session are
// the TLS library (libmrv_net_tls.so); Debian's cpp-httplib brings OpenSSL
// and starts it as it loads, so a host that talks plain HTTP never loads it.
#include "framework/net/HttpLine.h"
#include "framework/net/tls/TlsSession.h"

#include <httplib.h>

#include <QtGlobal>

#include <chrono>

namespace framework {

namespace {

HttpFailure failureOf(httplib::Error e) {
  switch (e) {
    case httplib::Error::Success: return HttpFailure::None;
    case httplib::Error::Connection: return HttpFailure::Connection;
    case httplib::Error::ConnectionTimeout: return HttpFailure::ConnectionTimeout;
    case httplib::Error::Read: return HttpFailure::Read;
    case httplib::Error::Write: return HttpFailure::Write;
    case httplib::Error::Canceled: return HttpFailure::Canceled;
    default: return HttpFailure::Other;
  }
}

class TlsHttpLine : public HttpLine {
 public:
  explicit TlsHttpLine(const TlsLineArgs& args)
      : session_(std::make_unique<TlsSession>(*args.transport, args.where)),
        client_(session_->open(args.host, args.port)) {
    // Without TCP_NODELAY each keep-alive call waits for a delayed ACK.
    client_->set_tcp_nodelay(true);
    client_->set_keep_alive(true);
  }
  ~TlsHttpLine() override { client_.reset(); }  // before the session that watches it

  void setTimeouts(int connectMs, int readMs, int writeMs) override {
    client_->set_connection_timeout(std::chrono::milliseconds(connectMs));
    client_->set_read_timeout(std::chrono::milliseconds(readMs));
    client_->set_write_timeout(std::chrono::milliseconds(writeMs));
  }

  HttpAnswer send(const HttpRequest& r) override {
    httplib::Request request;
    request.method = r.method;
    request.path = r.path;
    if (!r.contentType.empty()) request.set_header("Content-Type", r.contentType);
    request.body = r.body;
    if (r.onHead)
      request.response_handler = [&r](const httplib::Response& head) {
        return r.onHead(head.status, head.get_header_value("Content-Length"));
      };
    if (r.onContent)
      request.content_receiver = [&r](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        return r.onContent(data, size);
      };
    auto res = client_->send(request);
    HttpAnswer answer;
    last_ = res.error();
    if (!res) {
      answer.failure = failureOf(last_);
      answer.failureText = httplib::to_string(last_);
      return answer;
    }
    answer.status = res->status;
    if (!r.onContent) answer.body = std::move(res->body);
    return answer;
  }

  void stop() override { client_->stop(); }

  QString explainFailure() const override { return session_->explainFailure(last_); }
  QString explainRefusal(int status) const override { return session_->explainRefusal(status); }
  void answered() override { session_->answered(); }

 private:
  std::unique_ptr<TlsSession> session_;
  std::unique_ptr<httplib::ClientImpl> client_;
  httplib::Error last_ = httplib::Error::Success;
};

}  // namespace

}  // namespace framework

extern "C" Q_DECL_EXPORT framework::HttpLine* mrvNewTlsHttpLine(const framework::TlsLineArgs& args) {
  return new framework::TlsHttpLine(args);
}
