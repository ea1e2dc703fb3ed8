// PostgreSQL through libpq: one connection per pooled slot, each statement
// prepared once per connection (keyed by its text), rows read in single-row
// mode so a large result never sits whole in the client, server-side limits for
// statements and locks, and a connection found lost (a restart of the server)
// is dropped from the pool so that the next call opens a fresh one.
#include "server/Database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

namespace server {

namespace {

// How long a session may idle inside a transaction: half the lock limit, so
// that a store waiting on a stalled instance's rows gets them in time.
int stalledTransactionMs(const DbOptions& options) { return std::max(1000, options.busyTimeoutMs / 2); }

class PgRow : public Row {
 public:
  PgRow(PGresult* r) : r_(r) {}
  bool isNull(int c) const override { return PQgetisnull(r_, 0, c); }
  std::string_view text(int c) const override {
    return std::string_view(PQgetvalue(r_, 0, c), static_cast<std::size_t>(PQgetlength(r_, 0, c)));
  }
  // Correctly rounded as strtod is, but apart from the locale and several
  // times faster: a read of a few thousand rows parses tens of thousands.
  double number(int c) const override {
    const char* p = PQgetvalue(r_, 0, c);
    double value = 0;
    std::from_chars(p, p + PQgetlength(r_, 0, c), value);
    return value;
  }

 private:
  PGresult* r_;
};

struct ResultGuard {
  PGresult* r;
  ~ResultGuard() { PQclear(r); }
};

// `?` placeholders become `$1`, `$2`, ... (our statements hold no `?` in literals).
std::string numbered(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

class PgConnection : public Connection {
 public:
  PgConnection(const std::string& uri, const DbOptions& options) : options_(options) {
    conn_ = PQconnectdb(uri.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      throw DbError(DbError::Unavailable, "Não foi possível conectar ao PostgreSQL: " + msg);
    }
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // A transaction of this server never waits on anything but the database
    // between its statements: one idle inside a transaction is an instance
    // that stalled (frozen, swapping) with the rows it locked. PostgreSQL
    // ends it before another instance's store of those rows runs out of its
    // own lock limit, so that a stalled instance holds nobody's rows.
    script("SET client_encoding = 'UTF8'; SET DateStyle = 'ISO'; SET lock_timeout = " +
           std::to_string(options.busyTimeoutMs) + "; SET statement_timeout = " +
           std::to_string(options.requestTimeoutMs) + "; SET idle_in_transaction_session_timeout = " +
           std::to_string(stalledTransactionMs(options)) + ";");
    currentTimeout_ = options.requestTimeoutMs;
  }
  ~PgConnection() override { PQfinish(conn_); }

  void script(const std::string& sql) override {
    ResultGuard g{PQexec(conn_, sql.c_str())};
    check(g.r);
  }

  void query(const std::string& sql, const SqlParams& params, const std::function<void(const Row&)>& row) override {
    planEachCall(true);
    send(sql, params);
    if (!PQsetSingleRowMode(conn_)) fail(DbError::Other, "PostgreSQL: modo de linha única recusado");
    std::exception_ptr pending;
    PGresult* error = nullptr;
    while (PGresult* r = PQgetResult(conn_)) {
      ResultGuard g{r};
      const auto status = PQresultStatus(r);
      if (status == PGRES_SINGLE_TUPLE && !pending && !error) {
        try {
          PgRow pr(r);
          row(pr);
        } catch (...) {
          pending = std::current_exception();
          PQrequestCancel(conn_);
        }
      } else if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE && !error && !pending) {
        error = r;
        g.r = nullptr;
      }
    }
    if (pending) {
      if (error) PQclear(error);
      std::rethrow_exception(pending);
    }
    if (error) {
      ResultGuard g{error};
      check(error);
    }
    if (PQstatus(conn_) != CONNECTION_OK) fail(DbError::Unavailable, PQerrorMessage(conn_));
  }

  std::int64_t execute(const std::string& sql, const SqlParams& params) override {
    planEachCall(false);
    send(sql, params);
    std::int64_t changed = 0;
    PGresult* error = nullptr;
    while (PGresult* r = PQgetResult(conn_)) {
      const auto status = PQresultStatus(r);
      if ((status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) && !error) {
        const char* n = PQcmdTuples(r);
        if (*n) changed = std::atoll(n);
        PQclear(r);
      } else if (!error) {
        error = r;
      } else {
        PQclear(r);
      }
    }
    if (error) {
      ResultGuard g{error};
      check(error);
    }
    if (PQstatus(conn_) != CONNECTION_OK) fail(DbError::Unavailable, PQerrorMessage(conn_));
    return changed;
  }

  void begin() override { script("BEGIN"); }
  void commit() override { script("COMMIT"); }
  void rollback() noexcept override {
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
    planEachCall_ = -1;
  }
  void setDeadline(std::chrono::steady_clock::time_point deadline) override {
    // The server enforces the limit per statement; a deadline nearer than the
    // configured limit shortens it for the statements that follow.
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    const long long ms = std::max<long long>(1, std::min<long long>(left, options_.requestTimeoutMs));
    if (ms != currentTimeout_) {
      ResultGuard g{PQexec(conn_, ("SET statement_timeout = " + std::to_string(ms)).c_str())};
      check(g.r);
      currentTimeout_ = ms;
    }
  }
  bool usable() const override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  // A read is planned for each call's values even though it is prepared: one
  // plan made for any date range would serve a few days and the whole range
  // alike, and one of them badly. A write (the demo's bulk inserts, a store's
  // update by keys) keeps the plan PostgreSQL settles on, which spares
  // re-planning statements of a thousand parameters.
  void planEachCall(bool each) {
    const int want = each ? 1 : 0;
    if (want == planEachCall_) return;
    ResultGuard g{PQexec(conn_, each ? "SET plan_cache_mode = force_custom_plan" : "SET plan_cache_mode = auto")};
    check(g.r);
    planEachCall_ = want;
  }

  // The name of `sql` prepared on this connection, preparing it the first time.
  const std::string& prepared(const std::string& sql, std::size_t params) {
    auto found = prepared_.find(sql);
    if (found != prepared_.end()) return found->second;
    std::string name(1, 's');
    name += std::to_string(prepared_.size() + 1);
    ResultGuard g{PQprepare(conn_, name.c_str(), numbered(sql).c_str(), static_cast<int>(params), nullptr)};
    check(g.r);
    return prepared_.emplace(sql, std::move(name)).first->second;
  }

  void send(const std::string& sql, const SqlParams& params) {
    const std::string& name = prepared(sql, params.size());
    std::vector<std::string> owned(params.size());
    std::vector<const char*> values(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (auto* s = std::get_if<std::string>(&params[i])) {
        values[i] = s->c_str();
      } else if (auto* d = std::get_if<double>(&params[i])) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        owned[i].assign(buf, end);
        values[i] = owned[i].c_str();
      } else if (auto* k = std::get_if<std::int64_t>(&params[i])) {
        owned[i] = std::to_string(*k);
        values[i] = owned[i].c_str();
      } else {
        values[i] = nullptr;
      }
    }
    if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr,
                             0)) {
      const bool lost = PQstatus(conn_) != CONNECTION_OK;
      fail(lost ? DbError::Unavailable : DbError::Other, PQerrorMessage(conn_));
    }
  }

  void check(PGresult* r) {
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) return;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    const std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    if (PQstatus(conn_) != CONNECTION_OK || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0)
      fail(DbError::Unavailable, msg);
    if (code == "57014") fail(DbError::Timeout, msg);
    // disk_full: "could not extend file" and the like.
    if (code == "53100") fail(DbError::DiskFull, msg);
    if (code == "55P03" || code == "40P01" || code == "40001") fail(DbError::Busy, msg);
    if (code.rfind("23", 0) == 0) fail(DbError::Constraint, msg);
    fail(DbError::Other, msg);
  }

  [[noreturn]] void fail(DbError::Kind kind, const std::string& msg) { throw DbError(kind, "PostgreSQL: " + msg); }

  PGconn* conn_ = nullptr;
  DbOptions options_;
  long long currentTimeout_ = -1;
  // 0 auto (the session's default), 1 forced custom plans, -1 not known: a
  // rolled back transaction takes back the SET made in it.
  int planEachCall_ = 0;
  std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
};

class PgDatabase : public Database {
 public:
  PgDatabase(std::string uri, DbOptions options) : Database(options), uri_(std::move(uri)) { acquire(); }
  Dialect dialect() const override { return Dialect::PostgreSQL; }

 protected:
  std::unique_ptr<Connection> connect() override { return std::make_unique<PgConnection>(uri_, options()); }

 private:
  std::string uri_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& uri, DbOptions options) {
  return std::make_unique<PgDatabase>(uri, options);
}

}  // namespace server
