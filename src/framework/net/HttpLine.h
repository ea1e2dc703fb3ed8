// One connection to the application server that carries one exchange at a
// time, over plain HTTP (this program's own client, to this machine only) or
// HTTPS (cpp-httplib with OpenSSL, in a library of its own that is loaded
// only when a connection is made over HTTPS). Its exchange runs on whichever
// thread calls send(); stop() may come from any other.
#pragma once

#include "framework/app/Settings.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace framework {

enum class HttpFailure { None, Connection, ConnectionTimeout, Read, Write, Canceled, Other };

struct HttpRequest {
  std::string method = "POST";
  std::string path;
  std::string contentType;
  std::string body;
  // The answer's status and its Content-Length ("" when it tells none),
  // before its body; false ends the exchange as Canceled.
  std::function<bool(int status, const std::string& contentLength)> onHead;
  // Each piece of the body as it comes; false ends the exchange as Canceled.
  // Unset: the body is kept in the answer.
  std::function<bool(const char* data, std::size_t size)> onContent;
};

struct HttpAnswer {
  HttpFailure failure = HttpFailure::None;
  std::string failureText;  // what failed, in the transport's own words
  int status = 0;
  std::string body;  // when the request had no onContent
  bool ok() const { return failure == HttpFailure::None; }
};

class HttpLine {
 public:
  virtual ~HttpLine() = default;
  // The connect, each wait for the answer's bytes, each wait to send.
  virtual void setTimeouts(int connectMs, int readMs, int writeMs) = 0;
  // Connects first when the line has no open connection (or the server
  // closed the one it had while idle).
  virtual HttpAnswer send(const HttpRequest& request) = 0;
  // Shuts the connection under the exchange in progress: it ends at once, as
  // failed. Does nothing when there is none.
  virtual void stop() = 0;
  // Over HTTPS: why the last exchange failed, when TLS explains it; why the
  // server refused an answer with this status, when it asked for this
  // computer's certificate; and that the connection carried an answer.
  virtual QString explainFailure() const { return {}; }
  virtual QString explainRefusal(int) const { return {}; }
  virtual void answered() {}
};

// Plain HTTP to host:port.
std::unique_ptr<HttpLine> newPlainHttpLine(const std::string& host, int port);

// HTTPS to host:port, verified as `transport` says; `where` names the server
// in messages. Loads the TLS library on first use; raises toolkit::Error when
// it cannot, or for settings it cannot use.
std::unique_ptr<HttpLine> newTlsHttpLine(const ServerTransport& transport, const QString& where,
                                         const std::string& host, int port);

// The TLS library's entry (libmrv_net_tls.so), called by this name with
// these arguments; it raises toolkit::Error for settings it cannot use.
struct TlsLineArgs {
  const ServerTransport* transport = nullptr;
  QString where;
  std::string host;
  int port = 0;
};
#define MRV_TLS_LINE_ENTRY "mrvNewTlsHttpLine"
using TlsLineEntry = HttpLine* (*)(const TlsLineArgs& args);

}  // namespace framework
