#include "server/Service.h"

#include "server/PacketColumns.h"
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
  c.keysJson = "[";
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


// How SQLite is to walk a read. Over a few days it starts from the date
// index and sorts the few rows found; over a long range it walks the clients
// in name order and each client's items by key (clustered, so they lie
// together), sorting only within a client. PostgreSQL plans for itself.
enum class Walk { Natural, ByDate, ByClient };

Walk walkFor(Connection& c, Dialect dialect, const char* table, const char* dateColumn, const SqlParams& range) {
  if (dialect != Dialect::SQLite) return Walk::Natural;
  // Counting stops at the limit, so that deciding costs little either way.
  constexpr int kByDateLimit = 20000;
  std::int64_t n = 0;
  c.query(std::string("SELECT count(*) FROM (SELECT 1 FROM ") + table + " WHERE " + dateColumn + " >= ? AND " +
              dateColumn + " <= ? LIMIT " + std::to_string(kByDateLimit) + ")",
          range, [&](const Row& row) { n = static_cast<std::int64_t>(row.number(0)); });
  return n < kByDateLimit ? Walk::ByDate : Walk::ByClient;
}

}  // namespace

std::string oleToIsoDate(double ole) {
  double day = std::trunc(ole);
  if (!(day >= -657434)) day = -657434;  // 0100-01-01 (and NaN)
  if (day > 2958465) day = 2958465;      // 9999-12-31
  // Days since 1970-01-01, then the civil date (H. Hinnant's algorithm).
  long long z = static_cast<long long>(day) - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
  return buf;
}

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

// Each method with its parameters, in the order a positional call gives them
// and under the names a call by name uses.
struct Service::Method {
  std::string_view name;
  std::vector<std::string_view> params;
  std::size_t (Service::*run)(Connection&, const Request&, std::string&);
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
  const Method& m = method(request);
  Request reordered;
  const Request& bound = wire::rpc::bindParams(request, m.params, reordered);
  const std::size_t mark = out.size();
  for (int attempt = 0;; ++attempt) {
    try {
      // The call's time limit covers the wait for a free connection too.
      auto c = db_.acquire(deadline);
      c->setDeadline(deadline);
      return (this->*m.run)(*c, bound, out);
    } catch (const DbError& e) {
      out.resize(mark);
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
        case DbError::Timeout:
          throw Error(code::RequestTimeout, "A consulta excedeu o tempo limite do servidor; restrinja o filtro.");
        default: throw Error(code::InternalError, std::string("Erro interno do servidor: ") + e.what());
      }
    }
  }
}

// ---------------------------------------------------------------- what the reads select
//
// One source per packet column, in packet order; the aliases are those of the
// statements below, the same in every walk.

namespace {

using LP = wire::LinhaProduto;
constexpr ColumnSource<LP> kLinhaProdutoSources[] = {
    selected(LP::NMFANTCLIE, "C.NMFANTCLIE"),
    propostaOf(LP::PROPOSTA, "I.NRPROPOSFAS", "I.NRVERPROPFAS"),
    rescisaoOf(LP::RESCISAO, "R.DTRESCLINP", "R.DSTIPORESC"),
    selected(LP::DSREFEPROPOSFAS, "P.DSREFEPROPOSFAS"),
    selected(LP::NMLINPCLIE, "L.NMLINPCLIE"),
    selected(LP::NRUSUALINPC, "I.NRUSUALINPC"),
    selected(LP::IDTIPLINPC, "L.IDTIPLINPC"),
    selected(LP::IDMPROCLINPC, "L.IDMPROCLINPC"),
    selected(LP::IDLPROCLINPC, "L.IDLPROCLINPC"),
    selected(LP::DSCONTLINPRESC, "R.DSCONTLINPRESC"),
    selected(LP::QTMINIMAFATLINP, "I.QTMINIMAFATLINP"),
    selected(LP::VRLICENCUSOLINP, "I.VRLICENCUSOLINP"),
    selected(LP::VRMENSALIDALINP, "I.VRMENSALIDALINP"),
    selected(LP::CDCLIENTE, "R.CDCLIENTE"),
    selected(LP::CDLINPCLIE, "R.CDLINPCLIE"),
};
static_assert(fillsInOrder(kLinhaProdutoSources), "every GetLinhaProduto column needs its source, in packet order");

using SV = wire::Servico;
constexpr ColumnSource<SV> kServicoSources[] = {
    selected(SV::NMFANTCLIE, "C.NMFANTCLIE"),
    propostaOf(SV::PROPOSTA, "R.NRPROPOSFAS", "R.NRVERPROPFAS"),
    rescisaoOf(SV::RESCISAO, "R.DTRESCSERV", "R.DSTIPORESC"),
    selected(SV::DSREFEPROPOSFAS, "P.DSREFEPROPOSFAS"),
    selected(SV::NMTIPOSERV, "T.NMTIPOSERV"),
    selected(SV::DSLOCALCONT, "S.DSLOCALCONT"),
    selected(SV::IDTIPOCOBRCONT, "S.IDTIPOCOBRCONT"),
    selected(SV::VRPEACHECONT, "S.VRPEACHECONT"),
    selected(SV::QTSERVCONT, "S.QTSERVCONT"),
    selected(SV::DSCONTSERVRESC, "R.DSCONTSERVRESC"),
    selected(SV::VRHORACLIE, "S.VRHORACLIE"),
    selected(SV::VRDEHORACONT, "S.VRDEHORACONT"),
    selected(SV::VREXCEDCONT, "S.VREXCEDCONT"),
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

std::size_t Service::getPesqLinhaProd(Connection& c, const Request& r, std::string& out) {
  return read(c, pesqLinhaProdStatement(r), pesqLinhaProdColumns(), out);
}

std::size_t Service::getLinhaProduto(Connection& c, const Request& r, std::string& out) {
  return read(c, linhaProdutoStatement(c, r), linhaProdutoColumns(), out);
}

std::size_t Service::getServico(Connection& c, const Request& r, std::string& out) {
  return read(c, servicoStatement(c, r), servicoColumns(), out);
}

std::size_t Service::read(Connection& c, const Statement& st, const PacketColumns& columns, std::string& out) {
  wire::PacketWriter w(out, columns.fields());
  std::size_t rows = 0;
  Deadline deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.options().requestTimeoutMs));
  c.query(st.sql, st.params, [&](const Row& row) {
    deadline.tick();
    w.beginRow();
    columns.writeRow(w, row);
    w.endRow();
    ++rows;
  });
  w.finish();
  return rows;
}

Statement Service::pesqLinhaProdStatement(const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  std::string q = "SELECT " + pesqLinhaProdColumns().selectList() + "\n" +
                  "FROM LINPRODCLIE L JOIN CLIENTE C ON C.CDCLIENTE = L.CDCLIENTE\n";
  SqlParams p;
  if (!cli.all) {
    q += "WHERE L.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  q += "ORDER BY C.NMFANTCLIE{C}, C.CDCLIENTE{C}, L.NMLINPCLIE{C}, L.IDLINHAPROD{C}";
  return {sql(q), std::move(p)};
}

Statement Service::linhaProdutoStatement(Connection& c, const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  const Criterion prod = criterion(r, 2, "stLProduto", 3, "stTProduto");
  SqlParams p{oleToIsoDate(wire::rpc::numberParam(r, 4, "dtRescIni")),
              oleToIsoDate(wire::rpc::numberParam(r, 5, "dtRescFin"))};
  Walk walk = walkFor(c, db_.dialect(), "RESCLINPROD", "DTRESCLINP", p);
  // A list of product lines is the narrowest start; the planner takes it.
  if (walk == Walk::ByClient && !prod.all) walk = Walk::Natural;
  const std::string join = walk == Walk::Natural ? "JOIN" : "CROSS JOIN";
  std::string q = "SELECT " + linhaProdutoColumns().selectList() + "\n";
  if (walk == Walk::ByClient)
    q += "FROM CLIENTE C\n"
         "CROSS JOIN RESCLINPROD R ON R.CDCLIENTE = C.CDCLIENTE\n";
  else
    q += "FROM RESCLINPROD R\n";
  q += join + " CONTLINPROD I ON I.CDCLIENTE = R.CDCLIENTE AND I.CDLINPCLIE = R.CDLINPCLIE\n";
  q += join + " LINPRODCLIE L ON L.CDCLIENTE = R.CDCLIENTE AND L.CDLINPCLIE = R.CDLINPCLIE\n";
  if (walk != Walk::ByClient) q += join + " CLIENTE C ON C.CDCLIENTE = R.CDCLIENTE\n";
  q += "LEFT JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = I.NRPROPOSFAS AND P.NRVERPROPFAS = I.NRVERPROPFAS\n"
       "WHERE R.DTRESCLINP >= ? AND R.DTRESCLINP <= ?\n";
  if (!cli.all) {
    q += walk == Walk::ByClient ? "  AND C.CDCLIENTE {IN}\n" : "  AND R.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  if (!prod.all) {
    q += "  AND L.IDLINHAPROD {IN}\n";
    p.push_back(prod.keysJson);
  }
  // The key ends the order, so every walk gives the same rows in the same order.
  q += walk == Walk::ByClient
           ? "ORDER BY C.NMFANTCLIE{C}, C.CDCLIENTE{C}, I.NRPROPOSFAS{C}, I.NRVERPROPFAS{C}, R.CDLINPCLIE{C}"
           : "ORDER BY C.NMFANTCLIE{C}, R.CDCLIENTE{C}, I.NRPROPOSFAS{C}, I.NRVERPROPFAS{C}, R.CDLINPCLIE{C}";
  return {sql(q), std::move(p)};
}

Statement Service::servicoStatement(Connection& c, const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  const Criterion serv = criterion(r, 2, "stLServico", 3, "stTServico");
  SqlParams p{oleToIsoDate(wire::rpc::numberParam(r, 4, "dtRescIni")),
              oleToIsoDate(wire::rpc::numberParam(r, 5, "dtRescFin"))};
  const Walk walk = walkFor(c, db_.dialect(), "RESCSERV", "DTRESCSERV", p);
  const std::string join = walk == Walk::Natural ? "JOIN" : "CROSS JOIN";
  std::string q = "SELECT " + servicoColumns().selectList() + "\n";
  if (walk == Walk::ByClient)
    q += "FROM CLIENTE C\n"
         "CROSS JOIN PROPOSTAFAS P ON P.CDCLIENTE = C.CDCLIENTE\n"
         "CROSS JOIN RESCSERV R ON R.NRPROPOSFAS = P.NRPROPOSFAS AND R.NRVERPROPFAS = P.NRVERPROPFAS\n";
  else
    q += "FROM RESCSERV R\n";
  q += join + " CONTSERV S ON S.NRPROPOSFAS = R.NRPROPOSFAS AND S.NRVERPROPFAS = R.NRVERPROPFAS\n"
              "               AND S.CDTIPOSERV = R.CDTIPOSERV AND S.NRSERVCONT = R.NRSERVCONT\n";
  if (walk != Walk::ByClient) {
    q += join + " PROPOSTAFAS P ON P.NRPROPOSFAS = R.NRPROPOSFAS AND P.NRVERPROPFAS = R.NRVERPROPFAS\n";
    q += join + " CLIENTE C ON C.CDCLIENTE = P.CDCLIENTE\n";
  }
  q += join + " TIPOSERV T ON T.CDTIPOSERV = R.CDTIPOSERV\n"
              "WHERE R.DTRESCSERV >= ? AND R.DTRESCSERV <= ?\n";
  if (!cli.all) {
    q += walk == Walk::ByClient ? "  AND C.CDCLIENTE {IN}\n" : "  AND P.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  if (!serv.all) {
    q += "  AND R.CDTIPOSERV {IN}\n";
    p.push_back(serv.keysJson);
  }
  q += walk == Walk::ByClient ? "ORDER BY C.NMFANTCLIE{C}, C.CDCLIENTE{C}, " : "ORDER BY C.NMFANTCLIE{C}, P.CDCLIENTE{C}, ";
  q += "R.NRPROPOSFAS{C}, R.NRVERPROPFAS{C}, R.CDTIPOSERV{C}, R.NRSERVCONT{C}";
  return {sql(q), std::move(p)};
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
std::size_t Service::store(Connection& c, const Request& r, std::string& out) {
  const std::size_t applied = storeReasons(c, db_.dialect(), table, wire::rpc::objectParam(r, 0, "changeSet"));
  out += "{\"applied\":" + std::to_string(applied) + "}";
  return applied;
}

}  // namespace server
