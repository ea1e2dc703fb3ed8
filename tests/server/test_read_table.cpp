// The read table follows every writer of the base tables: plain SQL on a
// connection of its own (the sqlite3 C API with nothing of the server's
// registered, or libpq), and the next read agrees with a plain join over the
// base tables. And the reads come in the order a Brazilian reads the client's
// name, the same on both engines.
#include "pt_br_order.h"
#include "server_fixture.h"

#include "server/ReadTable.h"
#include "wire/packet.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

using namespace testing_server;

namespace {

using Text = std::optional<std::string>;
using Rows = std::vector<std::vector<Text>>;

// Another writer: its own connection, no function or collation of ours.
class PlainSql {
 public:
  // The prefix "sqlite:" has seven characters, and what follows it is the file's path. Any other
  // url goes to libpq as it stands.
  explicit PlainSql(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
      // Opened without the create flag, so a wrong path is an error here and not a new, empty
      // database that would make the later statements fail confusingly.
      if (sqlite3_open_v2(url.substr(7).c_str(), &lite_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("sqlite3_open_v2 failed");
      // The server has the same file open. Waiting up to 5000 ms for its lock avoids an immediate
      // "database is locked".
      sqlite3_busy_timeout(lite_, 5000);
    } else {
      pg_ = PQconnectdb(url.c_str());
      if (PQstatus(pg_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(pg_));
    }
  }
  // The constructor opens one of the two connections, so one pointer is null and is skipped.
  ~PlainSql() {
    if (lite_) sqlite3_close(lite_);
    if (pg_) PQfinish(pg_);
  }
  bool pg() const { return pg_ != nullptr; }

  // Takes several statements in one text, which the longer writes below depend on. PQexec returns
  // the result of the last one and runs them as one transaction; sqlite3_exec commits them one by
  // one. Any error throws with the statement in the message, so a write that failed is not
  // mistaken for one the server missed.
  Rows run(const std::string& sql) {
    Rows rows;
    if (lite_) {
      char* err = nullptr;
      // The lambda captures nothing, because only then does it convert to the C function pointer
      // sqlite3_exec wants. The rows reach it through the void pointer instead.
      auto add = [](void* out, int n, char** values, char**) {
        auto& rs = *static_cast<Rows*>(out);
        rs.emplace_back();
        // SQLite hands over a null pointer for NULL, which has to be told apart from an empty
        // text. Returning 0 below lets the query go on.
        for (int i = 0; i < n; ++i) rs.back().push_back(values[i] ? Text(values[i]) : std::nullopt);
        return 0;
      };
      if (sqlite3_exec(lite_, sql.c_str(), add, &rows, &err) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer.
        const std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("sqlite3: " + msg + " in " + sql);
      }
      return rows;
    }
    PGresult* r = PQexec(pg_, sql.c_str());
    const auto status = PQresultStatus(r);
    // A statement without rows ends in COMMAND_OK and a query in TUPLES_OK; both are successes.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The message belongs to the result, so it is copied before PQclear frees it.
      const std::string msg = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error("libpq: " + msg + " in " + sql);
    }
    for (int i = 0; i < PQntuples(r); ++i) {
      rows.emplace_back();
      // PQgetvalue returns an empty text for a null, hence the separate question to PQgetisnull.
      for (int k = 0; k < PQnfields(r); ++k)
        rows.back().push_back(PQgetisnull(r, i, k) ? std::nullopt : Text(PQgetvalue(r, i, k)));
    }
    PQclear(r);
    return rows;
  }

 private:
  sqlite3* lite_ = nullptr;
  PGconn* pg_ = nullptr;
};

// The columns of each read that texts of every base table reach, as the
// packet shows them; the plain joins below select them in this order, the
// date as ISO and the proposal in its two parts.
const std::vector<std::string> kLinhaFields{"CDCLIENTE", "CDLINPCLIE", "NMFANTCLIE", "PROPOSTA",      "RESCISAO",
                                            "DSREFEPROPOSFAS", "NMLINPCLIE", "IDTIPLINPC", "DSCONTLINPRESC"};
// These eleven fields face thirteen columns in the services' join below: number, version, day and
// kind, four columns there, become PROPOSTA and RESCISAO. The proposal's number and version appear
// a second time at the front as parts of the key.
const std::vector<std::string> kServicoFields{"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV",  "NRSERVCONT",
                                              "NMFANTCLIE",  "PROPOSTA",     "RESCISAO",    "DSREFEPROPOSFAS",
                                              "NMTIPOSERV",  "DSLOCALCONT",  "DSCONTSERVRESC"};

// The proposal is joined with LEFT JOIN, so a product line whose proposal is gone stays in the
// answer with a null reference; the last write of the test creates exactly that. The ORDER BY goes
// by codes alone, as the order by name is applied afterwards in plainJoin.
const char* const kPlainLinhas =
    "SELECT R.CDCLIENTE, R.CDLINPCLIE, C.NMFANTCLIE, I.NRPROPOSFAS, I.NRVERPROPFAS, R.DTRESCLINP, R.DSTIPORESC, "
    "P.DSREFEPROPOSFAS, L.NMLINPCLIE, L.IDTIPLINPC, R.DSCONTLINPRESC FROM RESCLINPROD R "
    "JOIN CONTLINPROD I ON I.CDCLIENTE = R.CDCLIENTE AND I.CDLINPCLIE = R.CDLINPCLIE "
    "JOIN LINPRODCLIE L ON L.CDCLIENTE = R.CDCLIENTE AND L.CDLINPCLIE = R.CDLINPCLIE "
    "JOIN CLIENTE C ON C.CDCLIENTE = R.CDCLIENTE "
    "LEFT JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = I.NRPROPOSFAS AND P.NRVERPROPFAS = I.NRVERPROPFAS "
    "ORDER BY R.CDCLIENTE{C}, I.NRPROPOSFAS{C}, I.NRVERPROPFAS{C}, R.CDLINPCLIE{C}";
// A service reaches its client through the proposal, so giving the proposal to another client
// changes the name shown for the service. All joins are inner ones here: a service without its
// proposal would not be listed.
const char* const kPlainServicos =
    "SELECT R.NRPROPOSFAS, R.NRVERPROPFAS, R.CDTIPOSERV, R.NRSERVCONT, C.NMFANTCLIE, R.NRPROPOSFAS, R.NRVERPROPFAS, "
    "R.DTRESCSERV, R.DSTIPORESC, P.DSREFEPROPOSFAS, T.NMTIPOSERV, S.DSLOCALCONT, R.DSCONTSERVRESC FROM RESCSERV R "
    "JOIN CONTSERV S ON S.NRPROPOSFAS = R.NRPROPOSFAS AND S.NRVERPROPFAS = R.NRVERPROPFAS "
    "AND S.CDTIPOSERV = R.CDTIPOSERV AND S.NRSERVCONT = R.NRSERVCONT "
    "JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = R.NRPROPOSFAS AND P.NRVERPROPFAS = R.NRVERPROPFAS "
    "JOIN CLIENTE C ON C.CDCLIENTE = P.CDCLIENTE JOIN TIPOSERV T ON T.CDTIPOSERV = R.CDTIPOSERV "
    "ORDER BY P.CDCLIENTE{C}, R.NRPROPOSFAS{C}, R.NRVERPROPFAS{C}, R.CDTIPOSERV{C}, R.NRSERVCONT{C}";

// The same mark that answered uses for a null, so that the two sides compare equal.
std::string shown(const Text& t) { return t ? *t : "<null>"; }

// A plain join's rows as the packet shows them: the proposal as "P100/02",
// the rescission as "31/03/2021 - kind", in the pt-BR order of the name.
std::vector<std::vector<std::string>> plainJoin(PlainSql& sql, bool linhas) {
  std::string text = linhas ? kPlainLinhas : kPlainServicos;
  // {C} becomes PostgreSQL's byte order collation, and nothing for SQLite, which compares bytes by
  // default. The loop ends because neither replacement contains {C} again.
  for (std::size_t p; (p = text.find("{C}")) != std::string::npos;)
    text.replace(p, 3, sql.pg() ? " COLLATE \"C\"" : "");
  const std::size_t proposal = linhas ? 3 : 5;  // number, version, day, kind follow
  std::vector<std::vector<std::string>> out;
  for (const auto& row : sql.run(text)) {
    std::vector<std::string> r;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Four columns are folded into two texts: P100, 02, 2021-03-31 and a kind become "P100/02"
      // and "31/03/2021 - kind".
      if (i == proposal) {
        r.push_back(shown(row[i]) + "/" + shown(row[i + 1]));
        // The date is cut by position: from "2021-03-31" the pieces 31, 03 and 2021 are taken at
        // offsets 8, 5 and 0.
        const std::string iso = shown(row[i + 2]);
        std::string day = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
        if (row[i + 3] && !row[i + 3]->empty()) day += " - " + *row[i + 3];
        r.push_back(day);
        // Skips the three columns just used; the loop's own step passes the fourth.
        i += 3;
      } else {
        r.push_back(shown(row[i]));
      }
    }
    out.push_back(std::move(r));
  }
  // The name stands before the folded columns in both joins, so its index is the same before and
  // after folding.
  const std::size_t name = linhas ? 2 : 4;
  // The expected order is computed here and not by either engine, so both are held to the same
  // one.
  sortByPtBrName(out, [&](const std::vector<std::string>& r) { return r[name]; });
  return out;
}

// Asks for everything, with lists ignored and a range from day 0 to 2958465, and keeps just the
// fields the plain join also has, in its order. A failed call returns no rows, which the caller
// cannot take for agreement because it requires the expected rows not to be empty.
std::vector<std::vector<std::string>> answered(TestServer& server, bool linhas) {
  const auto r = server.call(linhas ? "GetLinhaProduto" : "GetServico",
                             {js(""), js("T"), js(""), js("T"), num(0), num(2958465)});
  EXPECT_TRUE(r.rpc.ok) << r.body.substr(0, 300);
  if (!r.rpc.ok) return {};
  const wire::Packet p = wire::decodePacket(r.rpc.result);
  std::vector<std::size_t> at;
  for (const std::string& name : linhas ? kLinhaFields : kServicoFields) {
    std::size_t i = 0;
    while (i < p.fields.size() && p.fields[i].name != name) ++i;
    // A field that is not found leaves the position one past the last, and row.at below then
    // throws.
    at.push_back(i);
  }
  std::vector<std::vector<std::string>> out;
  for (const auto& row : p.rows) {
    std::vector<std::string> r;
    for (std::size_t i : at) r.push_back(std::holds_alternative<std::string>(row.at(i)) ? std::get<std::string>(row[i]) : "<null>");
    out.push_back(std::move(r));
  }
  return out;
}

// Adds nothing to the fixture; the separate type gives these tests a suite name and an
// instantiation of their own.
class ReadTable : public SeededServerTest {};

TEST_P(ReadTable, EveryPlainWriteIsSeenByTheNextRead) {
  PlainSql plain(database->url());
  // The writes build on each other and are not undone, so their order matters. The service's place
  // is changed on item '002', which the key change before it created, and the last write deletes
  // the proposal P400 that the first one inserted.
  const struct {
    const char* what;
    const char* sql;
  } writes[] = {
      {"a new client with a rescinded product line",
       "INSERT INTO CLIENTE VALUES ('000010', '11444777000161', 'Ágil Comércio', 'J', 'Ágil Comércio Ltda');"
       "INSERT INTO LINPRODCLIE VALUES ('000010', '1', '000010/1', 'GCOM-02', 'Gestão Comercial', 'L', 'F', 'M');"
       "INSERT INTO PROPOSTAFAS VALUES ('P400', '01', '000010', 'Proposta 400', '2020-06-01');"
       "INSERT INTO CONTLINPROD VALUES ('000010', '1', 'P400', '01', 3, 1, 900, 90);"
       "INSERT INTO RESCLINPROD VALUES ('000010', '1', '2021-05-02', 'Inadimplência', 'Encerrou as atividades')"},
      {"a reason", "UPDATE RESCLINPROD SET DSCONTLINPRESC = 'Motivo escrito à mão' WHERE CDCLIENTE = '000001' AND CDLINPCLIE = '1'"},
      {"a client's name", "UPDATE CLIENTE SET NMFANTCLIE = 'azul Distribuidora' WHERE CDCLIENTE = '000002'"},
      {"another column of a client", "UPDATE CLIENTE SET NRINSJURCLIE = '0' WHERE CDCLIENTE = '000001'"},
      {"a product line's name", "UPDATE LINPRODCLIE SET NMLINPCLIE = 'Folha Plus', IDTIPLINPC = 'X' WHERE CDCLIENTE = '000001' AND CDLINPCLIE = '2'"},
      {"a proposal's reference", "UPDATE PROPOSTAFAS SET DSREFEPROPOSFAS = 'Proposta 100 revista' WHERE NRPROPOSFAS = 'P100' AND NRVERPROPFAS = '02'"},
      {"the proposal of a contract item", "UPDATE CONTLINPROD SET NRVERPROPFAS = '01' WHERE CDCLIENTE = '000001' AND CDLINPCLIE = '2'"},
      {"a service type's name", "UPDATE TIPOSERV SET NMTIPOSERV = 'Treinamento avançado' WHERE CDTIPOSERV = 'TRE'"},
      {"a new rescinded service",
       "INSERT INTO CONTSERV VALUES ('P200', '01', 'IMP', '001', 'Filial - Natal/RN', 'H', 1, 2, 3, 4, 5);"
       "INSERT INTO RESCSERV VALUES ('P200', '01', 'IMP', '001', '2021-03-12', 'Outro', NULL)"},
      {"a rescission's day and kind", "UPDATE RESCSERV SET DTRESCSERV = '2021-03-15', DSTIPORESC = NULL WHERE NRPROPOSFAS = 'P300'"},
      {"the client of a proposal", "UPDATE PROPOSTAFAS SET CDCLIENTE = '000003' WHERE NRPROPOSFAS = 'P200'"},
      {"the key of a rescission",
       "INSERT INTO CONTSERV VALUES ('P100', '01', 'IMP', '002', 'Matriz - Curitiba/PR', 'F', 1, 1, 1, 1, 1);"
       "UPDATE RESCSERV SET NRSERVCONT = '002' WHERE NRPROPOSFAS = 'P100' AND NRVERPROPFAS = '01' AND NRSERVCONT = '001'"},
      {"a service's place", "UPDATE CONTSERV SET DSLOCALCONT = 'Matriz - Maceió/AL' WHERE NRPROPOSFAS = 'P100' AND NRSERVCONT = '002'"},
      {"a rescission withdrawn", "DELETE FROM RESCLINPROD WHERE CDCLIENTE = '000002' AND CDLINPCLIE = '1'"},
      {"every reason at once", "UPDATE RESCLINPROD SET DSCONTLINPRESC = NULL; UPDATE RESCSERV SET DSCONTSERVRESC = 'Revisto'"},
      {"a proposal withdrawn from under a product line",
       "DELETE FROM PROPOSTAFAS WHERE NRPROPOSFAS = 'P400'"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    // In PostgreSQL the foreign key from the contract item would refuse the delete, so it is
    // dropped first. SQLite enforces foreign keys only on connections that turn them on, which
    // PlainSql does not. The step is recognised by its label, so both texts have to change
    // together.
    if (plain.pg() && std::string(w.what) == "a proposal withdrawn from under a product line")
      plain.run("ALTER TABLE CONTLINPROD DROP CONSTRAINT IF EXISTS contlinprod_nrproposfas_nrverpropfas_fkey");
    plain.run(w.sql);
    // Both reads are compared after each write, also when the write concerns one of them, so a
    // change that spills over into the other is noticed.
    for (bool linhas : {true, false}) {
      const auto want = plainJoin(plain, linhas);
      // Guards the comparison below: two empty results would agree without showing anything.
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(answered(*server, linhas), want) << (linhas ? "GetLinhaProduto" : "GetServico");
    }
  }
}

TEST_P(ReadTable, RowsComeInTheClientsNameAsABrazilianReadsIt) {
  auto c = database->db().acquire();
  // Names that byte order would put last (an accent, a small letter) among
  // others, and one name twice, which the client's code then orders.
  const std::vector<std::pair<std::string, std::string>> clients{
      {"000101", "Transportadora Andrade"}, {"000102", "Ágil Comércio"}, {"000103", "azul Distribuidora"},
      {"000104", "Zebra Móveis"},           {"000105", "Árvore Viva"},   {"000106", "Éden Calçados"},
      {"000107", "eva Ótica"},              {"000109", "Ótica Central"}, {"000108", "Ótica Central"}};
  // Each client gets one rescinded product line and one rescinded service, so all three methods
  // have a row for it. Its proposal is "Q" plus its code, which lets the lambda below find the
  // client from a service's key.
  for (const auto& [code, name] : clients) {
    c->execute("INSERT INTO CLIENTE VALUES (?, '1', ?, 'J', ?)", {code, name, name});
    c->execute("INSERT INTO LINPRODCLIE VALUES (?, '1', ?, 'X', 'Linha', 'L', 'F', 'M')", {code, code + "/1"});
    c->execute("INSERT INTO PROPOSTAFAS VALUES (?, '01', ?, 'Proposta', '2020-01-01')", {"Q" + code, code});
    c->execute("INSERT INTO CONTLINPROD VALUES (?, '1', ?, '01', 1, 1, 1, 1)", {code, "Q" + code});
    // All these rescissions fall on 2022-01-01, which is day 44562 in the calls below; the date
    // range thus separates them from the seed.
    c->execute("INSERT INTO RESCLINPROD VALUES (?, '1', '2022-01-01', NULL, NULL)", {code});
    c->execute("INSERT INTO CONTSERV VALUES (?, '01', 'IMP', '001', 'Matriz', 'H', 1, 1, 1, 1, 1)", {"Q" + code});
    c->execute("INSERT INTO RESCSERV VALUES (?, '01', 'IMP', '001', '2022-01-01', NULL, NULL)", {"Q" + code});
  }
  // Accents and capitals do not separate the letters, so Ágil, Árvore and azul come together under
  // a. The two Ótica Central rows follow their codes, although 000109 was inserted before 000108.
  std::vector<std::string> expected{
      "Ágil Comércio 000102", "Árvore Viva 000105",   "azul Distribuidora 000103",     "Éden Calçados 000106",
      "eva Ótica 000107",     "Ótica Central 000108", "Ótica Central 000109", "Transportadora Andrade 000101",
      "Zebra Móveis 000104"};
  // "name code" of each of these clients' rows, in the order they came; the
  // items of the new day only, every product line of the pick list.
  auto ordered = [&](const char* method) {
    // The pick list takes no dates and so returns the seed's lines too, which the filter on
    // clients removes further down.
    const bool pick = std::string(method) == "GetPesqLinhaProd";
    const auto r = pick ? server->call(method, {js(""), js("T")})
                        : server->call(method, {js(""), js("T"), js(""), js("T"), num(44562), num(44562)});
    EXPECT_TRUE(r.rpc.ok) << r.body.substr(0, 300);
    const wire::Packet p = wire::decodePacket(r.rpc.result);
    std::size_t name = 0, code = 0;
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
      if (p.fields[i].name == "NMFANTCLIE") name = i;
      // Each packet has one usable key: CDCLIENTE, IDLINHAPROD or, for services, NRPROPOSFAS. Zero
      // stands for "not found yet", which works because position 0 in these packets is the
      // client's name or the marker.
      if (p.fields[i].name == "CDCLIENTE" || p.fields[i].name == "IDLINHAPROD" ||
          (p.fields[i].name == "NRPROPOSFAS" && !code))
        code = i;
    }
    std::vector<std::string> got;
    for (const auto& row : p.rows) {
      std::string key = std::get<std::string>(row[code]);
      if (key[0] == 'Q') key = key.substr(1);  // a service's proposal is its client's code
      // "000102/1" becomes "000102". A code without a slash stays whole, because find then returns
      // npos and substr takes everything.
      key = key.substr(0, key.find('/'));      // a product line's key begins with its client's
      if (std::any_of(clients.begin(), clients.end(), [&](const auto& cl) { return cl.first == key; }))
        got.push_back(std::get<std::string>(row[name]) + " " + key);
    }
    return got;
  };
  for (const char* method : {"GetLinhaProduto", "GetServico", "GetPesqLinhaProd"}) EXPECT_EQ(ordered(method), expected) << method;
  // Another writer renames a client: every read puts it in its new place.
  PlainSql(database->url()).run("UPDATE CLIENTE SET NMFANTCLIE = 'ábaco Móveis' WHERE CDCLIENTE = '000104'");
  // Client 000104 was last as Zebra Móveis. As ábaco Móveis it goes before Ágil Comércio, because
  // b comes before g once the accent is set aside.
  expected.pop_back();
  expected.insert(expected.begin(), "ábaco Móveis 000104");
  for (const char* method : {"GetLinhaProduto", "GetServico", "GetPesqLinhaProd"}) EXPECT_EQ(ordered(method), expected) << method;
}

// A PostgreSQL database whose read tables were made before they kept a sort
// key (ordered by the name's ICU collation through an index): the server
// starting over it gives every row its key, and the reads answer as before,
// rows and order alike.
TEST_P(ReadTable, PostgresTablesMadeBeforeTheSortKeyTakeIt) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite kept its key from the start";
  // Returns the undecoded result, so the comparison at the end covers the fields, the rows and
  // their order together.
  auto whole = [&](const char* method) {
    const auto r = server->call(method, {js(""), js("T"), js(""), js("T"), num(0), num(2958465)});
    EXPECT_TRUE(r.rpc.ok) << r.body.substr(0, 300);
    return r.rpc.result;
  };
  const std::string linhas = whole("GetLinhaProduto"), servicos = whole("GetServico");
  // With fewer than two rows an equal answer would say nothing about the order.
  ASSERT_GT(wire::decodePacket(servicos).rows.size(), 1u);
  auto c = database->db().acquire();
  // Puts the tables back into their earlier shape: without the key column, and with the index on
  // the name's collation. PostgreSQL drops an index along with a column it uses, so what was built
  // on NMORDEM goes too.
  c->script(
      "ALTER TABLE RESCLINPROD_LEITURA DROP COLUMN NMORDEM; ALTER TABLE RESCSERV_LEITURA DROP COLUMN NMORDEM;"
      "CREATE INDEX RESCSERV_LEITURA_ORDEM ON RESCSERV_LEITURA (NMFANTCLIE COLLATE \"pt-BR-x-icu\", CDCLIENTE);");
  // Called directly on this connection in place of a restart; the running server then answers from
  // the converted tables.
  server::ensureReadTable(*c, server::Dialect::PostgreSQL);
  for (const char* table : {"RESCLINPROD_LEITURA", "RESCSERV_LEITURA"}) {
    // Starting at -1 makes the checks fail if the query brings no row, since the callback would
    // then leave both values alone.
    int rows = -1, stale = -1;
    // The second count covers rows whose key is still the empty text, that is, rows that did not
    // get a key.
    c->query(std::string("SELECT count(*), count(*) FILTER (WHERE NMORDEM = '') FROM ") + table, {},
             [&](const server::Row& r) {
               rows = static_cast<int>(r.number(0));
               stale = static_cast<int>(r.number(1));
             });
    EXPECT_GT(rows, 0) << table;
    EXPECT_EQ(stale, 0) << table;
  }
  // Starts as true so that the check below fails unless the query really reports the index gone.
  bool oldIndex = true;
  // to_regclass gives NULL for a name that does not exist instead of raising an error, so the
  // query works in both cases. PostgreSQL writes a true boolean as "t".
  c->query("SELECT to_regclass('RESCSERV_LEITURA_ORDEM') IS NOT NULL", {},
           [&](const server::Row& r) { oldIndex = r.text(0) == "t"; });
  EXPECT_FALSE(oldIndex);
  // Equal to the answers taken before the tables were changed, so the conversion is invisible to a
  // client.
  EXPECT_EQ(whole("GetLinhaProduto"), linhas);
  EXPECT_EQ(whole("GetServico"), servicos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadTable, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
