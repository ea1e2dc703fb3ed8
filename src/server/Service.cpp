#include "server/Service.h"

#include "server/PacketColumns.h"
#include "server/ReadTable.h"
#include "server/ReasonStore.h"
#include "server/Schema.h"
#include "wire/criteria.h"
#include "wire/keylist.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace server {

using wire::rpc::Error;
using wire::rpc::Request;
namespace code = wire::rpc;

namespace {

constexpr double kFirstOleDay = -657434;  // 0100-01-01
constexpr double kLastOleDay = 2958465;   // 9999-12-31

// A criterion: all rows, or the rows whose key is in the list.
struct Criterion {
  bool all = true;
  std::string keysJson;  // the keys as one JSON array, bound as one parameter
};

// "Parâmetro 2 (stTCliente)": how a message about one parameter begins.
std::string parameter(std::size_t index, const char* name) {
  std::string s = "Parâmetro ";
  s += std::to_string(index + 1);
  s += " (";
  s += name;
  s += ')';
  return s;
}

Criterion criterion(const Request& r, std::size_t listIndex, const char* listName, std::size_t flagIndex,
                    const char* flagName) {
  const std::string list = wire::rpc::stringParam(r, listIndex, listName);
  const std::string flag = wire::rpc::stringParam(r, flagIndex, flagName);
  Criterion c;
  const std::optional<wire::criteria::Choice> choice = wire::criteria::parseFlag(flag);
  if (choice == wire::criteria::Choice::All) return c;
  if (!choice)
    throw Error(code::InvalidParams, parameter(flagIndex, flagName) + ": esperava \"T\" (todos) ou \" \" (lista).");
  c.all = false;
  std::vector<std::string> keys;
  try {
    keys = wire::parseKeyList(list);
  } catch (const wire::DecodeError& e) {
    // "Lista de chaves inválida ..." goes on the sentence as its second part.
    std::string what = e.what();
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') what[0] = static_cast<char>(what[0] - 'A' + 'a');
    throw Error(code::BadKeyList, parameter(listIndex, listName) + ": " + what);
  }
  c.keysJson.assign(1, '[');
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) c.keysJson += ',';
    wire::json::appendEscaped(c.keysJson, keys[i]);
  }
  c.keysJson += ']';
  return c;
}

// Every few thousand rows the reader looks at the clock, so that the call's
// time limit also covers the time spent writing the packet.
class Deadline {
 public:
  explicit Deadline(std::chrono::steady_clock::time_point at) : at_(at) {}
  void tick() {
    if ((++n_ & 4095) == 0 && std::chrono::steady_clock::now() > at_)
      throw DbError(DbError::Timeout, "tempo limite ao montar a resposta");
  }

 private:
  std::chrono::steady_clock::time_point at_;
  std::size_t n_ = 0;
};


// How SQLite is to walk a read of the read table. Over a few days it starts
// from the date index and sorts the few rows found; over a long range it
// walks the table itself, which is kept in the read's order, so nothing is
// sorted and no row is looked up. A list
// of keys is left to the planner, which starts from it. PostgreSQL plans for
// itself from its statistics: with no join left to choose, its choice is
// between these same two.
enum class Walk { Natural, ByDate, InOrder };

Walk walkFor(Connection& c, Dialect dialect, const char* table, const char* dateColumn, const SqlParams& range) {
  if (dialect != Dialect::SQLite) return Walk::Natural;
  // Counting stops at the limit, so that deciding costs little either way.
  constexpr int kByDateLimit = 20000;
  std::int64_t n = 0;
  c.query(std::string("SELECT count(*) FROM (SELECT 1 FROM ") + table + " WHERE " + dateColumn + " >= ? AND " +
              dateColumn + " <= ? LIMIT " + std::to_string(kByDateLimit) + ")",
          range, [&](const Row& row) { n = static_cast<std::int64_t>(row.number(0)); });
  return n < kByDateLimit ? Walk::ByDate : Walk::InOrder;
}

// "FROM RESCSERV_LEITURA R INDEXED BY RESCSERV_LEITURA_DATA" as the walk asks.
std::string fromReadTable(const char* table, Walk walk) {
  std::string from = std::string("FROM ") + table + " R";
  if (walk == Walk::ByDate) from += std::string(" INDEXED BY ") + table + "_DATA";
  return from + "\n";
}

// "WHERE R.DTRESCSERV >= ? AND R.DTRESCSERV <= ?". Walking in order, the
// dates are tested on each row ("+" keeps SQLite from the date index), so the
// rows come from the table itself in its order (NOT INDEXED does not stop a
// table without rowid from using its other indexes).
std::string dateRange(const char* column, Walk walk) {
  const std::string c = std::string(walk == Walk::InOrder ? "+" : "") + "R." + column;
  return "WHERE " + c + " >= ? AND " + c + " <= ?\n";
}

// A date parameter as the ISO date of its day. A date outside the years
// 0100..9999 is refused as the parameter it is, not read as the nearest one:
// no client sends one, and one read as a bound would select what nobody asked.
std::string dateParam(const Request& r, std::size_t index, const char* name) {
  const double day = std::trunc(wire::rpc::numberParam(r, index, name));
  if (!(day >= kFirstOleDay && day <= kLastOleDay))
    throw Error(code::InvalidParams, "Parâmetro " + std::to_string(index + 1) + " (" + name +
                                         "): a data está fora dos anos 0100 a 9999.");
  return oleToIsoDate(day);
}

}  // namespace

std::string Service::sql(std::string text) const {
  const bool pg = db_.dialect() == Dialect::PostgreSQL;
  auto replace = [&](const std::string& token, const std::string& with) {
    for (std::size_t p; (p = text.find(token)) != std::string::npos;) text.replace(p, token.size(), with);
  };
  // Keys of a list arrive as one JSON array parameter, unpacked by the engine.
  replace("{IN}", pg ? "IN (SELECT json_array_elements_text(?::json))" : "IN (SELECT value FROM json_each(?))");
  // Byte order on both engines, whatever the PostgreSQL database's locale.
  replace("{C}", pg ? " COLLATE \"C\"" : "");
  return text;
}

bool Service::healthy() noexcept {
  // As a call does: a connection lost to a restart of the database is retried
  // once on a fresh one, so that the check says what the next call will meet.
  for (int attempt = 0;; ++attempt) {
    try {
      auto c = db_.acquire();
      c->setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(5));
      bool ok = false;
      c->query("SELECT 1", {}, [&](const Row&) { ok = true; });
      return ok;
    } catch (const DbError& e) {
      if (e.kind != DbError::Unavailable || attempt > 0) return false;
      try {
        db_.discardIdle();
      } catch (...) {
        return false;
      }
    } catch (...) {
      return false;
    }
  }
}

bool Service::diskFull() noexcept {
  if (!diskFull_) return false;
  // PostgreSQL makes a new table's file empty, and a role that may only read
  // and store cannot make one: no probe tells there whether a store would
  // find room, so the state lasts until one does.
  if (db_.dialect() == Dialect::PostgreSQL) return true;
  try {
    auto c = db_.acquire();
    c->setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    try {
      // A table takes a page of its own: room for it is room for a store.
      c->begin();
      c->script("CREATE TABLE MRV_ESPACO_SONDA (X INTEGER)");
      c->rollback();
    } catch (const DbError& e) {
      c->rollback();
      if (e.kind == DbError::DiskFull) return true;
      // Refused for another reason (a role that may not create tables): the
      // other checks say what the database is up to.
    }
  } catch (...) {
  }
  diskFull_ = false;
  return false;
}

// Each method with its parameters, in the order a positional call gives them
// and under the names a call by name uses.
struct Service::Method {
  std::string_view name;
  std::vector<std::string_view> params;
  std::size_t (Service::*run)(Connection&, const Request&, AnswerStream&);
};

const Service::Method& Service::method(const Request& r) {
  static const Method methods[] = {
      {"GetPesqLinhaProd", {"stLCliente", "stTCliente"}, &Service::getPesqLinhaProd},
      {"GetLinhaProduto",
       {"stLCliente", "stTCliente", "stLProduto", "stTProduto", "dtRescIni", "dtRescFin"},
       &Service::getLinhaProduto},
      {"GetServico",
       {"stLCliente", "stTCliente", "stLServico", "stTServico", "dtRescIni", "dtRescFin"},
       &Service::getServico},
      {"SetDescResi", {"changeSet"}, &Service::store<ReasonTable::ProductLines>},
      {"SetDescServico", {"changeSet"}, &Service::store<ReasonTable::Services>},
  };
  for (const Method& m : methods)
    if (m.name == r.method) return m;
  // The name is the caller's text: only a short, printable part goes back.
  throw Error(code::MethodNotFound, "Método desconhecido: " + wire::rpc::shownText(r.method) + ".");
}

std::size_t Service::call(const Request& request, std::string& out) {
  return call(request, out, Clock::now() + timeLimit());
}

std::size_t Service::call(const Request& request, std::string& out, Clock::time_point deadline) {
  AnswerStream whole(out);
  return call(request, whole, deadline);
}

bool Service::answersLarge(std::string_view method) {
  return method == "GetLinhaProduto" || method == "GetServico" || method == "GetPesqLinhaProd";
}

std::size_t Service::call(const Request& request, AnswerStream& out, Clock::time_point deadline) {
  const Method& m = method(request);
  Request reordered;
  const Request& bound = wire::rpc::bindParams(request, m.params, reordered);
  const std::size_t mark = out.size();
  for (int attempt = 0;; ++attempt) {
    try {
      // The call's time limit covers the wait for a free connection too.
      auto c = db_.acquire(deadline);
      c->setDeadline(deadline);
      const std::size_t rows = (this->*m.run)(*c, bound, out);
      if (!answersLarge(m.name)) diskFull_ = false;  // a store went through
      return rows;
    } catch (const DbError& e) {
      // Once part of the answer has left, no retry and no error answer can follow it.
      if (!out.rewind(mark)) throw AnswerCut(e.what());
      // A connection lost to a restart of the database is retried once on a
      // fresh one; every call is a read or a store that compares before it
      // writes, so it is safe. The idle ones were opened before the restart
      // too: they go first.
      if (e.kind == DbError::Unavailable && attempt == 0) {
        db_.discardIdle();
        continue;
      }
      switch (e.kind) {
        case DbError::Busy:
          throw Error(code::DatabaseBusy, "O banco de dados está ocupado; tente novamente em instantes.");
        case DbError::Unavailable: throw Error(code::DatabaseUnavailable, "O banco de dados não está disponível.");
        case DbError::DiskFull:
          diskFull_ = true;
          throw Error(code::DiskFull, "O disco do servidor está cheio; nada foi gravado. Avise o administrador do "
                                      "sistema e tente gravar de novo quando houver espaço.");
        case DbError::Timeout:
          throw Error(code::RequestTimeout, "A consulta excedeu o tempo limite do servidor; restrinja o filtro.");
        default: throw Error(code::InternalError, std::string("Erro interno do servidor: ") + e.what());
      }
    }
  }
}

// ---------------------------------------------------------------- what the reads select
//
// One source per packet column, in packet order; R is the read table
// (ReadTable.h) for the two item reads.

namespace {

using LP = wire::LinhaProduto;
constexpr ColumnSource<LP> kLinhaProdutoSources[] = {
    selected(LP::NMFANTCLIE, "R.NMFANTCLIE"),
    propostaOf(LP::PROPOSTA, "R.NRPROPOSFAS", "R.NRVERPROPFAS"),
    rescisaoOf(LP::RESCISAO, "R.DTRESCLINP", "R.DSTIPORESC"),
    selected(LP::DSREFEPROPOSFAS, "R.DSREFEPROPOSFAS"),
    selected(LP::NMLINPCLIE, "R.NMLINPCLIE"),
    selected(LP::NRUSUALINPC, "R.NRUSUALINPC"),
    selected(LP::IDTIPLINPC, "R.IDTIPLINPC"),
    selected(LP::IDMPROCLINPC, "R.IDMPROCLINPC"),
    selected(LP::IDLPROCLINPC, "R.IDLPROCLINPC"),
    selected(LP::DSCONTLINPRESC, "R.DSCONTLINPRESC"),
    selected(LP::QTMINIMAFATLINP, "R.QTMINIMAFATLINP"),
    selected(LP::VRLICENCUSOLINP, "R.VRLICENCUSOLINP"),
    selected(LP::VRMENSALIDALINP, "R.VRMENSALIDALINP"),
    selected(LP::CDCLIENTE, "R.CDCLIENTE"),
    selected(LP::CDLINPCLIE, "R.CDLINPCLIE"),
};
static_assert(fillsInOrder(kLinhaProdutoSources), "every GetLinhaProduto column needs its source, in packet order");

using SV = wire::Servico;
constexpr ColumnSource<SV> kServicoSources[] = {
    selected(SV::NMFANTCLIE, "R.NMFANTCLIE"),
    propostaOf(SV::PROPOSTA, "R.NRPROPOSFAS", "R.NRVERPROPFAS"),
    rescisaoOf(SV::RESCISAO, "R.DTRESCSERV", "R.DSTIPORESC"),
    selected(SV::DSREFEPROPOSFAS, "R.DSREFEPROPOSFAS"),
    selected(SV::NMTIPOSERV, "R.NMTIPOSERV"),
    selected(SV::DSLOCALCONT, "R.DSLOCALCONT"),
    selected(SV::IDTIPOCOBRCONT, "R.IDTIPOCOBRCONT"),
    selected(SV::VRPEACHECONT, "R.VRPEACHECONT"),
    selected(SV::QTSERVCONT, "R.QTSERVCONT"),
    selected(SV::DSCONTSERVRESC, "R.DSCONTSERVRESC"),
    selected(SV::VRHORACLIE, "R.VRHORACLIE"),
    selected(SV::VRDEHORACONT, "R.VRDEHORACONT"),
    selected(SV::VREXCEDCONT, "R.VREXCEDCONT"),
    selected(SV::NRPROPOSFAS, "R.NRPROPOSFAS"),
    selected(SV::NRVERPROPFAS, "R.NRVERPROPFAS"),
    selected(SV::CDTIPOSERV, "R.CDTIPOSERV"),
    selected(SV::NRSERVCONT, "R.NRSERVCONT"),
};
static_assert(fillsInOrder(kServicoSources), "every GetServico column needs its source, in packet order");

using PL = wire::PesqLinhaProd;
constexpr ColumnSource<PL> kPesqLinhaProdSources[] = {
    blank(PL::IDMARCADO),
    selected(PL::IDLINHAPROD, "L.IDLINHAPROD"),
    selected(PL::CDLINPCLIEINFOR, "L.CDLINPCLIEINFOR"),
    selected(PL::NMLINPCLIE, "L.NMLINPCLIE"),
    selected(PL::NRINSJURCLIE, "C.NRINSJURCLIE"),
    selected(PL::NMFANTCLIE, "C.NMFANTCLIE"),
    selected(PL::IDTPIJURCLIE, "C.IDTPIJURCLIE"),
};
static_assert(fillsInOrder(kPesqLinhaProdSources), "every GetPesqLinhaProd column needs its source, in packet order");

const PacketColumns& linhaProdutoColumns() {
  static const PacketColumns columns(kLinhaProdutoSources);
  return columns;
}
const PacketColumns& servicoColumns() {
  static const PacketColumns columns(kServicoSources);
  return columns;
}
const PacketColumns& pesqLinhaProdColumns() {
  static const PacketColumns columns(kPesqLinhaProdSources);
  return columns;
}

}  // namespace

std::size_t Service::getPesqLinhaProd(Connection& c, const Request& r, AnswerStream& out) {
  const FreshSortKeys fresh(c, db_.dialect(), ReadKind::Cliente);
  return read(c, pesqLinhaProdStatement(r), pesqLinhaProdColumns(), out);
}

std::size_t Service::getLinhaProduto(Connection& c, const Request& r, AnswerStream& out) {
  const FreshSortKeys fresh(c, db_.dialect(), ReadKind::LinhaProduto);
  return readInOrder(c, linhaProdutoStatement(c, r), linhaProdutoColumns(), out);
}

std::size_t Service::getServico(Connection& c, const Request& r, AnswerStream& out) {
  const FreshSortKeys fresh(c, db_.dialect(), ReadKind::Servico);
  return readInOrder(c, servicoStatement(c, r), servicoColumns(), out);
}

namespace {

// The first row of a read holds a stale sort key: nothing of it has gone out.
struct StaleSortKey {};

}  // namespace

std::size_t Service::readInOrder(Connection& c, const Statement& st, const PacketColumns& columns,
                                 AnswerStream& out) {
  if (!st.keyFirst) return read(c, st, columns, out);
  const std::size_t mark = out.size();
  for (int attempt = 0;; ++attempt) {
    try {
      // Writers faster than the refreshes: the last attempt reads what there is.
      return read(c, st, columns, out, attempt < 3);
    } catch (const StaleSortKey&) {
      out.rewind(mark);
      refreshSortKeys(c, db_.dialect());
    }
  }
}

namespace {

// A row whose first column is the sort key, seen as the packet's columns.
class AfterKey final : public Row {
 public:
  explicit AfterKey(const Row& row) : row_(row) {}
  bool isNull(int column) const override { return row_.isNull(column + 1); }
  std::string_view text(int column) const override { return row_.text(column + 1); }
  double number(int column) const override { return row_.number(column + 1); }

 private:
  const Row& row_;
};

}  // namespace

std::size_t Service::read(Connection& c, const Statement& st, const PacketColumns& columns, AnswerStream& out,
                          bool checkKey) {
  wire::PacketWriter w(out.text(), columns.fields());
  std::size_t rows = 0;
  Deadline deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.options().requestTimeoutMs));
  c.query(st.sql, st.params, [&](const Row& row) {
    if (rows == 0 && checkKey && st.keyFirst && row.text(0).empty()) throw StaleSortKey{};
    deadline.tick();
    w.beginRow();
    if (st.keyFirst)
      columns.writeRow(w, AfterKey(row));
    else
      columns.writeRow(w, row);
    w.endRow();
    ++rows;
    out.pass();
  });
  w.finish();
  return rows;
}

Statement Service::pesqLinhaProdStatement(const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  std::string q = "SELECT " + pesqLinhaProdColumns().selectList() + "\n" +
                  "FROM LINPRODCLIE L JOIN CLIENTE C ON C.CDCLIENTE = L.CDCLIENTE\n";
  // The client's name as a Brazilian reads it (as the item reads order it):
  // on SQLite through the key kept per client (ReadTable.h).
  const bool pg = db_.dialect() == Dialect::PostgreSQL;
  if (!pg) q += "JOIN CLIENTE_ORDEM R ON R.CDCLIENTE = C.CDCLIENTE\n";
  SqlParams p;
  if (!cli.all) {
    q += "WHERE L.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  q += std::string("ORDER BY ") + (pg ? "C.NMFANTCLIE COLLATE \"pt-BR-x-icu\"" : "R.NMORDEM") +
       ", C.CDCLIENTE{C}, L.NMLINPCLIE{C}, L.IDLINHAPROD{C}";
  return {sql(q), std::move(p)};
}

Statement Service::linhaProdutoStatement(Connection& c, const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  const Criterion prod = criterion(r, 2, "stLProduto", 3, "stTProduto");
  SqlParams p{dateParam(r, 4, "dtRescIni"), dateParam(r, 5, "dtRescFin")};
  const char* table = readTableName(ReadKind::LinhaProduto);
  const Walk walk = cli.all && prod.all ? walkFor(c, db_.dialect(), table, "DTRESCLINP", p) : Walk::Natural;
  std::string q = "SELECT " + linhaProdutoColumns().selectList() + "\n" + fromReadTable(table, walk) +
                  dateRange("DTRESCLINP", walk);
  if (!cli.all) {
    q += "  AND R.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  if (!prod.all) {
    q += "  AND R.IDLINHAPROD {IN}\n";
    p.push_back(prod.keysJson);
  }
  // The key ends the order, so every walk gives the same rows in the same order
  // (PostgreSQL's stored key holds the same order alone).
  q += pg() ? "ORDER BY R.NMORDEM" : "ORDER BY R.NMORDEM, R.CDCLIENTE, R.NRPROPOSFAS, R.NRVERPROPFAS, R.CDLINPCLIE";
  return withSortKey({sql(q), std::move(p)}, linhaProdutoColumns());
}

Statement Service::servicoStatement(Connection& c, const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  const Criterion serv = criterion(r, 2, "stLServico", 3, "stTServico");
  SqlParams p{dateParam(r, 4, "dtRescIni"), dateParam(r, 5, "dtRescFin")};
  const char* table = readTableName(ReadKind::Servico);
  // A few service types still leave most rows: the walk is chosen by the dates.
  const Walk walk = cli.all ? walkFor(c, db_.dialect(), table, "DTRESCSERV", p) : Walk::Natural;
  std::string q = "SELECT " + servicoColumns().selectList() + "\n" + fromReadTable(table, walk) +
                  dateRange("DTRESCSERV", walk);
  if (!cli.all) {
    q += "  AND R.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  if (!serv.all) {
    q += walk == Walk::InOrder ? "  AND +R.CDTIPOSERV {IN}\n" : "  AND R.CDTIPOSERV {IN}\n";
    p.push_back(serv.keysJson);
  }
  q += pg() ? "ORDER BY R.NMORDEM"
            : "ORDER BY R.NMORDEM, R.CDCLIENTE, R.NRPROPOSFAS, R.NRVERPROPFAS, R.CDTIPOSERV, R.NRSERVCONT";
  return withSortKey({sql(q), std::move(p)}, servicoColumns());
}

Statement Service::withSortKey(Statement st, const PacketColumns& columns) const {
  if (!pg()) return st;
  // The key before the packet's columns, for readInOrder to look at: the first
  // column of the rows PostgreSQL sorts is found without walking the others.
  st.sql.insert(st.sql.find(columns.selectList()), "R.NMORDEM, ");
  st.keyFirst = true;
  return st;
}

Statement Service::readStatement(const Request& request) {
  Request reordered;
  const Request& r = wire::rpc::bindParams(request, method(request).params, reordered);
  auto c = db_.acquire();
  if (r.method == "GetLinhaProduto") return linhaProdutoStatement(*c, r);
  if (r.method == "GetServico") return servicoStatement(*c, r);
  throw Error(code::MethodNotFound, "O método " + r.method + " não tem consulta.");
}

template <ReasonTable table>
std::size_t Service::store(Connection& c, const Request& r, AnswerStream& out) {
  const std::size_t applied = storeReasons(c, db_.dialect(), table, wire::rpc::objectParam(r, 0, "changeSet"));
  out.text() += "{\"applied\":" + std::to_string(applied) + "}";
  return applied;
}

}  // namespace server
