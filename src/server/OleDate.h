// The dates the host sends: OLE automation dates (days since 1899-12-30; the
// fraction is the time of day).
#pragma once

#include <string>

namespace server {

// The ISO date of the day of `ole`, "YYYY-MM-DD"; clamped to years 0100..9999.
std::string oleToIsoDate(double ole);

}  // namespace server
