// The port a server started with `--port-file FILE` listens on: it writes the
// file whole once it listens.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

namespace testsupport {

// Waits for `path` while `server` runs; 0 when the server ended first or the
// time ran out.
inline int waitForPortFile(QProcess& server, const QString& path, int timeoutMs = 20000) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) return file.readAll().trimmed().toInt();
    if (server.state() == QProcess::NotRunning || server.waitForFinished(100)) return 0;
  }
  return 0;
}

}  // namespace testsupport
