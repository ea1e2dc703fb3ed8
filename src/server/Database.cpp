/*
 * Hands out pooled connections and chooses the backend for a database address. A lease takes an
 * idle connection, or opens a new one while the pool has room, and its destructor gives the
 * connection back and wakes a waiter. The idle list and the count of open connections change only
 * under the mutex.
 */
#include "server/Database.h"

#include <algorithm>
#include <thread>

namespace server {

int defaultPoolSize() { return static_cast<int>(std::max(8u, 2 * std::thread::hardware_concurrency())); }

Database::Lease::~Lease() {
  // A moved-from lease holds a null pointer, so a connection goes back only once.
  if (db_ && c_) db_->release(std::move(c_));
}

Database::Lease Database::acquire(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(c));
    }
    if (open_ < options_.poolSize) {
      // The slot is counted before the lock is dropped, so other threads cannot overfill the pool
      // during a slow connect. A failed connect returns the slot.
      ++open_;
      lock.unlock();
      try {
        return Lease(this, connect());
      } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
      }
    }
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= options_.poolSize)
      throw DbError(DbError::Busy, "no free database connection before the call's time limit");
  }
}

void Database::discardIdle() {
  std::vector<std::unique_ptr<Connection>> lost;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock but destroyed after it, since the vector outlives the inner
    // block.
    lost.swap(idle_);
    open_ -= static_cast<int>(lost.size());
  }
  freed_.notify_all();
}

void Database::release(std::unique_ptr<Connection> c) {
  // The next user starts without the last call's time limit.
  if (c->usable()) {
    try {
      c->setDeadline(std::chrono::steady_clock::time_point::max());
    } catch (...) {
    }
  }
  std::lock_guard lock(mutex_);
  // Asked again because resetting the deadline may have revealed a lost connection.
  if (c->usable()) {
    idle_.push_back(std::move(c));
  } else {
    --open_;
    c.reset();
  }
  freed_.notify_one();
}

std::unique_ptr<Database> openDatabase(const std::string& url, DbOptions options) {
  // An empty name would give SQLite's private temporary database: a server
  // that answers every call with no rows and reports itself healthy.
  if (url.empty() || url == "sqlite:")
    throw DbError(DbError::Unavailable,
                  "O banco de dados não foi indicado: use --db sqlite:CAMINHO ou --db postgresql://... "
                  "(no serviço, MRV_DB no arquivo de ambiente).");
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgres(url, options);
  if (url.rfind("sqlite:", 0) == 0) return openSqlite(url.substr(7), options);
  return openSqlite(url, options);
}

}  // namespace server
