// Storing rescission reasons: SetDescResi and SetDescServico.
//
// A change carries the reason its client's edit started from (`old`) and the
// reason it wants (`new`). Inside one transaction, with the rows locked, each
// change is held against the reason the row has now:
//   now == new        nothing to write: already in place (a change sent again);
//   old == new        nothing to write: stored by this client before and not
//                     edited since; a newer reason another user stored stays;
//   now == old        the reason is written;
//   anything else     another user changed the row after this client read it:
//                     the whole change set is refused and nothing is written.
// The decision is the same code on both engines; only reading and writing the
// rows differ (SQLite row by row under its write lock, PostgreSQL one
// statement to lock and read all rows in key order and one to write them).
#pragma once

#include "server/Database.h"

#include <cstddef>
#include <string_view>

namespace server {

enum class ReasonTable { ProductLines, Services };

// The longest reason a row may hold (the columns are VARCHAR(1000)).
inline constexpr std::size_t kMaxReason = 1000;  // characters

// Decodes and checks the change set, then stores it in one transaction on `c`.
// Returns how many of its changes have their reason in place afterwards
// (written now or found there already). Throws wire::rpc::Error with a
// Portuguese message for the user; on any failure nothing is written.
std::size_t storeReasons(Connection& c, Dialect dialect, ReasonTable table, std::string_view changeSetJson);

}  // namespace server
