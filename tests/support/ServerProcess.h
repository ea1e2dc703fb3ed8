// A real mrv-server for tests: a demo database in a temporary folder (or one a
// URI names), served on a loopback port that is free at the first start and
// kept for restarts. The executable's path comes from MRV_SERVER_EXE.
#pragma once

#include "support/PortFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <signal.h>

#include <stdexcept>

namespace testsupport {

inline QStringList smallDemo() {
  return {QStringLiteral("--clients"), QStringLiteral("40"),  QStringLiteral("--items"),
          QStringLiteral("300"),       QStringLiteral("--services"), QStringLiteral("300")};
}

struct ServerOptions {
  QStringList demoArgs = smallDemo();
  // The database to fill and serve; empty: a fresh SQLite file of its own.
  QString db;
  // Limits of the server (0: its defaults): the wait for a locked database,
  // and each call's work.
  int busyTimeoutMs = 0;
  int requestTimeoutMs = 0;
  // A fixed port; 0 takes a free one at the first start.
  int port = 0;
  QStringList serveArgs;
};

class ServerProcess {
 public:
  // Creates the demo database (small by default) and starts serving it.
  explicit ServerProcess(const QStringList& demoArgs = smallDemo()) : ServerProcess(withDemo(demoArgs)) {}
  explicit ServerProcess(const ServerOptions& options) : options_(options), port_(options.port) {
    if (options_.db.isEmpty()) {
      dbPath_ = dir_.filePath(QStringLiteral("demo.sqlite"));
      db_ = QStringLiteral("sqlite:") + dbPath_;
    } else {
      db_ = options_.db;
    }
    QProcess demo;
    demo.start(exe(), QStringList{QStringLiteral("demo"), QStringLiteral("--db"), db_} + options_.demoArgs);
    if (!demo.waitForFinished(120000) || demo.exitCode() != 0)
      throw std::runtime_error("mrv-server demo failed: " + demo.readAllStandardError().toStdString());
    start();
  }
  ~ServerProcess() {
    resume();
    stop();
  }

  void start() {
    QStringList args{QStringLiteral("serve"),  QStringLiteral("--db"),  db_,
                     QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                     port_ ? QString::number(port_) : QStringLiteral("0"), QStringLiteral("--log-level"),
                     QStringLiteral("error")};
    if (options_.busyTimeoutMs > 0) args << QStringLiteral("--busy-timeout-ms") << QString::number(options_.busyTimeoutMs);
    if (options_.requestTimeoutMs > 0)
      args << QStringLiteral("--request-timeout-ms") << QString::number(options_.requestTimeoutMs);
    // The server writes the port it listens on to this file, whole, once it
    // listens; a restart writes it again.
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    QFile::remove(portFile);
    args << QStringLiteral("--port-file") << portFile << options_.serveArgs;
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start(exe(), args);
    if (!server_.waitForStarted(10000)) throw std::runtime_error("mrv-server did not start");
    port_ = waitForPortFile(server_, portFile);
    if (port_ > 0) return;
    throw std::runtime_error("mrv-server did not report its port: " + server_.readAllStandardError().toStdString());
  }

  // Ends the server at once, as a crash or a kill would.
  void kill() {
    resume();
    server_.kill();
    server_.waitForFinished(10000);
  }
  // Freezes the server as a hung machine would: connections are still
  // accepted by the system, nothing answers.
  void suspend() {
    if (server_.state() == QProcess::Running && ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP) == 0)
      suspended_ = true;
  }
  void resume() {
    if (suspended_) ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
    suspended_ = false;
  }
  // The process id while it runs (0 otherwise); a kill from another thread
  // goes through it, the owner reaps the process with kill() afterwards.
  qint64 processId() const { return server_.processId(); }
  bool running() const { return server_.state() == QProcess::Running; }
  void stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) kill();
  }

  // The options the next start() serves with (a test may change the limits
  // and restart).
  ServerOptions& options() { return options_; }

  int port() const { return port_; }
  QString portText() const { return QString::number(port_); }
  // The SQLite file (empty when the server serves a URI given to it).
  const QString& dbPath() const { return dbPath_; }
  const QString& dbUri() const { return db_; }

  static QString exe() { return QStringLiteral(MRV_SERVER_EXE); }

 private:
  static ServerOptions withDemo(const QStringList& demoArgs) {
    ServerOptions o;
    o.demoArgs = demoArgs;
    return o;
  }

  ServerOptions options_;
  QTemporaryDir dir_;
  QString dbPath_;
  QString db_;
  QProcess server_;
  int port_ = 0;
  bool suspended_ = false;
};

}  // namespace testsupport
