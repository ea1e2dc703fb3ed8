// Reading back what an export wrote: the file whole, or one member of an XLSX
// (zip) archive. For the tests that link minizip.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unzip.h>

namespace gridtest {

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One member of a zip archive; empty when it is not there.
inline QByteArray zipMember(const QString& archive, const char* member) {
  QByteArray out;
  unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
  if (!zip) return out;
  if (unzLocateFile(zip, member, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buffer[8192];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return out;
}

}  // namespace gridtest
