// SQLite: one connection per pooled slot on the same file, each with its own
// cache of prepared statements (keyed by their text) and no mutex of its own,
// WAL so that reads never wait for a store nor for one another, a bounded busy
// timeout for the writers, and a progress handler that stops a statement once
// the call's time limit has passed.
#include "server/Database.h"

#include <sqlite3.h>

#include <unordered_map>

namespace server {

namespace {

class SqliteRow : public Row {
 public:
  explicit SqliteRow(sqlite3_stmt* st) : st_(st) {}
  bool isNull(int c) const override { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  std::string_view text(int c) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, c))) : std::string_view();
  }
  double number(int c) const override { return sqlite3_column_double(st_, c); }

 private:
  sqlite3_stmt* st_;
};

class SqliteConnection : public Connection {
 public:
  SqliteConnection(const std::string& path, const DbOptions& options) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(DbError::Unavailable, "Não foi possível abrir o banco de dados " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, options.busyTimeoutMs);
    sqlite3_progress_handler(db_, 1000, &SqliteConnection::progress, this);
    try {
      // Sorts stay in memory instead of spilling to temporary files, and the
      // file is read through a shared mapping rather than a small private cache
      // per connection, so the pool's connections share one copy of hot pages.
      script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
             "PRAGMA temp_store=MEMORY; PRAGMA mmap_size=1073741824; PRAGMA cache_size=-16384; "
             "PRAGMA journal_size_limit=67108864;");
      if (options.maxPages > 0) script("PRAGMA max_page_count=" + std::to_string(options.maxPages));
    } catch (...) {
      sqlite3_close(db_);
      throw;
    }
  }
  ~SqliteConnection() override {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  void script(const std::string& sql) override {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    if (rc != SQLITE_OK) fail(rc, msg);
  }

  void query(const std::string& sql, const SqlParams& params, const std::function<void(const Row&)>& row) override {
    sqlite3_stmt* st = prepare(sql, params);
    SqliteRow r(st);
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        try {
          row(r);
        } catch (...) {
          sqlite3_reset(st);
          throw;
        }
        continue;
      }
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) fail(rc, sqlite3_errmsg(db_));
      return;
    }
  }

  std::int64_t execute(const std::string& sql, const SqlParams& params) override {
    sqlite3_stmt* st = prepare(sql, params);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) fail(rc, sqlite3_errmsg(db_));
    return sqlite3_changes64(db_);
  }

  void begin() override { script("BEGIN IMMEDIATE"); }
  void commit() override {
    script("COMMIT");
    // Under steady reads some reader always holds the write-ahead log, so the
    // automatic (passive) checkpoints never let it start over and the file
    // grows without end. Once it is large, a store waits (within the busy
    // timeout) for the readers to let go and truncates it.
    int logFrames = 0, done = 0;
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done) == SQLITE_OK &&
        logFrames > kWalFramesBeforeTruncate)
      sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  static constexpr int kWalFramesBeforeTruncate = 16384;  // about 64 MiB of 4 KiB pages
  void rollback() noexcept override {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void setDeadline(std::chrono::steady_clock::time_point deadline) override { deadline_ = deadline; }
  bool usable() const override { return true; }

 private:
  static int progress(void* self) {
    auto* c = static_cast<SqliteConnection*>(self);
    return std::chrono::steady_clock::now() > c->deadline_ ? 1 : 0;
  }

  sqlite3_stmt* prepare(const std::string& sql, const SqlParams& params) {
    sqlite3_stmt*& st = cache_[sql];
    if (!st) {
      const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                        nullptr);
      if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db_);
        cache_.erase(sql);
        fail(rc, msg);
      }
    }
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int n = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (auto* s = std::get_if<std::string>(&params[i]))
        rc = sqlite3_bind_text(st, n, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
      else if (auto* d = std::get_if<double>(&params[i]))
        rc = sqlite3_bind_double(st, n, *d);
      else if (auto* k = std::get_if<std::int64_t>(&params[i]))
        rc = sqlite3_bind_int64(st, n, *k);
      else
        rc = sqlite3_bind_null(st, n);
      if (rc != SQLITE_OK) fail(rc, sqlite3_errmsg(db_));
    }
    return st;
  }

  [[noreturn]] void fail(int rc, const std::string& msg) {
    switch (rc & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED: throw DbError(DbError::Busy, "SQLite ocupado: " + msg);
      case SQLITE_INTERRUPT: throw DbError(DbError::Timeout, "SQLite interrompido pelo tempo limite");
      case SQLITE_CONSTRAINT: throw DbError(DbError::Constraint, "SQLite: " + msg);
      case SQLITE_FULL: throw DbError(DbError::DiskFull, "SQLite: " + msg);
      case SQLITE_CANTOPEN:
      case SQLITE_IOERR:
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
      case SQLITE_READONLY: throw DbError(DbError::Unavailable, "SQLite: " + msg);
      default: throw DbError(DbError::Other, "SQLite: " + msg);
    }
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

class SqliteDatabase : public Database {
 public:
  SqliteDatabase(std::string path, DbOptions options) : Database(options), path_(std::move(path)) {
    acquire();  // opens the file now, so that a bad path fails at start
  }
  Dialect dialect() const override { return Dialect::SQLite; }

 protected:
  std::unique_ptr<Connection> connect() override { return std::make_unique<SqliteConnection>(path_, options()); }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, DbOptions options) {
  // SQLite counts every allocation under one process-wide mutex unless told
  // not to, before it starts: the pool's readers would all meet there.
  static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)uncounted;
  return std::make_unique<SqliteDatabase>(path, options);
}

}  // namespace server
