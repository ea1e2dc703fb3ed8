/*
 * Converts with integer arithmetic on years that start on 1 March, which puts the leap day last.
 */
#include "server/OleDate.h"

#include <cmath>
#include <cstdio>

namespace server {

std::string oleToIsoDate(double ole) {
  // Truncates toward zero because the fraction is a time of day even when negative: -1.25 is day
  // -1, not -2.
  double day = std::trunc(ole);
  if (!(day >= -657434)) day = -657434;  // 0100-01-01 (and NaN)
  if (day > 2958465) day = 2958465;      // 9999-12-31
  // Days since 1970-01-01, then the civil date (H. Hinnant's algorithm).
  long long z = static_cast<long long>(day) - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March: 10 and 11 are January and February of the next civil year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
  return buf;
}

}  // namespace server
