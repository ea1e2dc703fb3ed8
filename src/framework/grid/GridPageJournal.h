// A grid page's stores through the workstation's journal of changes the
// server has not taken yet (journal/ReasonJournal.h): what a store sends is
// written there first, and goes once the server has taken it.
#pragma once

#include "framework/grid/GridPage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace framework {

// Before the store of `changes` (the page's change set) is sent: its changes
// that still change something, in the host's journal for the server and user
// of now, the posted row named as the grid shows it. Returns their entries.
// Without a journal (it could not be opened or written), nothing: the store
// goes on as without one.
std::vector<std::int64_t> journalPageChanges(const GridPage& page, const std::string& changes);

// The server took the store: its entries go.
void acknowledgePageChanges(const std::vector<std::int64_t>& entries);

}  // namespace framework
