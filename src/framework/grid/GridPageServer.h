// What a grid page asks of the application server (GridPage: its server, its
// read, its store): the page's rows again, and the store of the changes
// posted into its set. Every call is synchronous, under the busy indicator
// over the host's main window, "Gravando..." while storing and
// "Carregando..." while loading, gone again on every path.
#pragma once

#include "framework/grid/GridPage.h"

#include <QString>

namespace framework {

// After a post: sends the set's change set to the page's store method, when
// the set has pending changes (none: the indicator shows and goes, and
// nothing is sent). The log is not merged after a store, so each store sends
// every change since the last load again; the server writes a change only
// over the value it was made from, so a change already stored changes
// nothing. A failure (the server's message) propagates, with the page's flag
// set and the changes pending, so the next store of the set carries them.
void storePageChanges(GridPage& page);

// Before the page's rows are replaced or dropped: stores what an earlier
// failed store left pending (nothing to do when the flag is clear). Returns
// when the rows may go: stored, or refused because another user changed them
// since and let go by the user, who is shown the server's message followed by
// `refusedQuestion` and answers Yes. Raises otherwise: the store's failure,
// or toolkit::Abort when the user keeps the changes.
void storePendingChanges(GridPage& page, const QString& refusedQuestion);

// Reloads the page's set from its read, with the arguments as they stand now,
// keeping the current row when the new rows still hold it (else the first
// row). What a failed store left pending goes first (storePendingChanges,
// with `refusedQuestion`); a failure keeps the old rows and the cursor.
void reloadPage(GridPage& page, const QString& refusedQuestion);

}  // namespace framework
