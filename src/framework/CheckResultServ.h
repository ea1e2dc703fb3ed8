// The check every screen runs on a server call's result.
#pragma once

#include "framework/TNetConnection.h"

#include <string>

// Returns the payload (raw JSON of the result) of a successful result. A failed
// result raises toolkit::Error with the server's message, which reaches the
// host's error report. With `raise` false a failed result gives an empty
// payload instead. `helpContext` is kept for the screens' call form; unused.
std::string CheckResultServ(const ServerResult& result, bool raise = true, int helpContext = 0);
// The same for a temporary result: the payload is moved out, not copied.
std::string CheckResultServ(ServerResult&& result, bool raise = true, int helpContext = 0);
