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
//
// On SQLite every table is clustered by its key (WITHOUT ROWID): a client's
// items, a proposal's services and their rescissions lie together, and a
// lookup by key is one search instead of two.
#pragma once

#include "server/Database.h"

#include <string>
#include <vector>

namespace server {

// Creates whatever tables and indexes are missing; leaves existing data alone.
// The read table (ReadTable.h) comes with them, built from the base tables
// when it is new.
// A SQLite file whose item tables are still rowid tables has them rebuilt,
// clustered, with the same rows (one transaction; a minute for millions of rows).
void ensureSchema(Connection& c, Dialect dialect);

// The tables that SQLite keeps clustered by their keys.
extern const std::vector<std::string> kClusteredTables;

}  // namespace server
