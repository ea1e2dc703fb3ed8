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
// pt-BR), the same on both engines: each row carries the name's ICU sort key
// (NMORDEM), which the read orders by (before the tie-breaks of the keys on
// SQLite), so that a few thousand rows sort by plain comparison (a collation
// compares each pair anew, several times what the rest of the read costs). Neither
// engine can compute the key in a trigger (SQLite has no ICU of its own, and a
// collation registered by this server would make every other writer fail on
// the index that used it; PostgreSQL has no function giving ICU's key): the
// triggers leave it stale on every row they write, and the server fills stale
// keys before it reads (refreshSortKeys). On SQLite the key is bytes, stale
// X'00' (below every real key), and each table is clustered by it (its primary
// key), so a read in order walks the table itself and the stale rows lie at
// its start; keys are computed once per client (CLIENTE_ORDEM, kept by
// triggers on CLIENTE alike) and copied to the client's rows. On PostgreSQL
// the key is text in byte order ("C") that also holds the tie-breaks, so the
// read orders by it alone (several times faster there than by the name's
// collation); stale is the empty text, an index holds the order, and the
// server gives the keys of the stale rows' names through a function with the
// owner's rights (MRV_LEITURA_ORDEM).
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

// Gives every read table row (on SQLite first every client) whose sort key is
// stale the ICU key of its name (one write transaction, only when some are stale).
void refreshSortKeys(Connection& c, Dialect dialect);

// For the duration of a read on SQLite: a read transaction whose snapshot has
// no stale sort key (keys are refreshed first when needed), so the rows come
// in order even when another writer commits meanwhile. Nothing on PostgreSQL,
// where a read's one statement is its snapshot: a stale key, sorting first,
// shows in its first row, and the read is made again after a refresh
// (Statement::keyFirst).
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
