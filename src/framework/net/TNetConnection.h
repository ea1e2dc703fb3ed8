// The connection to the application server's remote module, and its late-bound
// server object. Calls are synchronous, on the user-interface thread, as the
// screens expect; a call blocks for at most the connection's timeouts.
#pragma once

#include "framework/app/Settings.h"
#include "wire/payload.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class ClientImpl;
}

class TNetConnection;

namespace framework {

class TlsSession;

// A change set travels as a JSON object, not as text: wrap its JSON in this
// type to pass it as an argument of a call.
struct ChangeSetArg {
  std::string json;
};

// What a call returns: a result or the server's failure, whose message is
// meant for the user. A read's result is its data packet, decoded into
// columns while the answer arrived; any other result (what a store applied)
// is its raw JSON.
struct ServerResult {
  bool ok = false;
  int code = 0;           // JSON-RPC error code when not ok
  QString message;        // the server's Portuguese message when not ok
  std::string data;       // what the failure carries for the program (raw JSON), if anything
  wire::Payload payload;  // when ok
};

// What a connection's calls took, by the program's own clock: in all, and the
// part of it spent decoding the answers as they arrived (the rest is waiting
// for the server and the network).
struct CallTimes {
  std::int64_t calls = 0;
  double totalMs = 0;
  double decodeMs = 0;
  std::uint64_t bytes = 0;  // of the answers
};

}  // namespace framework

Q_DECLARE_METATYPE(framework::ChangeSetArg)

// The remote module as seen through one connection.
class TAppServer {
 public:
  explicit TAppServer(TNetConnection& connection) : connection_(connection) {}
  // Arguments: QString -> JSON text, numbers -> JSON number, bool -> JSON
  // true/false, a null QVariant -> null, ChangeSetArg -> its JSON object.
  framework::ServerResult call(const QString& method, const QVariantList& args = {});

 private:
  TNetConnection& connection_;
};

class TNetConnection : public QObject {
  Q_OBJECT
 public:
  explicit TNetConnection(QObject* parent = nullptr);
  ~TNetConnection() override;

  // The remote module's name; it is also the HTTP path of the calls.
  QString ServerName() const { return serverName_; }
  void setServerName(const QString& name) { serverName_ = name; }
  QString Host() const { return host_; }
  void setHost(const QString& host) { host_ = host; }
  int Port() const { return port_; }
  void setPort(int port) { port_ = port; }

  // Setting true on a closed connection runs OnBeforeConnect, then opens it:
  // the server must answer its health check. On an open connection it does
  // nothing (OnBeforeConnect does not run again). Setting false closes.
  // Opening failures raise toolkit::Error naming host and port.
  bool Connected() const { return client_ != nullptr; }
  void setConnected(bool connected);

  // Governs what a JSON-RPC error answer does: true raises toolkit::Error with
  // the server's message inside the call itself; false (as the screens use it)
  // returns it as a failed ServerResult for CheckResultServ to report.
  // Transport failures (unreachable server, time-out, an answer that is not
  // JSON-RPC) raise in either case.
  bool ThrowException() const { return throwException_; }
  void setThrowException(bool on) { throwException_ = on; }

  // How the next connect reaches the server: plain HTTP (to this machine only)
  // or HTTPS, verified; a new connection takes the host's settings.
  const framework::ServerTransport& Transport() const { return transport_; }
  void setTransport(const framework::ServerTransport& transport) { transport_ = transport; }

  // Time limits, taken when the connection opens: the connect (which also
  // bounds the health check's answer) and each call's answer. Unless set
  // here they are the host's settings (framework::hostSettings()); 0 goes back to them.
  int ConnectTimeoutMs() const;
  void setConnectTimeoutMs(int ms) { connectTimeoutMs_ = ms; }
  int ReadTimeoutMs() const;
  void setReadTimeoutMs(int ms) { readTimeoutMs_ = ms; }

  // Since the connection was made, whether open or closed since.
  const framework::CallTimes& Times() const { return times_; }

  // Runs before every connect, with this connection as the sender.
  std::function<void(QObject* sender)> OnBeforeConnect;

  // The server object; asking a closed connection opens it first.
  TAppServer& AppServer();

 private:
  friend class TAppServer;
  framework::ServerResult send(const QString& method, const QVariantList& args);
  QString where() const;
  std::unique_ptr<httplib::ClientImpl> openClient();

  QString serverName_;
  QString host_ = QStringLiteral("localhost");
  int port_ = 0;
  bool throwException_ = true;
  int connectTimeoutMs_ = 0;  // 0: the host's setting
  int readTimeoutMs_ = 0;
  // The answer's limit of the open connection, as taken when it opened.
  int openReadMs_ = 0;
  std::int64_t nextId_ = 1;
  framework::ServerTransport transport_;
  std::unique_ptr<framework::TlsSession> tls_;  // outlives the client it watches
  framework::CallTimes times_;
  std::unique_ptr<httplib::ClientImpl> client_;
  TAppServer server_{*this};
};
