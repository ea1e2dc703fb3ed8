// A SQLite file made before the tables were clustered by their keys (rowid
// tables, as the first releases of `mrv-server demo` wrote them) is rebuilt
// on open: the same rows, the same answers, every table clustered.
#include "server_fixture.h"

#include "server/Schema.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testing_server;

namespace {

// The tables and indexes as the first releases created them on SQLite.
const char* const kRowidSchema = R"(
CREATE TABLE IF NOT EXISTS CLIENTE (
  CDCLIENTE     VARCHAR(21) NOT NULL PRIMARY KEY,
  NRINSJURCLIE  VARCHAR(20),
  NMFANTCLIE    VARCHAR(50) NOT NULL,
  IDTPIJURCLIE  VARCHAR(1),
  NMRAZSOCCLIE  VARCHAR(50)
);
CREATE INDEX IF NOT EXISTS CLIENTE_NRINSJURCLIE ON CLIENTE (NRINSJURCLIE);
CREATE TABLE IF NOT EXISTS TIPOSERV (
  CDTIPOSERV  VARCHAR(3) NOT NULL PRIMARY KEY,
  NMTIPOSERV  VARCHAR(80) NOT NULL
);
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
);
CREATE TABLE IF NOT EXISTS PROPOSTAFAS (
  NRPROPOSFAS      VARCHAR(20) NOT NULL,
  NRVERPROPFAS     VARCHAR(2) NOT NULL,
  CDCLIENTE        VARCHAR(21) NOT NULL REFERENCES CLIENTE (CDCLIENTE),
  DSREFEPROPOSFAS  VARCHAR(100),
  DTPROPOSFAS      TEXT,
  PRIMARY KEY (NRPROPOSFAS, NRVERPROPFAS)
);
CREATE INDEX IF NOT EXISTS PROPOSTAFAS_CDCLIENTE ON PROPOSTAFAS (CDCLIENTE);
CREATE TABLE IF NOT EXISTS CONTLINPROD (
  CDCLIENTE        VARCHAR(21) NOT NULL,
  CDLINPCLIE       VARCHAR(20) NOT NULL,
  NRPROPOSFAS      VARCHAR(20) NOT NULL,
  NRVERPROPFAS     VARCHAR(2) NOT NULL,
  NRUSUALINPC      REAL,
  QTMINIMAFATLINP  REAL,
  VRLICENCUSOLINP  REAL,
  VRMENSALIDALINP  REAL,
  PRIMARY KEY (CDCLIENTE, CDLINPCLIE),
  FOREIGN KEY (CDCLIENTE, CDLINPCLIE) REFERENCES LINPRODCLIE (CDCLIENTE, CDLINPCLIE),
  FOREIGN KEY (NRPROPOSFAS, NRVERPROPFAS) REFERENCES PROPOSTAFAS (NRPROPOSFAS, NRVERPROPFAS)
);
CREATE TABLE IF NOT EXISTS CONTSERV (
  NRPROPOSFAS     VARCHAR(20) NOT NULL,
  NRVERPROPFAS    VARCHAR(2) NOT NULL,
  CDTIPOSERV      VARCHAR(3) NOT NULL REFERENCES TIPOSERV (CDTIPOSERV),
  NRSERVCONT      VARCHAR(3) NOT NULL,
  DSLOCALCONT     VARCHAR(250),
  IDTIPOCOBRCONT  VARCHAR(1),
  VRPEACHECONT    REAL,
  QTSERVCONT      REAL,
  VRHORACLIE      REAL,
  VRDEHORACONT    REAL,
  VREXCEDCONT     REAL,
  PRIMARY KEY (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT),
  FOREIGN KEY (NRPROPOSFAS, NRVERPROPFAS) REFERENCES PROPOSTAFAS (NRPROPOSFAS, NRVERPROPFAS)
);
CREATE TABLE IF NOT EXISTS RESCLINPROD (
  CDCLIENTE       VARCHAR(21) NOT NULL,
  CDLINPCLIE      VARCHAR(20) NOT NULL,
  DTRESCLINP      TEXT NOT NULL,
  DSTIPORESC      VARCHAR(50),
  DSCONTLINPRESC  VARCHAR(1000),
  PRIMARY KEY (CDCLIENTE, CDLINPCLIE),
  FOREIGN KEY (CDCLIENTE, CDLINPCLIE) REFERENCES CONTLINPROD (CDCLIENTE, CDLINPCLIE)
);
CREATE INDEX IF NOT EXISTS RESCLINPROD_DTRESCLINP ON RESCLINPROD (DTRESCLINP);
CREATE TABLE IF NOT EXISTS RESCSERV (
  NRPROPOSFAS     VARCHAR(20) NOT NULL,
  NRVERPROPFAS    VARCHAR(2) NOT NULL,
  CDTIPOSERV      VARCHAR(3) NOT NULL,
  NRSERVCONT      VARCHAR(3) NOT NULL,
  DTRESCSERV      TEXT NOT NULL,
  DSTIPORESC      VARCHAR(50),
  DSCONTSERVRESC  VARCHAR(1000),
  PRIMARY KEY (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT),
  FOREIGN KEY (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT)
    REFERENCES CONTSERV (NRPROPOSFAS, NRVERPROPFAS, CDTIPOSERV, NRSERVCONT)
);
CREATE INDEX IF NOT EXISTS RESCSERV_DTRESCSERV ON RESCSERV (DTRESCSERV);
)";

namespace fs = std::filesystem;

// Reads back the CREATE TABLE text that SQLite keeps for the table, which is where a WITHOUT ROWID
// clause shows. A name with no table leaves the string empty, so the search for the clause after
// the upgrade fails on a lost table as well as on an unclustered one.
std::string tableSql(server::Database& db, const std::string& table) {
  std::string sql;
  db.acquire()->query("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?", {table},
                      [&](const server::Row& r) { sql = std::string(r.text(0)); });
  return sql;
}

// One line of text per row, from its first three columns, so that a table can be compared before
// and after with a plain string comparison.
std::string rowsOf(server::Database& db, const std::string& table) {
  std::string out;
  // The order has to be asked for: a scan of a rowid table follows the rowids and a scan of a
  // clustered one follows the key, so the same rows could otherwise come out in a different order
  // after the rebuild.
  db.acquire()->query("SELECT * FROM " + table + " ORDER BY 1, 2", {}, [&](const server::Row& r) {
    // A null is spelled out to keep it apart from an empty text: a row of "a", null and "" gives
    // "a|<null>||".
    for (int i = 0; i < 3; ++i) out += (r.isNull(i) ? "<null>" : std::string(r.text(i))) + "|";
    out += "\n";
  });
  return out;
}

// Runs a server over the database and keeps the raw reply bodies, so two databases agree only if
// their replies match byte for byte. An empty list with the flag "T" asks for all keys, and days 0
// to 60000 run from 1899-12-30 to 2064-04-08.
std::vector<std::string> answers(server::Database& db) {
  TestServer server(db);
  std::vector<std::string> out;
  for (const char* method : {"GetLinhaProduto", "GetServico"})
    out.push_back(server.call(method, {js(""), js("T"), js(""), js("T"), num(0), num(60000)}).body);
  out.push_back(server.call("GetPesqLinhaProd", {js(""), js("T")}).body);
  return out;
}

// Gives each test a directory of its own for its SQLite files. A test opens the file at url
// itself, as the upgrade has to be seen across a close and a new open.
class SchemaUpgrade : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("mrv-upgrade-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    url = "sqlite:" + (dir / "old.db").string();
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a file that cannot be deleted does not
    // fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string url;
};

TEST_F(SchemaUpgrade, RowidFileIsClusteredWithTheSameRowsAndAnswers) {
  // The answers of a file made now with the same rows: the reads need the
  // read table, which the old file gains only as it is brought up to date.
  std::vector<std::string> before;
  {
    auto made = server::openDatabase("sqlite:" + (dir / "new.db").string());
    server::ensureSchema(*made->acquire(), made->dialect());
    seedSmall(*made);
    before = answers(*made);
  }
  std::vector<std::string> rowsBefore;
  {
    // The block ends the life of this handle before the file is opened again below, so the upgrade
    // starts from what was written to disk.
    auto db = server::openDatabase(url);
    db->acquire()->script(kRowidSchema);
    seedSmall(*db);
    // Makes sure that the file starts out unclustered; otherwise the checks after the upgrade
    // would pass without any rebuild.
    ASSERT_EQ(tableSql(*db, "RESCLINPROD").find("WITHOUT ROWID"), std::string::npos);
    // Kept in the order of kClusteredTables, since the loop after the upgrade pairs the two by
    // index.
    for (const std::string& t : server::kClusteredTables) rowsBefore.push_back(rowsOf(*db, t));
  }
  auto db = server::openDatabase(url);
  server::ensureSchema(*db->acquire(), db->dialect());
  for (std::size_t i = 0; i < server::kClusteredTables.size(); ++i) {
    const std::string& t = server::kClusteredTables[i];
    SCOPED_TRACE(t);
    EXPECT_NE(tableSql(*db, t).find("WITHOUT ROWID"), std::string::npos);
    EXPECT_EQ(rowsOf(*db, t), rowsBefore[i]);
  }
  // The indexes came back with their tables, and every reference still holds.
  std::string indexes;
  // The filter leaves out the indexes SQLite makes by itself for keys and unique columns. The
  // expected list is exact, with a space after each name, and it lacks PROPOSTAFAS_CDCLIENTE: the
  // old schema creates that index, so the upgrade must not leave it behind. An index added to the
  // schema has to be added here too, in name order.
  db->acquire()->query("SELECT name FROM sqlite_schema WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name", {},
                       [&](const server::Row& r) { indexes += std::string(r.text(0)) + " "; });
  EXPECT_EQ(indexes, "CLIENTE_NMFANTCLIE CLIENTE_NRINSJURCLIE CLIENTE_ORDEM_NMORDEM PROPOSTAFAS_CLIENTE_REF "
                     "RESCLINPROD_DTRESCLINP RESCLINPROD_LEITURA_CHAVE RESCLINPROD_LEITURA_DATA "
                     "RESCLINPROD_LEITURA_LINHA RESCLINPROD_LEITURA_PROPOSTA RESCSERV_DTRESCSERV "
                     "RESCSERV_LEITURA_CHAVE RESCSERV_LEITURA_CLIENTE RESCSERV_LEITURA_DATA RESCSERV_LEITURA_TIPO ");
  // The read table was built in place from the rows, every sort key filled.
  int clients = 0;
  db->acquire()->query("SELECT count(*) FROM CLIENTE", {}, [&](const server::Row& r) { clients = static_cast<int>(r.number(0)); });
  // With no clients, an empty CLIENTE_ORDEM would match the count below and prove nothing.
  ASSERT_GT(clients, 0);
  for (const char* table : {"RESCLINPROD_LEITURA", "RESCSERV_LEITURA", "CLIENTE_ORDEM"}) {
    int rows = 0, stale = 0;
    // A sort key still holding the single byte X'00' counts as not filled. Both totals come from
    // one query, which returns one row even for an empty table.
    db->acquire()->query(std::string("SELECT count(*), count(*) FILTER (WHERE NMORDEM = X'00') FROM ") + table, {},
                         [&](const server::Row& r) {
                           rows = static_cast<int>(r.number(0));
                           stale = static_cast<int>(r.number(1));
                         });
    const std::string t = table;
    // The 3 and 4 are tied to the rows seedSmall writes and change with it; CLIENTE_ORDEM is held
    // to one row per client.
    EXPECT_EQ(rows, t == "RESCLINPROD_LEITURA" ? 3 : t == "RESCSERV_LEITURA" ? 4 : clients) << table;
    EXPECT_EQ(stale, 0) << table;
  }
  int broken = 0;
  db->acquire()->query("PRAGMA foreign_key_check", {}, [&](const server::Row&) { ++broken; });
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(answers(*db), before);
  // Foreign keys are enforced again on the connection that migrated.
  EXPECT_THROW(db->acquire()->execute("INSERT INTO RESCLINPROD VALUES ('999999', '1', '2021-01-01', NULL, NULL)", {}),
               server::DbError);
}

// The first ensureSchema creates the tables in an empty file and the second finds them already
// current, so it must alter neither the schema's names nor the rows.
TEST_F(SchemaUpgrade, ClusteredFileIsLeftAsItIs) {
  auto db = server::openDatabase(url);
  server::ensureSchema(*db->acquire(), db->dialect());
  seedSmall(*db);
  // Taken after seeding and before the second ensureSchema, so any difference later comes from
  // that call.
  const std::string before = rowsOf(*db, "RESCSERV");
  std::string schema;
  auto dump = [&] {
    std::string s;
    db->acquire()->query("SELECT name, sql FROM sqlite_schema ORDER BY name", {},
                         [&](const server::Row& r) { s += std::string(r.text(0)) + "\n"; });
    return s;
  };
  schema = dump();
  server::ensureSchema(*db->acquire(), db->dialect());
  EXPECT_EQ(dump(), schema);
  EXPECT_EQ(rowsOf(*db, "RESCSERV"), before);
}

}  // namespace
