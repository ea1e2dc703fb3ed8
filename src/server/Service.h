// The remote module "MRV52800.rdmConsContResc": its five methods over a
// Database. Stateless between calls; safe to call from many threads at once.
#pragma once

#include <atomic>

#include "server/AnswerStream.h"
#include "server/Database.h"
#include "server/OleDate.h"
#include "server/ReasonStore.h"
#include "wire/packet.h"
#include "wire/rpc.h"

#include <chrono>
#include <string>
#include <vector>

namespace server {

class PacketColumns;

inline constexpr const char* kModuleName = "MRV52800.rdmConsContResc";

// A statement as the engine receives it: `?` placeholders and their values.
struct Statement {
  std::string sql;
  SqlParams params;
  // PostgreSQL: the rows' sort key is selected first, before the packet's
  // columns; its stale mark (the empty text) sorts first, so that the first
  // row tells whether the statement's snapshot holds a stale key.
  bool keyFirst = false;
};

class Service {
 public:
  explicit Service(Database& db) : db_(db) {}

  using Clock = std::chrono::steady_clock;

  // Runs one request and appends its result's JSON to `out`; returns the
  // number of rows read or changed. Throws wire::rpc::Error for any failure,
  // with a Portuguese message for the user. The parameters may come by
  // position or by name. `deadline` bounds the wait for a database connection
  // and the call's statements; by default the server's time limit from now.
  std::size_t call(const wire::rpc::Request& request, std::string& out);
  std::size_t call(const wire::rpc::Request& request, std::string& out, Clock::time_point deadline);
  // The same, writing to an answer that may be handed over as it grows; once
  // part of it has left, a failure throws AnswerCut instead.
  std::size_t call(const wire::rpc::Request& request, AnswerStream& out, Clock::time_point deadline);

  // True for the methods whose answer may be large (the reads of a packet
  // with many rows): those are worth handing over as they are written.
  static bool answersLarge(std::string_view method);

  // How long a call may take: the server's time limit.
  std::chrono::milliseconds timeLimit() const { return std::chrono::milliseconds(db_.options().requestTimeoutMs); }

  // True when the database answers a trivial query.
  bool healthy() noexcept;
  // True after a store was refused for lack of room, until a store goes
  // through; on SQLite also until the file has room for a page again (each
  // call tries a write that it rolls back).
  bool diskFull() noexcept;

  // The SELECT that GetLinhaProduto or GetServico runs for this request, so
  // that a measurement can run the very same statement elsewhere.
  Statement readStatement(const wire::rpc::Request& request);

 private:
  struct Method;
  static const Method& method(const wire::rpc::Request& r);
  std::size_t getPesqLinhaProd(Connection& c, const wire::rpc::Request& r, AnswerStream& out);
  std::size_t getLinhaProduto(Connection& c, const wire::rpc::Request& r, AnswerStream& out);
  std::size_t getServico(Connection& c, const wire::rpc::Request& r, AnswerStream& out);
  // Runs a read's statement and writes its rows as the packet `columns` make.
  std::size_t read(Connection& c, const Statement& statement, const PacketColumns& columns, AnswerStream& out,
                   bool checkKey = false);
  // As read, made again after a refresh while its first row's sort key is stale.
  std::size_t readInOrder(Connection& c, const Statement& statement, const PacketColumns& columns,
                          AnswerStream& out);
  // PostgreSQL: the statement with the rows' sort key selected last.
  Statement withSortKey(Statement st, const PacketColumns& columns) const;
  // SetDescResi and SetDescServico: the change set stored into `table`.
  template <ReasonTable table>
  std::size_t store(Connection& c, const wire::rpc::Request& r, AnswerStream& out);
  Statement pesqLinhaProdStatement(const wire::rpc::Request& r);
  Statement linhaProdutoStatement(Connection& c, const wire::rpc::Request& r);
  Statement servicoStatement(Connection& c, const wire::rpc::Request& r);
  std::string sql(std::string text) const;
  bool pg() const { return db_.dialect() == Dialect::PostgreSQL; }

  Database& db_;
  std::atomic<bool> diskFull_{false};
};

}  // namespace server
