#include "server/ReadTable.h"

#include "server/DdlText.h"
#include "server/PtBrSortKey.h"
#include "wire/packet.h"

#include <string>
#include <vector>

namespace server {

namespace {

// {R} floating point, {D} date, {K} the sort-key column, {WR} SQLite's
// clustering, {LPK} / {SPK} each table's primary key.
//
// On SQLite each table is clustered in the read's order (WITHOUT ROWID, the
// order columns as its primary key): the read over a long range is one walk
// of the table, no sort and no lookup per row. Stale sort keys are X'00',
// below every real key, so they lie together at the table's start. On
// PostgreSQL the key is the primary key and an index holds the order.
const char* const kTables = R"(
CREATE TABLE IF NOT EXISTS RESCLINPROD_LEITURA (
  CDCLIENTE        VARCHAR(21) NOT NULL,
  CDLINPCLIE       VARCHAR(20) NOT NULL,{K}
  NMFANTCLIE       VARCHAR(50),
  NRPROPOSFAS      VARCHAR(20) NOT NULL,
  NRVERPROPFAS     VARCHAR(2) NOT NULL,
  DTRESCLINP       {D} NOT NULL,
  DSTIPORESC       VARCHAR(50),
  DSREFEPROPOSFAS  VARCHAR(100),
  IDLINHAPROD      VARCHAR(41),
  NMLINPCLIE       VARCHAR(50),
  NRUSUALINPC      {R},
  IDTIPLINPC       VARCHAR(1),
  IDMPROCLINPC     VARCHAR(1),
  IDLPROCLINPC     VARCHAR(1),
  DSCONTLINPRESC   VARCHAR(1000),
  QTMINIMAFATLINP  {R},
  VRLICENCUSOLINP  {R},
  VRMENSALIDALINP  {R},
  PRIMARY KEY ({LPK})
){WR};
CREATE INDEX IF NOT EXISTS RESCLINPROD_LEITURA_LINHA ON RESCLINPROD_LEITURA (IDLINHAPROD);
CREATE INDEX IF NOT EXISTS RESCLINPROD_LEITURA_PROPOSTA ON RESCLINPROD_LEITURA (NRPROPOSFAS, NRVERPROPFAS);
CREATE TABLE IF NOT EXISTS RESCSERV_LEITURA (
  NRPROPOSFAS      VARCHAR(20) NOT NULL,
  NRVERPROPFAS     VARCHAR(2) NOT NULL,
  CDTIPOSERV       VARCHAR(3) NOT NULL,
  NRSERVCONT       VARCHAR(3) NOT NULL,
  CDCLIENTE        VARCHAR(21) NOT NULL,{K}
  NMFANTCLIE       VARCHAR(50),
  DTRESCSERV       {D} NOT NULL,
  DSTIPORESC       VARCHAR(50),
  DSREFEPROPOSFAS  VARCHAR(100),
  NMTIPOSERV       VARCHAR(80),
  DSLOCALCONT      VARCHAR(250),
  IDTIPOCOBRCONT   VARCHAR(1),
  VRPEACHECONT     {R},
  QTSERVCONT       {R},
  DSCONTSERVRESC   VARCHAR(1000),
  VRHORACLIE       {R},
  VRDEHORACONT     {R},
  VREXCEDCONT      {R},
  PRIMARY KEY ({SPK})
){WR};
CREATE INDEX IF NOT EXISTS RESCSERV_LEITURA_CLIENTE ON RESCSERV_LEITURA (CDCLIENTE);
CREATE INDEX IF NOT EXISTS RESCSERV_LEITURA_TIPO ON RESCSERV_LEITURA (CDTIPOSERV);
)";

const char* const kLinhaKey = "CDCLIENTE, CDLINPCLIE";
const char* const kServicoKey = "NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT";
// The read's order: the name, then the protocol's tie-breaks.
const char* const kLinhaOrder = "CDCLIENTE, NRPROPOSFAS, NRVERPROPFAS, CDLINPCLIE";
const char* const kServicoOrder = "CDCLIENTE, NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT";

// PostgreSQL: the order in an index, by the stored key alone (the indexes on
// the name's ICU collation that came before it go away).
const char* const kPgIndexes = R"(
CREATE INDEX IF NOT EXISTS RESCLINPROD_LEITURA_DATA ON RESCLINPROD_LEITURA (DTRESCLINP);
CREATE INDEX IF NOT EXISTS RESCSERV_LEITURA_DATA ON RESCSERV_LEITURA (DTRESCSERV);
DROP INDEX IF EXISTS RESCLINPROD_LEITURA_ORDEM;
DROP INDEX IF EXISTS RESCSERV_LEITURA_ORDEM;
CREATE INDEX IF NOT EXISTS RESCLINPROD_LEITURA_NMORDEM ON RESCLINPROD_LEITURA (NMORDEM);
CREATE INDEX IF NOT EXISTS RESCSERV_LEITURA_NMORDEM ON RESCSERV_LEITURA (NMORDEM);
)";

// SQLite: each row found by its key (the triggers' lookups), and the clients'
// sort keys, one per client, which the read tables' keys are copied from and the
// pick list of product lines is ordered by. A trigger marks a client's key
// stale (X'00') when the client or its name changes; the server fills it.
const char* const kSqliteTables = R"(
CREATE UNIQUE INDEX IF NOT EXISTS RESCLINPROD_LEITURA_CHAVE ON RESCLINPROD_LEITURA (CDCLIENTE, CDLINPCLIE);
CREATE UNIQUE INDEX IF NOT EXISTS RESCSERV_LEITURA_CHAVE ON RESCSERV_LEITURA
  (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT);
CREATE TABLE IF NOT EXISTS CLIENTE_ORDEM (
  CDCLIENTE  VARCHAR(21) NOT NULL PRIMARY KEY,
  NMORDEM    BLOB NOT NULL DEFAULT X'00'
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS CLIENTE_ORDEM_NMORDEM ON CLIENTE_ORDEM (NMORDEM, CDCLIENTE);
CREATE TRIGGER IF NOT EXISTS CLIENTE_ORDEM_AI AFTER INSERT ON CLIENTE BEGIN
  INSERT OR REPLACE INTO CLIENTE_ORDEM (CDCLIENTE) VALUES (NEW.CDCLIENTE);
END;
CREATE TRIGGER IF NOT EXISTS CLIENTE_ORDEM_AD AFTER DELETE ON CLIENTE BEGIN
  DELETE FROM CLIENTE_ORDEM WHERE CDCLIENTE = OLD.CDCLIENTE;
END;
CREATE TRIGGER IF NOT EXISTS CLIENTE_ORDEM_AU AFTER UPDATE OF CDCLIENTE, NMFANTCLIE ON CLIENTE
WHEN OLD.CDCLIENTE IS NOT NEW.CDCLIENTE OR OLD.NMFANTCLIE IS NOT NEW.NMFANTCLIE BEGIN
  DELETE FROM CLIENTE_ORDEM WHERE CDCLIENTE = OLD.CDCLIENTE;
  INSERT OR REPLACE INTO CLIENTE_ORDEM (CDCLIENTE) VALUES (NEW.CDCLIENTE);
END;
)";

const char* const kClientTriggers[] = {"CLIENTE_ORDEM_AI", "CLIENTE_ORDEM_AD", "CLIENTE_ORDEM_AU"};

// ---------------------------------------------------------------- what a read table row is

struct ReadTableShape {
  const char* table;
  std::vector<const char*> key;      // the read table's key columns
  std::vector<const char*> columns;  // every column the triggers write, key first
  const char* select;                // the same columns over the base tables, aliases R (rescission) and others
  const char* order;                 // the read's order after the name
  const char* date;                  // the rescission's date, which every read ranges over
};

const ReadTableShape kLinhaShape{
    "RESCLINPROD_LEITURA",
    {"CDCLIENTE", "CDLINPCLIE"},
    {"CDCLIENTE", "CDLINPCLIE", "NMFANTCLIE", "NRPROPOSFAS", "NRVERPROPFAS", "DTRESCLINP", "DSTIPORESC",
     "DSREFEPROPOSFAS", "IDLINHAPROD", "NMLINPCLIE", "NRUSUALINPC", "IDTIPLINPC", "IDMPROCLINPC", "IDLPROCLINPC",
     "DSCONTLINPRESC", "QTMINIMAFATLINP", "VRLICENCUSOLINP", "VRMENSALIDALINP"},
    "SELECT R.CDCLIENTE, R.CDLINPCLIE, C.NMFANTCLIE, I.NRPROPOSFAS, I.NRVERPROPFAS, R.DTRESCLINP, R.DSTIPORESC, "
    "P.DSREFEPROPOSFAS, L.IDLINHAPROD, L.NMLINPCLIE, I.NRUSUALINPC, L.IDTIPLINPC, L.IDMPROCLINPC, L.IDLPROCLINPC, "
    "R.DSCONTLINPRESC, I.QTMINIMAFATLINP, I.VRLICENCUSOLINP, I.VRMENSALIDALINP "
    "FROM RESCLINPROD R "
    "JOIN CONTLINPROD I ON I.CDCLIENTE = R.CDCLIENTE AND I.CDLINPCLIE = R.CDLINPCLIE "
    "JOIN LINPRODCLIE L ON L.CDCLIENTE = R.CDCLIENTE AND L.CDLINPCLIE = R.CDLINPCLIE "
    "JOIN CLIENTE C ON C.CDCLIENTE = R.CDCLIENTE "
    "LEFT JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = I.NRPROPOSFAS AND P.NRVERPROPFAS = I.NRVERPROPFAS",
    kLinhaOrder,
    "DTRESCLINP"};

const ReadTableShape kServicoShape{
    "RESCSERV_LEITURA",
    {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"},
    {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT", "CDCLIENTE", "NMFANTCLIE", "DTRESCSERV",
     "DSTIPORESC", "DSREFEPROPOSFAS", "NMTIPOSERV", "DSLOCALCONT", "IDTIPOCOBRCONT", "VRPEACHECONT", "QTSERVCONT",
     "DSCONTSERVRESC", "VRHORACLIE", "VRDEHORACONT", "VREXCEDCONT"},
    "SELECT R.NRPROPOSFAS, R.NRVERPROPFAS, R.CDTIPOSERV, R.NRSERVCONT, P.CDCLIENTE, C.NMFANTCLIE, R.DTRESCSERV, "
    "R.DSTIPORESC, P.DSREFEPROPOSFAS, T.NMTIPOSERV, S.DSLOCALCONT, S.IDTIPOCOBRCONT, S.VRPEACHECONT, S.QTSERVCONT, "
    "R.DSCONTSERVRESC, S.VRHORACLIE, S.VRDEHORACONT, S.VREXCEDCONT "
    "FROM RESCSERV R "
    "JOIN CONTSERV S ON S.NRPROPOSFAS = R.NRPROPOSFAS AND S.NRVERPROPFAS = R.NRVERPROPFAS "
    "AND S.CDTIPOSERV = R.CDTIPOSERV AND S.NRSERVCONT = R.NRSERVCONT "
    "JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = R.NRPROPOSFAS AND P.NRVERPROPFAS = R.NRVERPROPFAS "
    "JOIN CLIENTE C ON C.CDCLIENTE = P.CDCLIENTE "
    "JOIN TIPOSERV T ON T.CDTIPOSERV = R.CDTIPOSERV",
    kServicoOrder,
    "DTRESCSERV"};

// How a change to one base table reaches one read table.
enum class Follow {
  Refresh,      // the read table rows of the changed keys are made again from the base tables
  Copy,         // as Refresh, but an update that keeps the key only copies the listed columns
  ProposalRef,  // product lines: the proposal only lends its reference, through a left join
};

struct BaseTable {
  const ReadTableShape* readTable;
  const char* table;
  // The base table's key columns (named alike in the read table) and where the
  // read table's SELECT finds each, so that a refresh reads only the changed rows.
  std::vector<const char*> key;
  std::vector<const char*> selectKey;
  Follow follow;
  std::vector<const char*> copies;  // Copy: base columns copied as they are (named alike in the read table)
};

const std::vector<BaseTable>& baseTables() {
  static const std::vector<BaseTable> tables{
      {&kLinhaShape, "RESCLINPROD", {"CDCLIENTE", "CDLINPCLIE"}, {"R.CDCLIENTE", "R.CDLINPCLIE"}, Follow::Copy,
       {"DTRESCLINP", "DSTIPORESC", "DSCONTLINPRESC"}},
      {&kLinhaShape, "CONTLINPROD", {"CDCLIENTE", "CDLINPCLIE"}, {"R.CDCLIENTE", "R.CDLINPCLIE"}, Follow::Refresh, {}},
      {&kLinhaShape, "LINPRODCLIE", {"CDCLIENTE", "CDLINPCLIE"}, {"R.CDCLIENTE", "R.CDLINPCLIE"}, Follow::Copy,
       {"IDLINHAPROD", "NMLINPCLIE", "IDTIPLINPC", "IDMPROCLINPC", "IDLPROCLINPC"}},
      {&kLinhaShape, "CLIENTE", {"CDCLIENTE"}, {"R.CDCLIENTE"}, Follow::Copy, {"NMFANTCLIE"}},
      {&kLinhaShape, "PROPOSTAFAS", {"NRPROPOSFAS", "NRVERPROPFAS"}, {}, Follow::ProposalRef, {}},
      {&kServicoShape, "RESCSERV", {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"},
       {"R.NRPROPOSFAS", "R.NRVERPROPFAS", "R.CDTIPOSERV", "R.NRSERVCONT"}, Follow::Copy,
       {"DTRESCSERV", "DSTIPORESC", "DSCONTSERVRESC"}},
      {&kServicoShape, "CONTSERV", {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"},
       {"R.NRPROPOSFAS", "R.NRVERPROPFAS", "R.CDTIPOSERV", "R.NRSERVCONT"}, Follow::Copy,
       {"DSLOCALCONT", "IDTIPOCOBRCONT", "VRPEACHECONT", "QTSERVCONT", "VRHORACLIE", "VRDEHORACONT", "VREXCEDCONT"}},
      {&kServicoShape, "PROPOSTAFAS", {"NRPROPOSFAS", "NRVERPROPFAS"}, {"R.NRPROPOSFAS", "R.NRVERPROPFAS"},
       Follow::Refresh, {}},
      {&kServicoShape, "CLIENTE", {"CDCLIENTE"}, {"P.CDCLIENTE"}, Follow::Copy, {"NMFANTCLIE"}},
      {&kServicoShape, "TIPOSERV", {"CDTIPOSERV"}, {"R.CDTIPOSERV"}, Follow::Copy, {"NMTIPOSERV"}},
  };
  return tables;
}

std::string joined(const std::vector<const char*>& names, const std::string& prefix = "") {
  std::string s;
  for (const char* n : names) s += (s.empty() ? "" : ", ") + prefix + n;
  return s;
}

// "A, B, C" as its names.
std::vector<std::string> listed(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t p = 0, q; p < list.size(); p = q + 2) {
    q = list.find(", ", p);
    if (q == std::string::npos) q = list.size();
    names.push_back(list.substr(p, q - p));
  }
  return names;
}

std::string insertInto(const ReadTableShape& l) {
  return std::string("INSERT INTO ") + l.table + " (" + joined(l.columns) + ") ";
}

// "T" stands for the trigger name's table part ("RESCLINPROD_LEITURA_CLIENTE").
std::string triggerName(const BaseTable& b) { return std::string(b.readTable->table) + "_" + b.table; }

// ---------------------------------------------------------------- SQLite: row triggers

// "A.X = OLD.X AND A.Y = OLD.Y" over the key.
std::string rowMatch(const std::vector<const char*>& columns, const std::vector<const char*>& key, const char* row) {
  std::string s;
  for (std::size_t i = 0; i < key.size(); ++i)
    s += std::string(i ? " AND " : "") + columns[i] + " = " + row + "." + key[i];
  return s;
}

std::string sqliteRefresh(const BaseTable& b, const char* row) {
  const ReadTableShape& l = *b.readTable;
  return std::string("DELETE FROM ") + l.table + " WHERE " + rowMatch(b.key, b.key, row) + ";\n  " + insertInto(l) +
         l.select + " WHERE " + rowMatch(b.selectKey, b.key, row) + ";\n";
}

std::string sqliteProposalRef(const BaseTable& b, const char* row) {
  const ReadTableShape& l = *b.readTable;
  return std::string("UPDATE ") + l.table + " SET DSREFEPROPOSFAS = (SELECT P.DSREFEPROPOSFAS FROM PROPOSTAFAS P " +
         "WHERE P.NRPROPOSFAS = " + l.table + ".NRPROPOSFAS AND P.NRVERPROPFAS = " + l.table + ".NRVERPROPFAS) WHERE " +
         rowMatch(b.key, b.key, row) + ";\n";
}

std::string sqliteTriggers(const BaseTable& b) {
  const std::string name = triggerName(b);
  const std::string on = std::string(" ON ") + b.table + " BEGIN\n  ";
  std::string sameKey;
  for (std::size_t i = 0; i < b.key.size(); ++i)
    sameKey += std::string(i ? " AND " : "") + "OLD." + b.key[i] + " IS NEW." + b.key[i];
  auto body = [&](const char* row) {
    return b.follow == Follow::ProposalRef ? sqliteProposalRef(b, row) : sqliteRefresh(b, row);
  };
  std::string s;
  s += "CREATE TRIGGER IF NOT EXISTS " + name + "_AI AFTER INSERT" + on + body("NEW") + "END;\n";
  s += "CREATE TRIGGER IF NOT EXISTS " + name + "_AD AFTER DELETE" + on + body("OLD") + "END;\n";
  if (b.follow == Follow::Copy) {
    // One trigger per copied column, run only when that column changed: a
    // store of reasons rewrites the reason alone, not the indexed columns
    // beside it.
    for (const char* c : b.copies) {
      std::string set = std::string(c) + " = NEW." + c;
      // A new name makes its rows' sort key stale.
      if (std::string(c) == "NMFANTCLIE") set += ", NMORDEM = X'00'";
      s += "CREATE TRIGGER IF NOT EXISTS " + name + "_AU_" + c + " AFTER UPDATE OF " + c + " ON " + b.table +
           " WHEN " + sameKey + " AND OLD." + c + " IS NOT NEW." + c + " BEGIN\n  UPDATE " + b.readTable->table +
           " SET " + set + " WHERE " + rowMatch(b.key, b.key, "NEW") + ";\nEND;\n";
    }
    s += "CREATE TRIGGER IF NOT EXISTS " + name + "_AUK AFTER UPDATE ON " + b.table + " WHEN NOT (" + sameKey +
         ") BEGIN\n  " + body("OLD") + "  " + body("NEW") + "END;\n";
  } else {
    s += "CREATE TRIGGER IF NOT EXISTS " + name + "_AU AFTER UPDATE" + on + body("OLD") + "  " + body("NEW") + "END;\n";
  }
  return s;
}

// ---------------------------------------------------------------- PostgreSQL: statement triggers
//
// One trigger per statement, over the transition tables O (old rows) and N
// (new rows): a store of thousands of reasons, or a bulk load, follows in a
// few set-wise statements instead of one call per row.

// "(A.X, A.Y) IN (SELECT X, Y FROM <rows>)"
std::string setMatch(const std::vector<const char*>& columns, const std::vector<const char*>& key,
                     const std::string& rows) {
  std::string match(1, '(');
  match += joined(columns);
  match += ") IN (SELECT " + joined(key) + " FROM " + rows + ")";
  return match;
}

std::string pgRefresh(const BaseTable& b, const std::string& rows) {
  const ReadTableShape& l = *b.readTable;
  return std::string("DELETE FROM ") + l.table + " WHERE " + setMatch(b.key, b.key, rows) + ";\n    " +
         insertInto(l) + l.select + " WHERE " + setMatch(b.selectKey, b.key, rows) + ";\n";
}

std::string pgFunction(const BaseTable& b) {
  const ReadTableShape& l = *b.readTable;
  const std::string keys = joined(b.key);
  const std::string both = "(SELECT " + keys + " FROM O UNION SELECT " + keys + " FROM N) K";
  std::string onInsert, onDelete, onUpdate;
  if (b.follow == Follow::ProposalRef) {
    auto ref = [&](const std::string& rows) {
      return std::string("UPDATE ") + l.table + " X SET DSREFEPROPOSFAS = (SELECT P.DSREFEPROPOSFAS FROM PROPOSTAFAS P " +
             "WHERE P.NRPROPOSFAS = X.NRPROPOSFAS AND P.NRVERPROPFAS = X.NRVERPROPFAS) WHERE " +
             setMatch({"X.NRPROPOSFAS", "X.NRVERPROPFAS"}, b.key, rows) + ";\n";
    };
    onInsert = ref("N");
    onDelete = ref("O");
    onUpdate = ref(both);
  } else {
    onInsert = pgRefresh(b, "N");
    onDelete = pgRefresh(b, "O");
    if (b.follow == Follow::Copy) {
      // Rows whose key stayed take the copied columns; keys that went away
      // or appeared are refreshed.
      std::string set, match;
      for (const char* c : b.copies) set += (set.empty() ? "" : ", ") + std::string(c) + " = N." + c;
      // A new name makes its rows' sort key stale.
      for (const char* c : b.copies)
        if (std::string(c) == "NMFANTCLIE") set += ", NMORDEM = ''";
      for (std::size_t i = 0; i < b.key.size(); ++i)
        match += std::string(i ? " AND " : "") + "X." + b.key[i] + " = N." + b.key[i];
      const std::string moved = "(SELECT " + keys + " FROM O EXCEPT SELECT " + keys + " FROM N " + "UNION ALL (SELECT " +
                                keys + " FROM N EXCEPT SELECT " + keys + " FROM O)) K";
      // Only rows whose copied columns changed are written, and the refresh
      // (a join the planner cannot know to be empty) runs only when a key moved.
      onUpdate = std::string("UPDATE ") + l.table + " X SET " + set + " FROM N WHERE " + match + " AND (" +
                 joined(b.copies, "X.") + ") IS DISTINCT FROM (" + joined(b.copies, "N.") + ");\n    IF EXISTS (SELECT 1 FROM " +
                 moved + ") THEN\n    " + pgRefresh(b, moved) + "    END IF;\n";
    } else {
      onUpdate = pgRefresh(b, both);
    }
  }
  // With the rights of the read table's owner, in the schema it was made in: a
  // writer allowed to change a base table (the server's role may change only
  // the reasons) keeps the read table current without rights on it.
  return "CREATE OR REPLACE FUNCTION " + triggerName(b) +
         "_F() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $f$\nBEGIN\n" +
         "  IF TG_OP = 'INSERT' THEN\n    " + onInsert + "  ELSIF TG_OP = 'DELETE' THEN\n    " + onDelete +
         "  ELSE\n    " + onUpdate + "  END IF;\n  RETURN NULL;\nEND\n$f$;\n";
}

std::string pgTriggers(const BaseTable& b) {
  const std::string name = triggerName(b);
  std::string s = pgFunction(b);
  const struct {
    const char* suffix;
    const char* event;
    const char* referencing;
  } events[] = {{"_AI", "INSERT", "NEW TABLE AS N"},
                {"_AD", "DELETE", "OLD TABLE AS O"},
                {"_AU", "UPDATE", "OLD TABLE AS O NEW TABLE AS N"}};
  for (const auto& e : events)
    s += "CREATE OR REPLACE TRIGGER " + name + e.suffix + " AFTER " + e.event + " ON " + b.table + " REFERENCING " +
         e.referencing + " FOR EACH STATEMENT EXECUTE FUNCTION " + name + "_F();\n";
  return s;
}

// ---------------------------------------------------------------- building

// SQLite: the date index holds every column of the read table, the date first,
// then the read's order: a read over a few days is one range of the index,
// with no lookup of each row in the table (on a table clustered by a long
// key, those lookups cost more than the rest of the read). Its rows are then
// sorted, a few thousand at most, since longer ranges walk the table.
std::vector<std::string> sqliteDateIndexColumns(const ReadTableShape& l) {
  std::vector<std::string> columns{l.date, "NMORDEM"};
  auto add = [&](const std::string& c) {
    for (const std::string& have : columns)
      if (have == c) return;
    columns.push_back(c);
  };
  for (const std::string& c : listed(l.order)) add(c);
  for (const char* c : l.columns) add(c);
  return columns;
}

// An index made when the date index held the date alone is made again.
std::string sqliteDateIndex(Connection& c, const ReadTableShape& l) {
  const std::vector<std::string> columns = sqliteDateIndexColumns(l);
  const std::string name = std::string(l.table) + "_DATA";
  std::size_t have = 0;
  c.query("SELECT count(*) FROM pragma_index_info(?)", {name}, [&](const Row& r) {
    have = static_cast<std::size_t>(r.number(0));
  });
  std::string sql;
  if (have != 0 && have != columns.size()) sql += "DROP INDEX " + name + ";\n";
  sql += "CREATE INDEX IF NOT EXISTS " + name + " ON " + l.table + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
  return sql + ");\n";
}

bool tableExists(Connection& c, Dialect dialect, const char* table) {
  bool found = false;
  if (dialect == Dialect::SQLite)
    c.query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", {std::string(table)},
            [&](const Row&) { found = true; });
  else
    c.query("SELECT to_regclass(?) IS NOT NULL", {std::string(table)},
            [&](const Row& r) { found = r.text(0) == "t"; });
  return found;
}

// PostgreSQL: the sort key as text in byte order (stale: the empty text).
const char* const kPgKeyColumn = "\n  NMORDEM          TEXT COLLATE \"C\" NOT NULL DEFAULT '',";

bool pgHasKeyColumn(Connection& c, const char* table) {
  bool found = false;
  c.query("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = lower(?) "
          "AND column_name = 'nmordem'",
          {std::string(table)}, [&](const Row&) { found = true; });
  return found;
}

std::string tablesDdl(Dialect dialect) {
  const bool pg = dialect == Dialect::PostgreSQL;
  std::string sql = replaced(kTables, "{R}", pg ? "DOUBLE PRECISION" : "REAL");
  sql = replaced(sql, "{D}", pg ? "DATE" : "TEXT");
  sql = replaced(sql, "{K}", pg ? kPgKeyColumn : "\n  NMORDEM          BLOB NOT NULL DEFAULT X'00',");
  sql = replaced(sql, "{WR}", pg ? "" : " WITHOUT ROWID");
  sql = replaced(sql, "{LPK}", pg ? kLinhaKey : std::string("NMORDEM, ") + kLinhaOrder);
  return replaced(sql, "{SPK}", pg ? kServicoKey : std::string("NMORDEM, ") + kServicoOrder);
}

// PostgreSQL: a row's key from its name's key (`nameKey`, the client's order as
// pgKeyText gives it) and the row's tie-breaks, each after the separator
// U+0001 U+0001, below every character of the parts: the name's key has none
// under U+0002, and a U+0001 in a code goes in as U+0001 U+0002. So comparing
// keys compares the name's key, then each tie-break, as SQLite's order does.
// NULL while the name has no key.
std::string pgRowKey(const ReadTableShape& l, const std::string& nameKey, const std::string& alias) {
  std::string key = nameKey;
  for (const std::string& c : listed(l.order))
    key += " || E'\\x01\\x01' || replace(" + alias + "." + c + ", E'\\x01', E'\\x01\\x02')";
  return key;
}

// PostgreSQL: fills the stale keys from {"name": "its key", ...}, with the
// rights of the read table's owner: a role that may only read and store fills
// them too, and a key it gives lands only on a stale row of that very name.
std::string pgFillFunction() {
  std::string body;
  for (const ReadTableShape* l : {&kLinhaShape, &kServicoShape})
    body += std::string("  UPDATE ") + l->table + " X SET NMORDEM = " + pgRowKey(*l, "K.value", "X") +
            " FROM json_each_text(chaves) K\n  WHERE X.NMORDEM = '' AND COALESCE(X.NMFANTCLIE, '') = K.key AND "
            "K.value <> '';\n";
  return "CREATE OR REPLACE FUNCTION MRV_LEITURA_ORDEM(chaves json) RETURNS void LANGUAGE sql SECURITY DEFINER\n"
         "SET search_path FROM CURRENT AS $f$\n" +
         body + "$f$;\n";
}

void createReadTable(Connection& c, Dialect dialect) {
  const bool pg = dialect == Dialect::PostgreSQL;
  c.script(tablesDdl(dialect));
  c.script(pg ? kPgIndexes + pgFillFunction() : std::string(kSqliteTables));
  if (!pg) c.script(sqliteDateIndex(c, kLinhaShape) + sqliteDateIndex(c, kServicoShape));
  std::string triggers;
  for (const BaseTable& b : baseTables()) triggers += pg ? pgTriggers(b) : sqliteTriggers(b);
  c.script(triggers);
}

const char* const kStale = "X'00'";

const char* stale(Dialect dialect) { return dialect == Dialect::PostgreSQL ? "''" : kStale; }

// SQLite: the value a client's rows are ordered by: its name's ICU key, then
// the name's bytes after a zero byte (which no ICU key holds), so that names
// ICU finds equal still come in one order, as PostgreSQL breaks such ties.
std::string clientOrder(std::string_view name) {
  std::string key = ptBrSortKey(name);
  key += '\0';
  key.append(name);
  return key;
}

// PostgreSQL: a key as text that compares as its bytes do, byte by byte in
// "C" order. Byte b becomes the character U+0002 + b, in UTF-8: one byte below
// U+0080, two from there, and UTF-8 keeps the characters' order; no key holds
// the zero character that no text may, nor U+0001 (pgRowKey's separator), and
// none is empty (the stale mark).
std::string pgKeyText(std::string_view key) {
  std::string text;
  text.reserve(key.size() + key.size() / 2);
  for (const char ch : key) {
    const unsigned code = static_cast<unsigned char>(ch) + 2u;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else {
      text += static_cast<char>(0xc0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3f));
    }
  }
  return text;
}

// PostgreSQL: {"name": "its key as text", ...} for the names a query gives.
std::string pgKeysJson(Connection& c, const std::string& namesQuery) {
  std::string json = "{";
  c.query(namesQuery, {}, [&](const Row& r) {
    if (json.size() > 1) json += ',';
    const std::string_view name = r.isNull(0) ? std::string_view() : r.text(0);
    wire::json::appendEscaped(json, name);
    json += ':';
    wire::json::appendEscaped(json, pgKeyText(clientOrder(name)));
  });
  return json + "}";
}

// SQLite: fills the stale client keys, inside the caller's transaction.
void fillClientKeys(Connection& c) {
  std::vector<std::pair<std::string, std::string>> stale;  // code, name
  c.query(std::string("SELECT O.CDCLIENTE, C.NMFANTCLIE FROM CLIENTE_ORDEM O JOIN CLIENTE C ON C.CDCLIENTE = O.CDCLIENTE "
                      "WHERE O.NMORDEM = ") + kStale,
          {}, [&](const Row& r) { stale.emplace_back(r.text(0), r.isNull(1) ? "" : r.text(1)); });
  for (const auto& [code, name] : stale)
    c.execute("UPDATE CLIENTE_ORDEM SET NMORDEM = CAST(? AS BLOB) WHERE CDCLIENTE = ?", {clientOrder(name), code});
}

// SQLite: the stale read table rows take their client's key (the row moves to
// its place in the table's order).
void fillReadTableKeys(Connection& c, const ReadTableShape& l) {
  c.execute(std::string("UPDATE ") + l.table + " SET NMORDEM = COALESCE((SELECT O.NMORDEM FROM CLIENTE_ORDEM O " +
                "WHERE O.CDCLIENTE = " + l.table + ".CDCLIENTE), " + kStale + ") WHERE NMORDEM = " + kStale,
            {});
}

bool anyStale(Connection& c, Dialect dialect, const char* table) {
  bool found = false;
  c.query(std::string("SELECT 1 FROM ") + table + " WHERE NMORDEM = " + stale(dialect) + " LIMIT 1", {},
          [&](const Row&) { found = true; });
  return found;
}

// SQLite: every client's key, made again.
void rebuildClientKeys(Connection& c) {
  c.script("DELETE FROM CLIENTE_ORDEM; INSERT INTO CLIENTE_ORDEM (CDCLIENTE) SELECT CDCLIENTE FROM CLIENTE;");
  fillClientKeys(c);
}

// The read table made again from the base tables; on SQLite with the clients'
// keys (fresh by then) and in the table's order, so that the rows go in at
// the end of the table.
void rebuild(Connection& c, Dialect dialect, const ReadTableShape& l) {
  c.execute(std::string("DELETE FROM ") + l.table, {});
  if (dialect == Dialect::PostgreSQL) {
    // In the order of the dates, so that the rows of a few days lie in a few
    // pages of the table, which a read over them visits through the date
    // index (the rows written later go to the table's end, mostly recent).
    // The keys go in with the rows: filled afterwards, each row would move.
    const std::string keys =
        pgKeysJson(c, "SELECT DISTINCT COALESCE(NMFANTCLIE, '') FROM CLIENTE");
    c.execute(std::string("INSERT INTO ") + l.table + " (" + joined(l.columns) + ", NMORDEM) SELECT S.*, " +
                  "COALESCE(" + pgRowKey(l, "K.value", "S") + ", '') FROM (" + l.select + ") S LEFT JOIN json_each_text(?::json) K ON K.key = " +
                  "COALESCE(S.NMFANTCLIE, '') ORDER BY S." + l.date,
              {keys});
    return;
  }
  std::string order = "COALESCE(O.NMORDEM, X'00')";
  for (const std::string& c : listed(l.order)) order += ", S." + c;
  c.execute(std::string("INSERT INTO ") + l.table + " (" + joined(l.columns) + ", NMORDEM) SELECT S.*, " +
                "COALESCE(O.NMORDEM, X'00') FROM (" + l.select + ") S LEFT JOIN CLIENTE_ORDEM O ON O.CDCLIENTE = " +
                "S.CDCLIENTE ORDER BY " + order,
            {});
}

}  // namespace

const char* readTableName(ReadKind kind) {
  switch (kind) {
    case ReadKind::LinhaProduto: return kLinhaShape.table;
    case ReadKind::Servico: return kServicoShape.table;
    case ReadKind::Cliente: break;
  }
  return "CLIENTE_ORDEM";
}

void suspendReadTable(Connection& c, Dialect dialect) {
  std::string sql;
  for (const BaseTable& b : baseTables()) {
    if (dialect == Dialect::PostgreSQL) {
      sql += std::string("ALTER TABLE ") + b.table + " DISABLE TRIGGER USER;\n";
      continue;
    }
    std::vector<std::string> suffixes{"_AI", "_AD", "_AU", "_AUK"};
    for (const char* c : b.copies) suffixes.push_back(std::string("_AU_") + c);
    for (const std::string& suffix : suffixes) sql += "DROP TRIGGER IF EXISTS " + triggerName(b) + suffix + ";\n";
  }
  if (dialect == Dialect::SQLite)
    for (const char* t : kClientTriggers) sql += std::string("DROP TRIGGER IF EXISTS ") + t + ";\n";
  c.script(sql);
}

void resumeReadTable(Connection& c, Dialect dialect) {
  if (dialect == Dialect::PostgreSQL) {
    std::string sql;
    for (const BaseTable& b : baseTables()) sql += std::string("ALTER TABLE ") + b.table + " ENABLE TRIGGER USER;\n";
    c.script(sql);
  } else {
    createReadTable(c, dialect);
    rebuildClientKeys(c);
  }
  rebuild(c, dialect, kLinhaShape);
  rebuild(c, dialect, kServicoShape);
}

void ensureReadTable(Connection& c, Dialect dialect) {
  const bool pg = dialect == Dialect::PostgreSQL;
  c.begin();
  try {
    // Servers starting together over one schema take turns; those of other
    // schemas of the database (each test's own) do not wait for them.
    if (pg) c.query("SELECT pg_advisory_xact_lock(52800, hashtext(current_schema()))", {}, [](const Row&) {});
    // Building a read table again takes what its size asks, not a call's
    // limit, and the server works between its statements.
    if (pg) c.script("SET LOCAL statement_timeout = 0; SET LOCAL idle_in_transaction_session_timeout = 0");
    std::vector<const ReadTableShape*> fresh;
    for (const ReadTableShape* l : {&kLinhaShape, &kServicoShape})
      if (!tableExists(c, dialect, l->table)) {
        fresh.push_back(l);
      } else if (pg && !pgHasKeyColumn(c, l->table)) {
        // A table made before it had a sort key: the key, then the rows
        // again with their keys, in the order of the dates.
        c.script(std::string("ALTER TABLE ") + l->table + " ADD COLUMN" + replaced(kPgKeyColumn, ",", ";"));
        fresh.push_back(l);
      }
    const bool freshClients = !pg && !tableExists(c, dialect, "CLIENTE_ORDEM");
    createReadTable(c, dialect);
    // A database made before the read table existed: built from its base tables.
    if (freshClients) rebuildClientKeys(c);
    for (const ReadTableShape* l : fresh) rebuild(c, dialect, *l);
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
  refreshSortKeys(c, dialect);
}

void refreshSortKeys(Connection& c, Dialect dialect) {
  if (dialect == Dialect::PostgreSQL) {
    if (!anyStale(c, dialect, kLinhaShape.table) && !anyStale(c, dialect, kServicoShape.table)) return;
    c.begin();
    try {
      // Servers filling together take turns (two updates of the same rows in
      // different orders could each wait for the other).
      c.query("SELECT pg_advisory_xact_lock(52801, hashtext(current_schema()))", {}, [](const Row&) {});
      // The keys are made here, between the statements: as long as the
      // names ask, not a stalled instance.
      c.script("SET LOCAL idle_in_transaction_session_timeout = 0");
      const std::string keys = pgKeysJson(
          c, std::string("SELECT COALESCE(NMFANTCLIE, '') FROM ") + kLinhaShape.table + " WHERE NMORDEM = '' UNION " +
                 "SELECT COALESCE(NMFANTCLIE, '') FROM " + kServicoShape.table + " WHERE NMORDEM = ''");
      c.query("SELECT MRV_LEITURA_ORDEM(?::json)", {keys}, [](const Row&) {});
      c.commit();
    } catch (...) {
      c.rollback();
      throw;
    }
    return;
  }
  if (!anyStale(c, dialect, "CLIENTE_ORDEM") && !anyStale(c, dialect, kLinhaShape.table) &&
      !anyStale(c, dialect, kServicoShape.table))
    return;
  c.begin();
  try {
    fillClientKeys(c);
    fillReadTableKeys(c, kLinhaShape);
    fillReadTableKeys(c, kServicoShape);
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
}

FreshSortKeys::FreshSortKeys(Connection& c, Dialect dialect, ReadKind kind) {
  if (dialect != Dialect::SQLite) return;
  for (int attempt = 0;; ++attempt) {
    c.script("BEGIN");
    bool found = false;
    try {
      found = anyStale(c, dialect, readTableName(kind));
    } catch (...) {
      c.rollback();
      throw;
    }
    if (!found || attempt == 3) break;  // writers faster than the refreshes: read what there is
    c.rollback();
    refreshSortKeys(c, dialect);
  }
  open_ = &c;
}

FreshSortKeys::~FreshSortKeys() {
  if (open_) open_->rollback();  // a read transaction: nothing to keep
}

}  // namespace server
