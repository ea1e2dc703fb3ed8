// The read table: the rescinded items with everything the two reads show,
// joined once, one row per rescission, kept current by triggers on the base
// tables so that any writer (this server, another program, plain SQL in the
// sqlite3 shell or psql) is seen by the next read. The base tables stay the
// truth; the read table can always be built again from them.
//
//   RESCLINPROD_LEITURA  rescinded product-line items (key CDCLIENTE, CDLINPCLIE)
//   RESCSERV_LEITURA     rescinded services (key NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT)
//
// Rows are read in the client's trade name as a Brazilian reads it (ICU,
// pt-BR). PostgreSQL orders by its own ICU collation "pt-BR-x-icu" through an
// index. SQLite has no ICU of its own, and a collation registered by this
// server would make every other writer fail on the index that used it; so
// each SQLite row carries the name's ICU sort key as bytes (NMORDEM), which
// any SQLite orders by plain comparison, and each table is clustered by it
// (its primary key), so a read in order walks the table itself. The triggers
// cannot compute the key: they leave it stale (X'00', below every real key) on
// every row they write, and the server fills stale keys before it reads
// (refreshSortKeys), the stale rows found at the start of the table. Keys are
// computed once per client (CLIENTE_ORDEM, kept by triggers on CLIENTE alike)
// and copied to the client's rows.
//
// A read over a few days starts from the date index and sorts the few rows it
// finds. On SQLite that index holds every column of the read table, so the rows
// are not looked up in the table one by one; on PostgreSQL the read table is built
// in the order of the dates, so that a few days' rows lie in a few pages.
#pragma once

#include "server/Database.h"

#include <string>

namespace server {

// The two item read tables, and on SQLite the clients' sort keys (CLIENTE_ORDEM),
// which the pick list of product lines is ordered by.
enum class ReadKind { LinhaProduto, Servico, Cliente };

// The read table's table name.
const char* readTableName(ReadKind kind);

// Creates the read table tables, their indexes and triggers where missing, and
// fills a table just created from the base tables (a file made before the
// read table existed is brought up to date in place). Runs in one transaction.
void ensureReadTable(Connection& c, Dialect dialect);

// A bulk load (the demo) suspends the triggers inside its transaction and
// resumes them at its end, which builds the read table once from the base tables.
void suspendReadTable(Connection& c, Dialect dialect);
void resumeReadTable(Connection& c, Dialect dialect);

// SQLite: gives every client, then every read table row, whose sort key is stale
// the ICU key of its name (one write transaction, only when some are stale).
// Nothing on PostgreSQL.
void refreshSortKeys(Connection& c, Dialect dialect);

// For the duration of a read on SQLite: a read transaction whose snapshot has
// no stale sort key (keys are refreshed first when needed), so the rows come
// in order even when another writer commits meanwhile. Nothing on PostgreSQL.
class FreshSortKeys {
 public:
  FreshSortKeys(Connection& c, Dialect dialect, ReadKind kind);
  ~FreshSortKeys();
  FreshSortKeys(const FreshSortKeys&) = delete;
  FreshSortKeys& operator=(const FreshSortKeys&) = delete;

 private:
  Connection* open_ = nullptr;
};

}  // namespace server
