#include "server/ReasonStore.h"

#include "wire/changeset.h"
#include "wire/packet.h"
#include "wire/rpc.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

namespace {

using wire::rpc::Error;
namespace code = wire::rpc;

using Reason = std::optional<std::string>;  // nullopt: no reason (SQL null)
using Key = std::vector<std::string>;       // key values in the table's key order

struct Target {
  const char* table;
  const char* reason;
  std::vector<const char*> keys;
};

const Target kLinhaProduto{"RESCLINPROD", "DSCONTLINPRESC", {"CDCLIENTE", "CDLINPCLIE"}};
const Target kServico{"RESCSERV", "DSCONTSERVRESC", {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"}};

struct ReasonChange {
  Key key;
  Reason from, to;
  std::size_t row = 0;  // its row among the store's rows
};

// A row the store names, once however many changes name it.
struct StoreRow {
  const Key* key = nullptr;
  bool exists = false;
  Reason found;  // as read
  Reason now;    // as the changes so far leave it
};

// The rows of a store, in the order the changes first name them.
struct StoreRows {
  std::vector<StoreRow> rows;
  std::unordered_map<std::string, std::size_t> index;  // the key's values joined by NUL, which none holds

  static std::string id(const Key& key) {
    std::string s;
    for (const std::string& part : key) {
      s += part;
      s += '\0';
    }
    return s;
  }
  // Numbers each change's row.
  explicit StoreRows(std::vector<ReasonChange>& changes) {
    for (ReasonChange& ch : changes) {
      const auto [at, added] = index.try_emplace(id(ch.key), rows.size());
      if (added) {
        rows.emplace_back();
        rows.back().key = &ch.key;
      }
      ch.row = at->second;
    }
  }
  StoreRow* find(const Key& key) {
    const auto at = index.find(id(key));
    return at == index.end() ? nullptr : &rows[at->second];
  }
};

std::size_t utf8Length(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

std::string keyText(const Target& t, const Key& key) {
  std::string s;
  for (std::size_t i = 0; i < t.keys.size(); ++i) {
    if (i) s += ", ";
    s += t.keys[i];
    s += '=';
    s += key[i];
  }
  return s;
}

[[noreturn]] void invalid(const std::string& what) {
  throw Error(code::InvalidParams, "Conjunto de alterações inválido: " + what + ".");
}

// A reason as a change carries it: text or null. The new one must fit the
// column; the old one is only compared.
Reason reasonValue(const wire::Value& value, std::size_t position, bool isNew) {
  if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
  const auto* text = std::get_if<std::string>(&value);
  if (!text)
    invalid("na alteração " + std::to_string(position) + ", o motivo " + (isNew ? "novo" : "antigo") +
            " deve ser um texto ou nulo");
  const std::size_t length = utf8Length(*text);
  if (isNew && length > kMaxReason)
    throw Error(code::ReasonTooLong, "O motivo da rescisão tem " + std::to_string(length) +
                                         " caracteres; o máximo é " + std::to_string(kMaxReason) + ".");
  return *text;
}

const wire::ChangeEntry* entry(const std::vector<wire::ChangeEntry>& entries, std::string_view name) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const wire::ChangeEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

// The changes that set a reason, in change-set order. A change may carry other
// columns only unchanged; one that carries no reason stores nothing.
std::vector<ReasonChange> reasonChanges(const Target& t, const wire::ChangeSet& set) {
  std::vector<ReasonChange> out;
  std::size_t position = 0;
  for (const wire::Change& ch : set.changes) {
    ++position;
    const std::string number = std::to_string(position);
    if (ch.key.size() != t.keys.size()) invalid("na alteração " + number + ", a chave da linha não está completa");
    ReasonChange rc;
    for (const char* name : t.keys) {
      const wire::ChangeEntry* k = entry(ch.key, name);
      if (!k || !std::holds_alternative<std::string>(k->value))
        invalid("na alteração " + number + ", falta a chave " + name + " em texto");
      rc.key.push_back(std::get<std::string>(k->value));
    }
    bool hasReason = false;
    for (const wire::ChangeEntry& e : ch.newValues) {
      // The decoder has checked that old and new name the same fields.
      const wire::ChangeEntry* old = entry(ch.oldValues, e.name);
      if (e.name == t.reason) {
        rc.to = reasonValue(e.value, position, true);
        rc.from = reasonValue(old->value, position, false);
        hasReason = true;
      } else if (!(old->value == e.value)) {
        throw Error(code::ReadOnlyColumn, "Somente o motivo da rescisão pode ser alterado; a alteração " + number +
                                              " altera a coluna " + e.name + ".");
      }
    }
    if (hasReason) out.push_back(std::move(rc));
  }
  return out;
}

Reason reasonOf(const Row& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return std::string(row.text(column));
}

SqlValue bound(const Reason& r) { return r ? SqlValue(*r) : SqlValue(std::monostate{}); }

std::string keyCondition(const Target& t) {
  std::string s;
  for (std::size_t k = 0; k < t.keys.size(); ++k) s += std::string(k ? " AND " : "") + t.keys[k] + " = ?";
  return s;
}

SqlParams keyParams(const Key& key) { return SqlParams(key.begin(), key.end()); }

// ---- SQLite: the write lock is taken at begin, so what is read is what no
// one else can change until commit. Each row is read and written with a
// prepared statement of its own: in-process, that costs less than unpacking a
// JSON array. Reading stops at the first row that does not exist: the changes
// before it name only rows read, so the verdict is the same, and a set of
// thousands of unknown rows is refused at once.

void readByRow(Connection& c, const Target& t, StoreRows& rows) {
  const std::string sql = std::string("SELECT ") + t.reason + " FROM " + t.table + " WHERE " + keyCondition(t);
  for (StoreRow& r : rows.rows) {
    c.query(sql, keyParams(*r.key), [&](const Row& row) {
      r.exists = true;
      r.found = reasonOf(row, 0);
    });
    if (!r.exists) return;
  }
}

void writeByRow(Connection& c, const Target& t, const std::vector<const StoreRow*>& writes) {
  const std::string sql = std::string("UPDATE ") + t.table + " SET " + t.reason + " = ? WHERE " + keyCondition(t);
  for (const StoreRow* r : writes) {
    SqlParams p{bound(r->now)};
    p.insert(p.end(), r->key->begin(), r->key->end());
    if (c.execute(sql, p) != 1)
      throw Error(code::InternalError,
                  "Erro interno do servidor: a gravação não encontrou a linha " + keyText(t, *r->key) + ".");
  }
}

// ---- PostgreSQL: the rows travel as one JSON array bound as one parameter,
// so a store of thousands of reasons costs two round trips and two plans (one
// to lock and read, one to write) instead of some per row. The decoder has
// refused every text holding a NUL, which a JSON text could not carry into a
// PostgreSQL text.

// [[key..., reason], ...] for the rows given (the reason only when asked).
std::string jsonRows(const std::vector<const StoreRow*>& rows, bool withReason) {
  std::string out = "[";
  for (const StoreRow* r : rows) {
    if (out.size() > 1) out += ',';
    out += '[';
    for (std::size_t k = 0; k < r->key->size(); ++k) {
      if (k) out += ',';
      wire::json::appendEscaped(out, (*r->key)[k]);
    }
    if (withReason) {
      out += ',';
      if (r->now)
        wire::json::appendEscaped(out, *r->now);
      else
        out += "null";
    }
    out += ']';
  }
  return out + "]";
}

std::string jsonJoin(const Target& t) {
  std::string on;
  for (std::size_t k = 0; k < t.keys.size(); ++k)
    on += std::string(k ? " AND " : "") + t.table + "." + t.keys[k] + " = J.v->>" + std::to_string(k);
  return on;
}

void readAtOnce(Connection& c, const Target& t, StoreRows& rows) {
  // Rows are locked in key order: two stores naming the same rows in other
  // orders then queue one behind the other instead of deadlocking. A row a
  // concurrent store changed is read as that store committed it.
  std::string columns, order;
  for (std::size_t k = 0; k < t.keys.size(); ++k) {
    columns += std::string(t.table) + "." + t.keys[k] + ", ";
    order += std::string(k ? ", " : "") + t.table + "." + t.keys[k];
  }
  const std::string sql = "SELECT " + columns + t.table + "." + t.reason + " FROM " + t.table +
                          " JOIN json_array_elements(?::json) J(v) ON " + jsonJoin(t) + " ORDER BY " + order +
                          " FOR UPDATE OF " + t.table;
  std::vector<const StoreRow*> all;
  for (const StoreRow& r : rows.rows) all.push_back(&r);
  const int reasonColumn = static_cast<int>(t.keys.size());
  c.query(sql, {jsonRows(all, false)}, [&](const Row& row) {
    Key key;
    for (int k = 0; k < reasonColumn; ++k) key.emplace_back(row.text(k));
    if (StoreRow* r = rows.find(key)) {
      r->exists = true;
      r->found = reasonOf(row, reasonColumn);
    }
  });
}

void writeAtOnce(Connection& c, const Target& t, const std::vector<const StoreRow*>& writes) {
  const std::string sql = std::string("UPDATE ") + t.table + " SET " + t.reason + " = J.v->>" +
                          std::to_string(t.keys.size()) + " FROM json_array_elements(?::json) J(v) WHERE " +
                          jsonJoin(t);
  if (c.execute(sql, {jsonRows(writes, true)}) != static_cast<std::int64_t>(writes.size()))
    throw Error(code::InternalError, "Erro interno do servidor: a gravação alterou um número inesperado de linhas.");
}

// ---- the row as a person knows it, for the message of a refused store

std::string quotedName(std::string_view name) {
  std::string out = "\"";
  out.append(name);
  out += '"';
  return out;
}

std::string describeRow(Connection& c, ReasonTable table, const Target& t, const Key& key) {
  std::string out;
  if (table == ReasonTable::ProductLines) {
    c.query("SELECT C.NMFANTCLIE, L.NMLINPCLIE FROM LINPRODCLIE L JOIN CLIENTE C ON C.CDCLIENTE = L.CDCLIENTE "
            "WHERE L.CDCLIENTE = ? AND L.CDLINPCLIE = ?",
            keyParams(key), [&](const Row& row) {
              out = "da linha de produto " + quotedName(row.text(1)) + " do cliente " + quotedName(row.text(0));
            });
    return out.empty() ? "da linha de produto " + keyText(t, key) : out;
  }
  std::string service = key[2];
  c.query("SELECT NMTIPOSERV FROM TIPOSERV WHERE CDTIPOSERV = ?", {key[2]},
          [&](const Row& row) { service = row.text(0); });
  return "do serviço " + quotedName(service) + ", item " + key[3] + " da proposta " + key[0] + "/" + key[1] + ",";
}

// The error's data carries the text the row holds now, so that a program
// holding a change made from an older one can show both: {"stored":"..."|null}.
[[noreturn]] void changedByOther(Connection& c, ReasonTable table, const Target& t, const Key& key,
                                 const Reason& stored) {
  std::string data = "{\"stored\":";
  if (stored)
    wire::json::appendEscaped(data, *stored);
  else
    data += "null";
  data += '}';
  throw Error(code::ChangedByOther, "O motivo da rescisão " + describeRow(c, table, t, key) +
                                        " foi alterado por outro usuário depois de carregado; nada foi gravado. "
                                        "Atualize a aba (F5) para ver o valor atual.",
              std::move(data));
}

}  // namespace

std::size_t storeReasons(Connection& c, Dialect dialect, ReasonTable table, std::string_view changeSetJson) {
  const Target& t = table == ReasonTable::ProductLines ? kLinhaProduto : kServico;
  wire::ChangeSet set;
  try {
    set = wire::decodeChangeSet(changeSetJson);
  } catch (const wire::DecodeError& e) {
    throw Error(code::InvalidParams, e.what());
  }
  std::vector<ReasonChange> changes = reasonChanges(t, set);
  StoreRows rows(changes);
  const bool pg = dialect == Dialect::PostgreSQL;
  c.begin();
  try {
    if (!rows.rows.empty()) {
      if (pg)
        readAtOnce(c, t, rows);
      else
        readByRow(c, t, rows);
    }
    for (StoreRow& r : rows.rows) r.now = r.found;
    // The changes in turn, each against the row as the ones before it left it.
    for (const ReasonChange& ch : changes) {
      StoreRow& r = rows.rows[ch.row];
      if (!r.exists) throw Error(code::UnknownRow, "A linha " + keyText(t, ch.key) + " não existe; nada foi gravado.");
      if (r.now == ch.to || ch.from == ch.to) continue;
      if (r.now != ch.from) changedByOther(c, table, t, ch.key, r.now);
      r.now = ch.to;
    }
    std::vector<const StoreRow*> writes;
    for (const StoreRow& r : rows.rows)
      if (r.now != r.found) writes.push_back(&r);
    if (!writes.empty()) {
      if (pg)
        writeAtOnce(c, t, writes);
      else
        writeByRow(c, t, writes);
    }
    c.commit();
    return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(), [&](const ReasonChange& ch) {
      return rows.rows[ch.row].now == ch.to;
    }));
  } catch (...) {
    c.rollback();
    throw;
  }
}

}  // namespace server
