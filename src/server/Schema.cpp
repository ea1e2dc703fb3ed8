#include "server/Schema.h"

#include "server/DdlText.h"
#include "server/ReadTable.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {

// {R} is the floating-point type, {D} the date type of the dialect, {C} the
// byte-order collation (PostgreSQL), {WR} the clustering of a table by its key
// (SQLite).
const char* const ddl = R"(
CREATE TABLE IF NOT EXISTS CLIENTE (
  CDCLIENTE     VARCHAR(21) NOT NULL PRIMARY KEY,
  NRINSJURCLIE  VARCHAR(20),
  NMFANTCLIE    VARCHAR(50) NOT NULL,
  IDTPIJURCLIE  VARCHAR(1),
  NMRAZSOCCLIE  VARCHAR(50)
){WR};
CREATE INDEX IF NOT EXISTS CLIENTE_NRINSJURCLIE ON CLIENTE (NRINSJURCLIE);
CREATE INDEX IF NOT EXISTS CLIENTE_NMFANTCLIE ON CLIENTE (NMFANTCLIE{C}, CDCLIENTE{C});
CREATE TABLE IF NOT EXISTS TIPOSERV (
  CDTIPOSERV  VARCHAR(3) NOT NULL PRIMARY KEY,
  NMTIPOSERV  VARCHAR(80) NOT NULL
){WR};
CREATE TABLE IF NOT EXISTS LINPRODCLIE (
  CDCLIENTE        VARCHAR(21) NOT NULL REFERENCES CLIENTE (CDCLIENTE),
  CDLINPCLIE       VARCHAR(20) NOT NULL,
  IDLINHAPROD      VARCHAR(41) NOT NULL UNIQUE,
  CDLINPCLIEINFOR  VARCHAR(20),
  NMLINPCLIE       VARCHAR(50) NOT NULL,
  IDTIPLINPC       VARCHAR(1),
  IDMPROCLINPC     VARCHAR(1),
  IDLPROCLINPC     VARCHAR(1),
  PRIMARY KEY (CDCLIENTE, CDLINPCLIE)
){WR};
CREATE TABLE IF NOT EXISTS PROPOSTAFAS (
  NRPROPOSFAS      VARCHAR(20) NOT NULL,
  NRVERPROPFAS     VARCHAR(2) NOT NULL,
  CDCLIENTE        VARCHAR(21) NOT NULL REFERENCES CLIENTE (CDCLIENTE),
  DSREFEPROPOSFAS  VARCHAR(100),
  DTPROPOSFAS      {D},
  PRIMARY KEY (NRPROPOSFAS, NRVERPROPFAS)
){WR};
-- A client's proposals with their reference, so that walking a client's
-- services needs no lookup of the proposal itself.
DROP INDEX IF EXISTS PROPOSTAFAS_CDCLIENTE;
CREATE INDEX IF NOT EXISTS PROPOSTAFAS_CLIENTE_REF ON PROPOSTAFAS (CDCLIENTE, DSREFEPROPOSFAS);
CREATE TABLE IF NOT EXISTS CONTLINPROD (
  CDCLIENTE        VARCHAR(21) NOT NULL,
  CDLINPCLIE       VARCHAR(20) NOT NULL,
  NRPROPOSFAS      VARCHAR(20) NOT NULL,
  NRVERPROPFAS     VARCHAR(2) NOT NULL,
  NRUSUALINPC      {R},
  QTMINIMAFATLINP  {R},
  VRLICENCUSOLINP  {R},
  VRMENSALIDALINP  {R},
  PRIMARY KEY (CDCLIENTE, CDLINPCLIE),
  FOREIGN KEY (CDCLIENTE, CDLINPCLIE) REFERENCES LINPRODCLIE (CDCLIENTE, CDLINPCLIE),
  FOREIGN KEY (NRPROPOSFAS, NRVERPROPFAS) REFERENCES PROPOSTAFAS (NRPROPOSFAS, NRVERPROPFAS)
){WR};
CREATE TABLE IF NOT EXISTS CONTSERV (
  NRPROPOSFAS     VARCHAR(20) NOT NULL,
  NRVERPROPFAS    VARCHAR(2) NOT NULL,
  CDTIPOSERV      VARCHAR(3) NOT NULL REFERENCES TIPOSERV (CDTIPOSERV),
  NRSERVCONT      VARCHAR(3) NOT NULL,
  DSLOCALCONT     VARCHAR(250),
  IDTIPOCOBRCONT  VARCHAR(1),
  VRPEACHECONT    {R},
  QTSERVCONT      {R},
  VRHORACLIE      {R},
  VRDEHORACONT    {R},
  VREXCEDCONT     {R},
  PRIMARY KEY (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT),
  FOREIGN KEY (NRPROPOSFAS, NRVERPROPFAS) REFERENCES PROPOSTAFAS (NRPROPOSFAS, NRVERPROPFAS)
){WR};
CREATE TABLE IF NOT EXISTS RESCLINPROD (
  CDCLIENTE       VARCHAR(21) NOT NULL,
  CDLINPCLIE      VARCHAR(20) NOT NULL,
  DTRESCLINP      {D} NOT NULL,
  DSTIPORESC      VARCHAR(50),
  DSCONTLINPRESC  VARCHAR(1000),
  PRIMARY KEY (CDCLIENTE, CDLINPCLIE),
  FOREIGN KEY (CDCLIENTE, CDLINPCLIE) REFERENCES CONTLINPROD (CDCLIENTE, CDLINPCLIE)
){WR};
CREATE INDEX IF NOT EXISTS RESCLINPROD_DTRESCLINP ON RESCLINPROD (DTRESCLINP);
CREATE TABLE IF NOT EXISTS RESCSERV (
  NRPROPOSFAS     VARCHAR(20) NOT NULL,
  NRVERPROPFAS    VARCHAR(2) NOT NULL,
  CDTIPOSERV      VARCHAR(3) NOT NULL,
  NRSERVCONT      VARCHAR(3) NOT NULL,
  DTRESCSERV      {D} NOT NULL,
  DSTIPORESC      VARCHAR(50),
  DSCONTSERVRESC  VARCHAR(1000),
  PRIMARY KEY (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT),
  FOREIGN KEY (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT)
    REFERENCES CONTSERV (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT)
){WR};
CREATE INDEX IF NOT EXISTS RESCSERV_DTRESCSERV ON RESCSERV (DTRESCSERV);
)";

std::string dialectDdl(Dialect dialect) {
  const bool pg = dialect == Dialect::PostgreSQL;
  std::string sql = replaced(ddl, "{R}", pg ? "DOUBLE PRECISION" : "REAL");
  sql = replaced(sql, "{D}", pg ? "DATE" : "TEXT");
  sql = replaced(sql, "{C}", pg ? " COLLATE \"C\"" : "");
  return replaced(sql, "{WR}", pg ? "" : " WITHOUT ROWID");
}

// The CREATE TABLE statement of `table` within the DDL text.
std::string createStatement(const std::string& sql, const std::string& table) {
  const std::string head = "CREATE TABLE IF NOT EXISTS " + table + " (";
  const std::size_t from = sql.find(head);
  const std::size_t to = sql.find(';', from);
  return sql.substr(from, to - from);
}

// Files made before the item tables were clustered by their keys hold them
// as rowid tables, where every lookup by key costs two searches and a
// client's rows lie scattered over the file. They are rebuilt in place, in
// one transaction, with their rows and indexes.
std::vector<std::string> rowidTables(Connection& c) {
  std::vector<std::string> stale;
  c.query("SELECT name, sql FROM sqlite_schema WHERE type = 'table'", {}, [&](const Row& row) {
    const std::string name(row.text(0));
    if (std::find(kClusteredTables.begin(), kClusteredTables.end(), name) == kClusteredTables.end()) return;
    std::string text(row.text(1));
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (text.find("WITHOUT ROWID") == std::string::npos) stale.push_back(name);
  });
  return stale;
}

void clusterSqliteTables(Connection& c, const std::string& sql) {
  if (rowidTables(c).empty()) return;
  // Dropping a parent with foreign keys on would check (and refuse) its
  // children; the rows move unchanged, so nothing is left to check.
  c.script("PRAGMA foreign_keys = OFF");
  try {
    c.begin();
    // Another server starting on the same file may have done it meanwhile.
    for (const std::string& table : rowidTables(c)) {
      const std::string fresh = table + "_CLUSTERED";
      c.script(replaced(createStatement(sql, table), "EXISTS " + table + " (", "EXISTS " + fresh + " ("));
      c.script("INSERT INTO " + fresh + " SELECT * FROM " + table);
      c.script("DROP TABLE " + table);
      c.script("ALTER TABLE " + fresh + " RENAME TO " + table);
    }
    c.script(sql);  // the indexes of the rebuilt tables
    c.commit();
  } catch (...) {
    c.rollback();
    c.script("PRAGMA foreign_keys = ON");
    throw;
  }
  c.script("PRAGMA foreign_keys = ON");
}

}  // namespace

const std::vector<std::string> kClusteredTables{"CLIENTE",     "TIPOSERV",    "LINPRODCLIE", "PROPOSTAFAS",
                                                "CONTLINPROD", "CONTSERV",    "RESCLINPROD", "RESCSERV"};

void ensureSchema(Connection& c, Dialect dialect) {
  const std::string sql = dialectDdl(dialect);
  // Clustering drops and renames base tables, so it runs before the read
  // read table's triggers (which name them) exist on a file that needs it.
  if (dialect == Dialect::SQLite) clusterSqliteTables(c, sql);
  c.script(sql);
  ensureReadTable(c, dialect);
}

}  // namespace server
