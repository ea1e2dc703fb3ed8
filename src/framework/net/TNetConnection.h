// The connection to the application server's remote module, and its late-bound
// server object. Calls are synchronous for the screens that make them: the
// call returns with its answer, as the screens expect. Meanwhile the request
// and the decoding of the answer run on a worker thread and the interface
// thread waits in a loop that repaints and lets no input reach a screen
// (framework::BusyWait); a read's indicator offers to cancel it. A call waits
// for at most the connection's timeouts.
#pragma once

#include "framework/app/Settings.h"
#include "wire/payload.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAppServer;
class TNetConnection;

namespace framework {

class CallInFlight;
class HttpLine;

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

// One of the reads that TAppServer::readTogether sends: its method and
// arguments, and what it loads as the busy indicator names it ("Serviço").
struct ServerRead {
  QString method;
  QVariantList args;
  QString subject;
};

// Reads sent at once, each over a connection of its own; their answers are
// taken one by one in the order they were given, as separate calls in that
// order would have returned them. A read not taken when this goes (an earlier
// one failed) is cancelled and its answer dropped unread.
class ReadsInFlight {
 public:
  ReadsInFlight(ReadsInFlight&&) noexcept;
  ReadsInFlight& operator=(ReadsInFlight&&) = delete;
  ~ReadsInFlight();

  // The next read's answer, waiting for it under the busy indicator; raises
  // as TAppServer::call does (and "Carga cancelada." when the user cancels).
  ServerResult next();

 private:
  friend class ::TAppServer;
  ReadsInFlight(TNetConnection& connection, std::vector<ServerRead> reads);

  TNetConnection* connection_;
  std::vector<ServerRead> reads_;
  std::vector<std::unique_ptr<CallInFlight>> calls_;
  std::size_t taken_ = 0;
  std::chrono::steady_clock::time_point countedUntil_{};
};

}  // namespace framework

Q_DECLARE_METATYPE(framework::ChangeSetArg)

// The remote module as seen through one connection.
class TAppServer {
 public:
  explicit TAppServer(TNetConnection& connection) : connection_(connection) {}
  // Arguments: QString -> JSON text, numbers -> JSON number, bool -> JSON
  // true/false, a null QVariant -> null, ChangeSetArg -> its JSON object.
  // `subject` names what a read loads on the busy indicator's count of rows.
  framework::ServerResult call(const QString& method, const QVariantList& args = {}, const QString& subject = {});
  // Sends every read at once (reads change nothing, so the server may take
  // them in any order); the answers are taken in order through next().
  framework::ReadsInFlight readTogether(std::vector<framework::ServerRead> reads);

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
  // Opening failures raise toolkit::Error naming host and port. The check
  // waits as a call does, on a worker behind the busy wait, under the
  // indicator shown or, once it lasts, one of its own; the user may cancel
  // it, and the opening then fails with "Carga cancelada.".
  bool Connected() const { return main_ != nullptr; }
  void setConnected(bool connected);

  // Governs what a JSON-RPC error answer does: true raises toolkit::Error with
  // the server's message inside the call itself; false (as the screens use it)
  // returns it as a failed ServerResult for CheckResultServ to report.
  // Transport failures (unreachable server, time-out, an answer that is not
  // JSON-RPC) raise in either case: a message that says what happened and
  // what to do, with the call, the server and where the answer stopped in
  // its details.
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

  // Since the connection was made, whether open or closed since (the reads
  // sent together count one by one).
  const framework::CallTimes& Times() const { return times_; }

  // Runs before every connect, with this connection as the sender.
  std::function<void(QObject* sender)> OnBeforeConnect;

  // The server object; asking a closed connection opens it first.
  TAppServer& AppServer();

 private:
  friend class TAppServer;
  friend class framework::ReadsInFlight;
  // A connection of its own, plain or over TLS.
  using Line = std::unique_ptr<framework::HttpLine>;

  framework::ServerResult send(const QString& method, const QVariantList& args, const QString& subject);
  std::unique_ptr<framework::CallInFlight> startCall(Line& line, const QString& method, const QVariantList& args);
  framework::ServerResult finishCall(framework::CallInFlight& call, const QString& subject);
  framework::ServerResult answerOf(framework::CallInFlight& call);
  [[noreturn]] void failTransport(framework::CallInFlight& call);
  [[noreturn]] void failInvalid(framework::CallInFlight& call, const char* why);
  void account(framework::CallInFlight& call);
  void checkHealth(framework::HttpLine& line, int connectMs, int healthMs);
  // The i-th connection beside the main one, opened on first use.
  Line& spare(std::size_t i);
  QString where() const;
  Line openLine();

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
  framework::CallTimes times_;
  Line main_;
  std::vector<Line> spares_;
  TAppServer server_{*this};
};
