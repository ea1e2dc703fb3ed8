// This process's memory as Linux reports it, for the benchmarks' figures.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// A "Key: N kB" line of /proc/self/status (VmRSS, VmHWM), in KiB; -1 if absent.
inline long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  return -1;
}

// Starts VmHWM afresh from the current resident size.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
