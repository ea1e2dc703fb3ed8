// The check every screen runs on a server call's result.
#pragma once

#include "framework/net/TNetConnection.h"
#include "wire/payload.h"

// Returns the payload of a successful result: a read's data packet, already
// decoded into columns, or the raw JSON of another result (what a store
// applied). A failed result raises toolkit::Error with the server's message,
// which reaches the host's error report. With `raise` false a failed result
// gives an empty payload instead. `helpContext` is kept for the screens' call
// form; unused.
wire::Payload CheckResultServ(const framework::ServerResult& result, bool raise = true, int helpContext = 0);
// The same for a temporary result: the payload is moved out, not copied.
wire::Payload CheckResultServ(framework::ServerResult&& result, bool raise = true, int helpContext = 0);
