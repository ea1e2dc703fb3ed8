// The documented deployment for tests: scripts/cluster in a temporary folder
// (a private PostgreSQL, three mrv-server instances, nginx with TLS and client
// certificates), with the built mrv-server (MRV_SERVER_EXE) and a small demo.
// The script's path comes from MRV_CLUSTER_SCRIPT.
#pragma once

#include "framework/app/Settings.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <signal.h>

#include <stdexcept>

namespace testsupport {

class ClusterProcess {
 public:
  ClusterProcess() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder for the cluster");
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MRV_SERVER"), QStringLiteral(MRV_SERVER_EXE));
    env.insert(QStringLiteral("MRV_CLUSTER_DEMO"), QStringLiteral("--clients 40 --items 300 --services 300"));
    start.setProcessEnvironment(env);
    start.start(QStringLiteral(MRV_CLUSTER_SCRIPT), {QStringLiteral("start"), dir_.path()});
    if (!start.waitForFinished(180000) || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
      const QString why = QString::fromUtf8(start.readAllStandardError());
      stop();
      throw std::runtime_error("scripts/cluster start failed: " + why.toStdString());
    }
    printed_ = QString::fromUtf8(start.readAllStandardOutput());
    QSettings ini(path(QStringLiteral("mrv-host.ini")), QSettings::IniFormat);
    port_ = ini.value(QStringLiteral("Servidor/WebPort")).toString();
    transport_.protocol = ini.value(QStringLiteral("Servidor/Protocolo")).toString();
    transport_.caFile = ini.value(QStringLiteral("Servidor/AutoridadeCertificadora")).toString();
    transport_.clientCertFile = ini.value(QStringLiteral("Servidor/CertificadoCliente")).toString();
    transport_.clientKeyFile = ini.value(QStringLiteral("Servidor/ChaveCliente")).toString();
  }
  ~ClusterProcess() { stop(); }
  ClusterProcess(const ClusterProcess&) = delete;
  ClusterProcess& operator=(const ClusterProcess&) = delete;

  // What the host needs to reach nginx, as the script printed and wrote it.
  QString port() const { return port_; }
  const framework::ServerTransport& transport() const { return transport_; }
  QString printed() const { return printed_; }
  QString path(const QString& name) const { return dir_.filePath(name); }

  // Points the host's settings at nginx.
  void pointHostAt() const {
    framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
    framework::hostSettings().webPort = port_;
    framework::hostSettings().transport = transport_;
  }

  // Instance n (1 to 3): its process id, the port it listens on, and its log.
  qint64 instancePid(int n) const { return read(QStringLiteral("instances/%1.pid").arg(n)).trimmed().toLongLong(); }
  int instancePort(int n) const { return read(QStringLiteral("instances/ports/%1").arg(n)).trimmed().toInt(); }
  QString instanceLog(int n) const { return read(QStringLiteral("instances/%1.log").arg(n)); }
  // Ends an instance at once, as a crash would.
  void killInstance(int n) const { signalInstance(n, SIGKILL); }
  // Starts instance n anew on its port, as systemd restarts one that died;
  // returns once it listens.
  bool restartInstance(int n) const {
    QProcess restart;
    restart.start(QStringLiteral(MRV_CLUSTER_SCRIPT), {QStringLiteral("restart"), dir_.path(), QString::number(n)});
    return restart.waitForFinished(60000) && restart.exitStatus() == QProcess::NormalExit && restart.exitCode() == 0;
  }
  // Freezes an instance: the system still accepts connections and requests
  // for it, nothing answers them.
  void freezeInstance(int n) const { signalInstance(n, SIGSTOP); }
  QString nginxErrorLog() const { return read(QStringLiteral("nginx/error.log")); }

 private:
  void signalInstance(int n, int sig) const {
    const qint64 pid = instancePid(n);
    if (pid > 0) ::kill(static_cast<pid_t>(pid), sig);
  }
  QString read(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void stop() {
    QProcess stop;
    stop.start(QStringLiteral(MRV_CLUSTER_SCRIPT), {QStringLiteral("stop"), dir_.path()});
    stop.waitForFinished(60000);
  }

  QTemporaryDir dir_;
  QString printed_;
  QString port_;
  framework::ServerTransport transport_;
};

}  // namespace testsupport
