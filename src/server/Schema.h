// The server's tables, the same on SQLite and PostgreSQL.
//
//   CLIENTE      clients (read directly by the host's pick list)
//   TIPOSERV     service types (read directly by the host's pick list)
//   LINPRODCLIE  a client's product lines; IDLINHAPROD is the pick key
//   PROPOSTAFAS  proposals, one row per version
//   CONTLINPROD  contract items for product lines (one per client product line)
//   CONTSERV     contract items for services
//   RESCLINPROD  rescissions of product-line items (date, kind, reason)
//   RESCSERV     rescissions of service items (date, kind, reason)
//
// Dates are ISO texts (SQLite) or DATE (PostgreSQL), compared as days.
#pragma once

#include "server/Database.h"

namespace server {

// Creates whatever tables and indexes are missing; leaves existing data alone.
void ensureSchema(Connection& c, Dialect dialect);

}  // namespace server
