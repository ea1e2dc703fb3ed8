// A real mrv-server for tests: a demo database in a temporary folder, served on
// a free loopback port. The executable's path comes from MRV_SERVER_EXE.
#pragma once

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

namespace testsupport {

class ServerProcess {
 public:
  // Creates the demo database (small by default) and starts serving it.
  explicit ServerProcess(const QStringList& demoArgs = {QStringLiteral("--clients"), QStringLiteral("40"),
                                                        QStringLiteral("--items"), QStringLiteral("300"),
                                                        QStringLiteral("--services"), QStringLiteral("300")}) {
    dbPath_ = dir_.filePath(QStringLiteral("demo.sqlite"));
    QProcess demo;
    demo.start(exe(), QStringList{QStringLiteral("demo"), QStringLiteral("--db"), QStringLiteral("sqlite:") + dbPath_} + demoArgs);
    if (!demo.waitForFinished(120000) || demo.exitCode() != 0)
      throw std::runtime_error("mrv-server demo failed: " + demo.readAllStandardError().toStdString());
    start();
  }
  ~ServerProcess() { stop(); }

  void start() {
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start(exe(), {QStringLiteral("serve"), QStringLiteral("--db"), QStringLiteral("sqlite:") + dbPath_,
                          QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          port_ ? QString::number(port_) : QStringLiteral("0"), QStringLiteral("--log-level"),
                          QStringLiteral("error")});
    if (!server_.waitForStarted(10000)) throw std::runtime_error("mrv-server did not start");
    QByteArray out;
    static const QRegularExpression listening(QStringLiteral("listening on [^:]+:(\\d+)"));
    for (int i = 0; i < 200; ++i) {
      server_.waitForReadyRead(100);
      out += server_.readAllStandardOutput();
      const auto m = listening.match(QString::fromUtf8(out));
      if (m.hasMatch()) {
        port_ = m.captured(1).toInt();
        return;
      }
      if (server_.state() != QProcess::Running) break;
    }
    throw std::runtime_error("mrv-server did not report its port: " + server_.readAllStandardError().toStdString());
  }

  // Ends the server at once, as a crash or a kill would.
  void kill() {
    server_.kill();
    server_.waitForFinished(10000);
  }
  void stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) kill();
  }

  int port() const { return port_; }
  QString portText() const { return QString::number(port_); }
  const QString& dbPath() const { return dbPath_; }

  static QString exe() { return QStringLiteral(MRV_SERVER_EXE); }

 private:
  QTemporaryDir dir_;
  QString dbPath_;
  QProcess server_;
  int port_ = 0;
};

}  // namespace testsupport
