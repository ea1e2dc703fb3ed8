#include "server/Service.h"

#include "server/PacketColumns.h"
#include "server/Schema.h"
#include "wire/changeset.h"
#include "wire/criteria.h"
#include "wire/keylist.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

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

Criterion criterion(const Request& r, std::size_t listIndex, const char* listName, std::size_t flagIndex,
                    const char* flagName) {
  const std::string list = wire::rpc::stringParam(r, listIndex, listName);
  const std::string flag = wire::rpc::stringParam(r, flagIndex, flagName);
  Criterion c;
  const std::optional<wire::criteria::Choice> choice = wire::criteria::parseFlag(flag);
  if (choice == wire::criteria::Choice::All) return c;
  if (!choice)
    throw Error(code::InvalidParams, std::string("Parâmetro ") + flagName + " inválido: esperava \"T\" (todos) ou \" \" (lista).");
  c.all = false;
  std::vector<std::string> keys;
  try {
    keys = wire::parseKeyList(list);
  } catch (const wire::DecodeError& e) {
    throw Error(code::BadKeyList, std::string("Parâmetro ") + listName + ": " + e.what());
  }
  c.keysJson = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) c.keysJson += ',';
    wire::rpc::appendString(c.keysJson, keys[i]);
  }
  c.keysJson += ']';
  return c;
}

std::size_t utf8Length(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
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

struct StoreTarget {
  const char* table;
  const char* reason;
  std::vector<const char*> keys;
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

const StoreTarget kLinhaTarget{"RESCLINPROD", "DSCONTLINPRESC", {"CDCLIENTE", "CDLINPCLIE"}};
const StoreTarget kServTarget{"RESCSERV", "DSCONTSERVRESC", {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"}};

struct Update {
  SqlParams params;  // reason, then the key values in the target's order
  std::string keyText;
};

std::string describeKey(const StoreTarget& t, const SqlParams& p) {
  std::string s;
  for (std::size_t i = 0; i < t.keys.size(); ++i) {
    if (i) s += ", ";
    s += t.keys[i];
    s += '=';
    s += std::get<std::string>(p[i + 1]);
  }
  return s;
}

std::vector<Update> validate(const StoreTarget& t, const wire::ChangeSet& set) {
  std::vector<Update> updates;
  std::size_t index = 0;
  for (const wire::Change& ch : set.changes) {
    ++index;
    const std::string where = "alteração " + std::to_string(index);
    if (ch.key.size() != t.keys.size())
      throw Error(code::InvalidParams, "Conjunto de alterações inválido: a " + where + " não traz a chave completa da linha.");
    Update u;
    u.params.resize(t.keys.size() + 1);
    for (std::size_t k = 0; k < t.keys.size(); ++k) {
      auto it = std::find_if(ch.key.begin(), ch.key.end(), [&](const wire::ChangeEntry& e) { return e.name == t.keys[k]; });
      if (it == ch.key.end() || !std::holds_alternative<std::string>(it->value))
        throw Error(code::InvalidParams, std::string("Conjunto de alterações inválido: a ") + where + " não traz a chave " +
                                             t.keys[k] + " em texto.");
      u.params[k + 1] = std::get<std::string>(it->value);
    }
    bool hasReason = false;
    for (const wire::ChangeEntry& e : ch.newValues) {
      if (e.name == t.reason) {
        if (auto* s = std::get_if<std::string>(&e.value)) {
          if (utf8Length(*s) > kMaxReason)
            throw Error(code::ReasonTooLong, "O motivo da rescisão tem " + std::to_string(utf8Length(*s)) +
                                                 " caracteres; o máximo é " + std::to_string(kMaxReason) + ".");
          u.params[0] = *s;
        } else if (std::holds_alternative<std::monostate>(e.value)) {
          u.params[0] = std::monostate{};
        } else {
          throw Error(code::InvalidParams, "Conjunto de alterações inválido: o motivo da " + where + " deve ser texto.");
        }
        hasReason = true;
        continue;
      }
      // A column other than the reason may travel only unchanged.
      auto old = std::find_if(ch.oldValues.begin(), ch.oldValues.end(),
                              [&](const wire::ChangeEntry& o) { return o.name == e.name; });
      if (old == ch.oldValues.end() || !(old->value == e.value))
        throw Error(code::ReadOnlyColumn, "Somente o motivo da rescisão pode ser alterado; a " + where +
                                              " altera a coluna " + e.name + ".");
    }
    if (!hasReason) continue;
    u.keyText = describeKey(t, u.params);
    updates.push_back(std::move(u));
  }
  return updates;
}

// On PostgreSQL the reasons go in with one statement, whatever their number:
// the rows to change travel as one JSON array of [reason, key...] bound as one
// parameter, so a store of thousands of reasons is one round trip and one plan
// instead of one of each per row. SQLite runs in-process, where a prepared
// UPDATE per row costs less than unpacking JSON (and keeps a NUL in a text).
std::string storeStatement(const StoreTarget& t) {
  auto item = [](std::size_t i) { return "J.v->>" + std::to_string(i); };
  std::string sql = std::string("UPDATE ") + t.table + " SET " + t.reason + " = " + item(0) +
                    " FROM json_array_elements(?::json) J(v) WHERE ";
  for (std::size_t k = 0; k < t.keys.size(); ++k)
    sql += std::string(k ? " AND " : "") + t.table + "." + t.keys[k] + " = " + item(k + 1);
  return sql;
}

// JSON text cannot carry a NUL into a PostgreSQL text; such a change set takes
// the row-by-row way, where it fails as it always has.
bool holdsNul(const std::vector<Update>& updates) {
  for (const Update& u : updates)
    for (const SqlValue& v : u.params)
      if (auto* s = std::get_if<std::string>(&v); s && s->find('\0') != std::string::npos) return true;
  return false;
}

void storeByRow(Connection& c, const StoreTarget& t, const std::vector<Update>& updates) {
  std::string sql = std::string("UPDATE ") + t.table + " SET " + t.reason + " = ? WHERE ";
  for (std::size_t k = 0; k < t.keys.size(); ++k) sql += std::string(k ? " AND " : "") + t.keys[k] + " = ?";
  for (const Update& u : updates) {
    if (c.execute(sql, u.params) == 0)
      throw Error(code::UnknownRow, "A linha " + u.keyText + " não existe; nada foi gravado.");
  }
}

void storeAtOnce(Connection& c, const StoreTarget& t, const std::vector<Update>& updates) {
  // A row named twice takes its last reason, as if the changes ran in turn.
  std::unordered_map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < updates.size(); ++i) last[updates[i].keyText] = i;
  std::string rows = "[";
  for (std::size_t i = 0; i < updates.size(); ++i) {
    if (last[updates[i].keyText] != i) continue;
    if (rows.size() > 1) rows += ',';
    rows += '[';
    for (std::size_t k = 0; k < updates[i].params.size(); ++k) {
      if (k) rows += ',';
      if (auto* s = std::get_if<std::string>(&updates[i].params[k]))
        wire::rpc::appendString(rows, *s);
      else
        rows += "null";
    }
    rows += ']';
  }
  rows += ']';
  // Rows are locked in key order first: two stores naming the same rows in
  // other orders then queue one behind the other instead of deadlocking.
  std::string lock = std::string("SELECT 1 FROM ") + t.table + " JOIN json_array_elements(?::json) J(v) ON ";
  std::string order;
  for (std::size_t k = 0; k < t.keys.size(); ++k) {
    lock += std::string(k ? " AND " : "") + t.table + "." + t.keys[k] + " = J.v->>" + std::to_string(k + 1);
    order += std::string(k ? ", " : "") + t.table + "." + t.keys[k];
  }
  lock += " ORDER BY " + order + " FOR UPDATE OF " + t.table;
  c.query(lock, {rows}, [](const Row&) {});
  if (c.execute(storeStatement(t), {rows}) == static_cast<std::int64_t>(last.size())) return;
  // Some key matched nothing: name the first such change, as row by row would.
  std::string exists = std::string("SELECT 1 FROM ") + t.table + " WHERE ";
  for (std::size_t k = 0; k < t.keys.size(); ++k) exists += std::string(k ? " AND " : "") + t.keys[k] + " = ?";
  for (const Update& u : updates) {
    bool found = false;
    c.query(exists, SqlParams(u.params.begin() + 1, u.params.end()), [&](const Row&) { found = true; });
    if (!found) throw Error(code::UnknownRow, "A linha " + u.keyText + " não existe; nada foi gravado.");
  }
  throw Error(code::InternalError, "Erro interno do servidor: a gravação alterou um número inesperado de linhas.");
}

std::size_t store(Connection& c, Dialect dialect, const StoreTarget& t, const Request& r, std::string& out) {
  wire::rpc::expectParams(r, 1);
  const std::string json = wire::rpc::objectParam(r, 0, "changeSet");
  wire::ChangeSet set;
  try {
    set = wire::decodeChangeSet(json);
  } catch (const wire::DecodeError& e) {
    throw Error(code::InvalidParams, e.what());
  }
  const std::vector<Update> updates = validate(t, set);
  c.begin();
  try {
    if (dialect == Dialect::PostgreSQL && updates.size() > 1 && !holdsNul(updates))
      storeAtOnce(c, t, updates);
    else
      storeByRow(c, t, updates);
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
  out += "{\"applied\":" + std::to_string(updates.size()) + "}";
  return updates.size();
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

std::size_t Service::call(const Request& request, std::string& out) {
  const std::size_t mark = out.size();
  for (int attempt = 0;; ++attempt) {
    try {
      // The call's time limit covers the wait for a free connection too.
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(db_.options().requestTimeoutMs);
      auto c = db_.acquire(deadline);
      c->setDeadline(deadline);
      return dispatch(*c, request, out);
    } catch (const DbError& e) {
      out.resize(mark);
      // A connection lost to a restart of the database is retried once on a
      // fresh one; every call is a read or an idempotent store, so it is safe.
      // The idle ones were opened before the restart too: they go first.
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

std::size_t Service::dispatch(Connection& c, const Request& r, std::string& out) {
  if (r.method == "GetPesqLinhaProd") return read(c, pesqLinhaProdStatement(r), pesqLinhaProdColumns(), out);
  if (r.method == "GetLinhaProduto") return read(c, linhaProdutoStatement(c, r), linhaProdutoColumns(), out);
  if (r.method == "GetServico") return read(c, servicoStatement(c, r), servicoColumns(), out);
  if (r.method == "SetDescResi") return store(c, db_.dialect(), kLinhaTarget, r, out);
  if (r.method == "SetDescServico") return store(c, db_.dialect(), kServTarget, r, out);
  // The name is the caller's text: only a short, printable part goes back.
  std::string name = r.method.substr(0, 64);
  for (char& ch : name)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) ch = '?';
  throw Error(code::MethodNotFound, "Método desconhecido: " + name + (r.method.size() > 64 ? "...." : "."));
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
  wire::rpc::expectParams(r, 2);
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
  wire::rpc::expectParams(r, 6);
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
  wire::rpc::expectParams(r, 6);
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

Statement Service::readStatement(const Request& r) {
  auto c = db_.acquire();
  if (r.method == "GetLinhaProduto") return linhaProdutoStatement(*c, r);
  if (r.method == "GetServico") return servicoStatement(*c, r);
  throw Error(code::MethodNotFound, "Método sem consulta: " + r.method + ".");
}

std::size_t Service::setDescResi(Connection& c, const Request& r, std::string& out) {
  return store(c, db_.dialect(), kLinhaTarget, r, out);
}

std::size_t Service::setDescServico(Connection& c, const Request& r, std::string& out) {
  return store(c, db_.dialect(), kServTarget, r, out);
}

}  // namespace server
