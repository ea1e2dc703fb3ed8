#include "server/Service.h"

#include "server/ReasonStore.h"
#include "server/Schema.h"
#include "wire/keylist.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace server {

using wire::FieldDesc;
using wire::FieldKind;
using wire::rpc::Error;
using wire::rpc::Request;
namespace code = wire::rpc;

namespace {

FieldDesc str(const char* name, int size, bool key = false) { return {name, FieldKind::String, size, key}; }
FieldDesc flt(const char* name) { return {name, FieldKind::Float, 0, false}; }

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
  const auto blank = flag.find_first_not_of(' ') == std::string::npos;
  if (flag == "T") return c;
  if (!blank)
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
  c.keysJson.push_back('[');
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) c.keysJson += ',';
    wire::rpc::appendString(c.keysJson, keys[i]);
  }
  c.keysJson += ']';
  return c;
}

void putText(wire::PacketWriter& w, const Row& row, int column) {
  if (row.isNull(column))
    w.null();
  else
    w.string(row.text(column));
}

void putNumber(wire::PacketWriter& w, const Row& row, int column) {
  if (row.isNull(column))
    w.null();
  else
    w.number(row.number(column));
}

std::string proposta(const Row& row, int number, int version) {
  std::string s(row.text(number));
  s += '/';
  s += row.text(version);
  return s;
}

std::string rescisao(const Row& row, int date, int kind) {
  std::string s = isoToDisplayDate(row.text(date));
  if (!row.isNull(kind) && !row.text(kind).empty()) {
    s += " - ";
    s += row.text(kind);
  }
  return s;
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

const std::vector<FieldDesc>& linhaProdutoFields() {
  static const std::vector<FieldDesc> f{
      str("NMFANTCLIE", 50),     str("PROPOSTA", 25),      str("RESCISAO", 67),     str("DSREFEPROPOSFAS", 100),
      str("NMLINPCLIE", 50),     flt("NRUSUALINPC"),       str("IDTIPLINPC", 1),    str("IDMPROCLINPC", 1),
      str("IDLPROCLINPC", 1),    str("DSCONTLINPRESC", 1000), flt("QTMINIMAFATLINP"), flt("VRLICENCUSOLINP"),
      flt("VRMENSALIDALINP"),    str("CDCLIENTE", 21, true), str("CDLINPCLIE", 20, true)};
  return f;
}

const std::vector<FieldDesc>& servicoFields() {
  static const std::vector<FieldDesc> f{
      str("NMFANTCLIE", 50),      str("PROPOSTA", 25),      str("RESCISAO", 67),      str("DSREFEPROPOSFAS", 100),
      str("NMTIPOSERV", 80),      str("DSLOCALCONT", 250),  str("IDTIPOCOBRCONT", 1), flt("VRPEACHECONT"),
      flt("QTSERVCONT"),          str("DSCONTSERVRESC", 1000), flt("VRHORACLIE"),     flt("VRDEHORACONT"),
      flt("VREXCEDCONT"),         str("NRPROPOSFAS", 20, true), str("NRVERPROPFAS", 2, true),
      str("CDTIPOSERV", 3, true), str("NRSERVCONT", 3, true)};
  return f;
}

const std::vector<FieldDesc>& pesqLinhaProdFields() {
  static const std::vector<FieldDesc> f{str("IDMARCADO", 41),      str("IDLINHAPROD", 41, true),
                                        str("CDLINPCLIEINFOR", 20), str("NMLINPCLIE", 50),
                                        str("NRINSJURCLIE", 20),    str("NMFANTCLIE", 50),
                                        str("IDTPIJURCLIE", 1)};
  return f;
}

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

std::string isoToDisplayDate(std::string_view iso) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return std::string(iso);
  std::string s;
  s.reserve(10);
  s.append(iso.substr(8, 2)).append("/").append(iso.substr(5, 2)).append("/").append(iso.substr(0, 4));
  return s;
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
  try {
    auto c = db_.acquire();
    c->setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    bool ok = false;
    c->query("SELECT 1", {}, [&](const Row&) { ok = true; });
    return ok;
  } catch (...) {
    return false;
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
      {"SetDescResi", {"changeSet"}, &Service::setDescResi},
      {"SetDescServico", {"changeSet"}, &Service::setDescServico},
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

std::size_t Service::getPesqLinhaProd(Connection& c, const Request& r, std::string& out) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  std::string q =
      "SELECT L.IDLINHAPROD, L.CDLINPCLIEINFOR, L.NMLINPCLIE, C.NRINSJURCLIE, C.NMFANTCLIE, C.IDTPIJURCLIE\n"
      "FROM LINPRODCLIE L JOIN CLIENTE C ON C.CDCLIENTE = L.CDCLIENTE\n";
  SqlParams p;
  if (!cli.all) {
    q += "WHERE L.CDCLIENTE {IN}\n";
    p.push_back(cli.keysJson);
  }
  q += "ORDER BY C.NMFANTCLIE{C}, C.CDCLIENTE{C}, L.NMLINPCLIE{C}, L.IDLINHAPROD{C}";
  wire::PacketWriter w(out, pesqLinhaProdFields());
  std::size_t rows = 0;
  Deadline deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.options().requestTimeoutMs));
  c.query(sql(q), p, [&](const Row& row) {
    deadline.tick();
    w.beginRow();
    w.string("");
    for (int i = 0; i < 6; ++i) putText(w, row, i);
    w.endRow();
    ++rows;
  });
  w.finish();
  return rows;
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
  std::string q =
      "SELECT C.NMFANTCLIE, I.NRPROPOSFAS, I.NRVERPROPFAS, R.DTRESCLINP, R.DSTIPORESC, P.DSREFEPROPOSFAS,\n"
      "       L.NMLINPCLIE, I.NRUSUALINPC, L.IDTIPLINPC, L.IDMPROCLINPC, L.IDLPROCLINPC, R.DSCONTLINPRESC,\n"
      "       I.QTMINIMAFATLINP, I.VRLICENCUSOLINP, I.VRMENSALIDALINP, R.CDCLIENTE, R.CDLINPCLIE\n";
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

std::size_t Service::getLinhaProduto(Connection& c, const Request& r, std::string& out) {
  const Statement st = linhaProdutoStatement(c, r);
  wire::PacketWriter w(out, linhaProdutoFields());
  std::size_t rows = 0;
  Deadline deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.options().requestTimeoutMs));
  c.query(st.sql, st.params, [&](const Row& row) {
    deadline.tick();
    w.beginRow();
    putText(w, row, 0);
    w.string(proposta(row, 1, 2));
    w.string(rescisao(row, 3, 4));
    putText(w, row, 5);
    putText(w, row, 6);
    putNumber(w, row, 7);
    putText(w, row, 8);
    putText(w, row, 9);
    putText(w, row, 10);
    putText(w, row, 11);
    putNumber(w, row, 12);
    putNumber(w, row, 13);
    putNumber(w, row, 14);
    putText(w, row, 15);
    putText(w, row, 16);
    w.endRow();
    ++rows;
  });
  w.finish();
  return rows;
}

Statement Service::servicoStatement(Connection& c, const Request& r) {
  const Criterion cli = criterion(r, 0, "stLCliente", 1, "stTCliente");
  const Criterion serv = criterion(r, 2, "stLServico", 3, "stTServico");
  SqlParams p{oleToIsoDate(wire::rpc::numberParam(r, 4, "dtRescIni")),
              oleToIsoDate(wire::rpc::numberParam(r, 5, "dtRescFin"))};
  const Walk walk = walkFor(c, db_.dialect(), "RESCSERV", "DTRESCSERV", p);
  const std::string join = walk == Walk::Natural ? "JOIN" : "CROSS JOIN";
  std::string q =
      "SELECT C.NMFANTCLIE, R.NRPROPOSFAS, R.NRVERPROPFAS, R.DTRESCSERV, R.DSTIPORESC, P.DSREFEPROPOSFAS,\n"
      "       T.NMTIPOSERV, S.DSLOCALCONT, S.IDTIPOCOBRCONT, S.VRPEACHECONT, S.QTSERVCONT, R.DSCONTSERVRESC,\n"
      "       S.VRHORACLIE, S.VRDEHORACONT, S.VREXCEDCONT, R.CDTIPOSERV, R.NRSERVCONT\n";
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

std::size_t Service::getServico(Connection& c, const Request& r, std::string& out) {
  const Statement st = servicoStatement(c, r);
  wire::PacketWriter w(out, servicoFields());
  std::size_t rows = 0;
  Deadline deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.options().requestTimeoutMs));
  c.query(st.sql, st.params, [&](const Row& row) {
    deadline.tick();
    w.beginRow();
    putText(w, row, 0);
    w.string(proposta(row, 1, 2));
    w.string(rescisao(row, 3, 4));
    putText(w, row, 5);
    putText(w, row, 6);
    putText(w, row, 7);
    putText(w, row, 8);
    putNumber(w, row, 9);
    putNumber(w, row, 10);
    putText(w, row, 11);
    putNumber(w, row, 12);
    putNumber(w, row, 13);
    putNumber(w, row, 14);
    putText(w, row, 1);
    putText(w, row, 2);
    putText(w, row, 15);
    putText(w, row, 16);
    w.endRow();
    ++rows;
  });
  w.finish();
  return rows;
}

Statement Service::readStatement(const Request& request) {
  Request reordered;
  const Request& r = wire::rpc::bindParams(request, method(request).params, reordered);
  auto c = db_.acquire();
  if (r.method == "GetLinhaProduto") return linhaProdutoStatement(*c, r);
  if (r.method == "GetServico") return servicoStatement(*c, r);
  throw Error(code::MethodNotFound, "O método " + r.method + " não tem consulta.");
}

std::size_t Service::store(Connection& c, ReasonTable table, const Request& r, std::string& out) {
  const std::size_t applied = storeReasons(c, db_.dialect(), table, wire::rpc::objectParam(r, 0, "changeSet"));
  out += "{\"applied\":" + std::to_string(applied) + "}";
  return applied;
}

std::size_t Service::setDescResi(Connection& c, const Request& r, std::string& out) {
  return store(c, ReasonTable::ProductLines, r, out);
}

std::size_t Service::setDescServico(Connection& c, const Request& r, std::string& out) {
  return store(c, ReasonTable::Services, r, out);
}

}  // namespace server
