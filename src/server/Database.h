// The SQL backends behind one small interface: SQLite (the embedded default)
// and PostgreSQL. Statements are written once, with `?` placeholders; every
// value from a request travels as a bound parameter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

using SqlValue = std::variant<std::monostate, std::string, double, std::int64_t>;
using SqlParams = std::vector<SqlValue>;

// One row of a result while it is being read; valid during the callback only.
class Row {
 public:
  virtual ~Row() = default;
  virtual bool isNull(int column) const = 0;
  virtual std::string_view text(int column) const = 0;
  virtual double number(int column) const = 0;
};

struct DbError : std::runtime_error {
  // DiskFull: the database has no room to write (its disk, or a size limit).
  enum Kind { Busy, Unavailable, Timeout, Constraint, DiskFull, Other };
  DbError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
  Kind kind;
};

enum class Dialect { SQLite, PostgreSQL };

class Connection {
 public:
  virtual ~Connection() = default;
  // Several statements, no parameters (schema, pragmas).
  virtual void script(const std::string& sql) = 0;
  virtual void query(const std::string& sql, const SqlParams& params, const std::function<void(const Row&)>& row) = 0;
  // Returns the number of rows the statement matched.
  virtual std::int64_t execute(const std::string& sql, const SqlParams& params) = 0;
  // Opens a write transaction (SQLite takes the write lock at once).
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Statements started after this point fail with DbError::Timeout once it passes.
  virtual void setDeadline(std::chrono::steady_clock::time_point deadline) = 0;
  // False once the connection is known to be lost; the pool then drops it.
  virtual bool usable() const = 0;
};

// Connections a pool opens by default: two per core, since a read keeps its
// connection while its answer goes out to a client that may read slowly.
int defaultPoolSize();

struct DbOptions {
  int busyTimeoutMs = 5000;
  int requestTimeoutMs = 30000;
  int poolSize = defaultPoolSize();
  // SQLite only: the most pages the file may grow to (0: no limit), as
  // PRAGMA max_page_count sets it on each connection.
  long long maxPages = 0;
};

// A pool of connections to one database. Thread-safe.
class Database {
 public:
  class Lease {
   public:
    Lease(Database* db, std::unique_ptr<Connection> c) : db_(db), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection* operator->() const { return c_.get(); }
    Connection& operator*() const { return *c_; }

   private:
    Database* db_;
    std::unique_ptr<Connection> c_;
  };

  explicit Database(DbOptions options) : options_(options) {}
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  const DbOptions& options() const { return options_; }
  // Waits for a free connection until `deadline`; past it, DbError(Timeout).
  Lease acquire(std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());
  // Drops every idle connection: after one was found lost (a restart of the
  // database), the others opened before it are lost as well.
  void discardIdle();

 protected:
  virtual std::unique_ptr<Connection> connect() = 0;

 private:
  void release(std::unique_ptr<Connection> c);
  DbOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

// "sqlite:PATH" (or a bare path) or "postgresql://..." / "postgres://...".
// Throws DbError(Unavailable) when the database cannot be opened.
std::unique_ptr<Database> openDatabase(const std::string& url, DbOptions options = {});

std::unique_ptr<Database> openSqlite(const std::string& path, DbOptions options);
std::unique_ptr<Database> openPostgres(const std::string& uri, DbOptions options);

}  // namespace server
