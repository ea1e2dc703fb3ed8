// Whether this process has mapped a library (a part of its file name), from
// /proc/self/maps: what a test of loading on first use looks at.
#pragma once

#include <QFile>

namespace testsupport {

inline bool mapped(const char* library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

}  // namespace testsupport
