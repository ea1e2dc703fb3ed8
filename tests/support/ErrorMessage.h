// The message of the toolkit::Error that `f` raises; a failure of the test
// when it raises none.
#pragma once

#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>

namespace testsupport {

inline QString messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const toolkit::Error& e) {
    return e.message();
  }
  ADD_FAILURE() << "no toolkit::Error raised";
  return {};
}

}  // namespace testsupport
