// Change sets: what a record set sends to store its posted changes.
//
//   {"changes":[{"key":{"CDCLIENTE":"000123","CDLINPCLIE":"7"},
//                "old":{"DSCONTLINPRESC":null},
//                "new":{"DSCONTLINPRESC":"Cliente encerrou a filial."}}]}
//
// One entry per changed row, in the order the rows were first changed; `key`
// holds the row's key fields, `old` the values as loaded, `new` the values now.
#pragma once

#include "packet.h"

namespace wire {

struct ChangeEntry {
  std::string name;
  Value value;
};

struct Change {
  std::vector<ChangeEntry> key;
  std::vector<ChangeEntry> oldValues;
  std::vector<ChangeEntry> newValues;
};

struct ChangeSet {
  std::vector<Change> changes;
};

std::string encodeChangeSet(const ChangeSet& changes);
ChangeSet decodeChangeSet(std::string_view json);  // throws DecodeError

}  // namespace wire
