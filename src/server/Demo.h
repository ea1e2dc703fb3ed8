// Deterministic demo data: the same seed and sizes give the same database.
#pragma once

#include "server/Database.h"

#include <cstdint>
#include <string>

namespace server {

struct DemoOptions {
  int clients = 200;
  std::int64_t items = 2000;     // contract items of product lines (one per client product line)
  std::int64_t services = 2000;  // contract items of services
  std::uint64_t seed = 1;
};

struct DemoSummary {
  std::int64_t clients = 0, serviceTypes = 0, proposals = 0, items = 0, services = 0;
  std::int64_t itemRescissions = 0, serviceRescissions = 0;
};

// Creates the schema if needed, empties our tables and fills them, in one
// transaction. Throws DbError, or std::invalid_argument for sizes it cannot
// honour (each client holds at most 999 services per proposal and type).
DemoSummary fillDemo(Database& db, const DemoOptions& options);

// Check digits, exposed for the tests.
std::string cpfWithCheckDigits(const std::string& nineDigits);
std::string cnpjWithCheckDigits(const std::string& twelveDigits);

}  // namespace server
