// The change-set decoder, as the server runs it on every store: it refuses a
// malformed change set with DecodeError, and whatever it accepts encodes and
// decodes again to the same change set.
#include "fuzz_check.h"

#include "wire/changeset.h"

#include <cstdint>
#include <string>

namespace {

bool sameEntries(const std::vector<wire::ChangeEntry>& a, const std::vector<wire::ChangeEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || !(a[i].value == b[i].value)) return false;
  return true;
}

bool sameSet(const wire::ChangeSet& a, const wire::ChangeSet& b) {
  if (a.changes.size() != b.changes.size()) return false;
  for (std::size_t i = 0; i < a.changes.size(); ++i) {
    const auto &x = a.changes[i], &y = b.changes[i];
    if (!sameEntries(x.key, y.key) || !sameEntries(x.oldValues, y.oldValues) || !sameEntries(x.newValues, y.newValues))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  wire::ChangeSet set;
  try {
    set = wire::decodeChangeSet(text);
  } catch (const wire::DecodeError&) {
    return 0;
  }
  for (const wire::Change& change : set.changes) {
    FUZZ_CHECK(!change.key.empty());
    FUZZ_CHECK(!change.newValues.empty());
    FUZZ_CHECK(change.oldValues.size() == change.newValues.size());
  }
  const std::string again = wire::encodeChangeSet(set);
  const wire::ChangeSet back = wire::decodeChangeSet(again);
  FUZZ_CHECK(sameSet(set, back));
  FUZZ_CHECK(wire::encodeChangeSet(back) == again);
  return 0;
}
