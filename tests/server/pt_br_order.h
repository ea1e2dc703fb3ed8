// The order a Brazilian reads names in, straight from ICU's comparison
// (ucol_strcoll, not the server's stored sort keys), with the name's bytes
// breaking a tie as PostgreSQL does: what a test holds the reads' order to.
#pragma once

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_server {

class PtBrCollator {
 public:
  PtBrCollator() {
    UErrorCode status = U_ZERO_ERROR;
    c_.reset(ucol_open("pt_BR", &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU pt_BR unavailable");
  }
  // True when name `a` comes before `b`.
  bool before(const std::string& a, const std::string& b) const {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(c_.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &status);
    if (r != UCOL_EQUAL) return r == UCOL_LESS;
    return a < b;
  }

 private:
  struct Close {
    void operator()(UCollator* c) const { ucol_close(c); }
  };
  std::unique_ptr<UCollator, Close> c_;
};

// Rows already in the order of their tie-breaks, sorted (stably) by name.
template <class Row, class NameOf>
void sortByPtBrName(std::vector<Row>& rows, NameOf name) {
  const PtBrCollator collator;
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Row& a, const Row& b) { return collator.before(name(a), name(b)); });
}

}  // namespace testing_server
