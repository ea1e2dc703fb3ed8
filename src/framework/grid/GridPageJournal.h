// A grid page's stores through the workstation's journal of changes the
// server has not taken yet (journal/ReasonJournal.h): what a store sends is
// written there first, and goes once the server has taken it.
#pragma once

#include "framework/grid/GridPage.h"
#include "framework/journal/ReasonJournal.h"

#include <string>

namespace framework {

// Before the store of `changes` (the page's change set) is sent: the change
// set in the host's journal, for the server and user of now, the posted row
// named as the grid shows it. Without a journal (it could not be opened or
// written), nothing: the store goes on as without one. The write reaches the
// disk while the store travels; whatever the outcome, the returned scope
// waits for it when it ends.
class JournaledStore {
 public:
  JournaledStore(const GridPage& page, const std::string& changes);
  ~JournaledStore();
  JournaledStore(const JournaledStore&) = delete;
  JournaledStore& operator=(const JournaledStore&) = delete;
  // The server took the store: its entry goes.
  void acknowledge();

 private:
  JournalWrite write_;
};

// The page's rows were replaced or dropped (a load, a close): what the
// journal held of this session's stores of the page goes with its pending
// changes, which the user let go.
void forgetPageChanges(const GridPage& page);

}  // namespace framework
