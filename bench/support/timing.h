// Wall-clock time for the benchmarks' figures.
#pragma once

#include <chrono>

namespace bench {

// Seconds since `since`, on the steady clock.
inline double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench
