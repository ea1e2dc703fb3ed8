/*
 * Turns a UTF-8 text into bytes that sort by plain comparison, first converting it to UTF-16 and
 * then asking the calling thread's collator for the key, in a buffer that grows when the key does
 * not fit.
 */
#include "server/PtBrSortKey.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace server {

namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: a UCollator is not to be shared between threads.
UCollator* collator() {
  // If opening throws, the variable stays uninitialized, so the thread's next call tries again.
  thread_local std::unique_ptr<UCollator, CollatorCloser> c = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorCloser> opened(ucol_open("pt_BR", &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: collation pt_BR unavailable: ") + u_errorName(status));
    return opened;
  }();
  return c.get();
}

}  // namespace

std::string ptBrSortKey(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8Lenient(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  // The measuring call above reports a buffer overflow by design; left in place, that status would
  // make the next ICU call return without converting.
  status = U_ZERO_ERROR;
  std::vector<UChar> text(static_cast<std::size_t>(units) + 1);
  u_strFromUTF8Lenient(text.data(), static_cast<int32_t>(text.size()), &units, utf8.data(),
                       static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
  std::string key(64, '\0');
  for (;;) {
    const int32_t needed = ucol_getSortKey(collator(), text.data(), units, reinterpret_cast<uint8_t*>(key.data()),
                                           static_cast<int32_t>(key.size()));
    if (needed <= static_cast<int32_t>(key.size())) {
      key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);  // the closing zero byte
      return key;
    }
    // ICU returns the full length even when the buffer is too small: a key needing 100 bytes fails
    // at 64, fits on the second pass and is returned as 99.
    key.resize(static_cast<std::size_t>(needed));
  }
}

}  // namespace server
