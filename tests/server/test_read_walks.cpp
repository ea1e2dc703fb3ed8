// Over a long range SQLite reads walk the read table's index in the read's
// order, over a few days they start from the date index, and a list of keys
// is left to the planner. Whatever the walk, the rows and their order are
// those of the plain join over the base tables, ordered by the client's name
// as ICU compares it in pt-BR: checked here against it, on a demo large
// enough for every walk.
#include "pt_br_order.h"
#include "server_fixture.h"

#include "server/Demo.h"
#include "server/ReadTable.h"
#include "wire/keylist.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

using namespace testing_server;

namespace {

// The plain joins, ordered by the tie-breaks after the name (sorted by it
// here, through ICU); {W} takes the filters.
const char* const kLinhas =
    "SELECT R.CDCLIENTE || '/' || R.CDLINPCLIE, C.NMFANTCLIE FROM RESCLINPROD R "
    "JOIN CONTLINPROD I ON I.CDCLIENTE = R.CDCLIENTE AND I.CDLINPCLIE = R.CDLINPCLIE "
    "JOIN LINPRODCLIE L ON L.CDCLIENTE = R.CDCLIENTE AND L.CDLINPCLIE = R.CDLINPCLIE "
    "JOIN CLIENTE C ON C.CDCLIENTE = R.CDCLIENTE WHERE R.DTRESCLINP >= ? AND R.DTRESCLINP <= ? {W} "
    "ORDER BY R.CDCLIENTE{C}, I.NRPROPOSFAS{C}, I.NRVERPROPFAS{C}, R.CDLINPCLIE{C}";
const char* const kServicos =
    "SELECT R.NRPROPOSFAS || '/' || R.NRVERPROPFAS || '/' || R.CDTIPOSERV || '/' || R.NRSERVCONT, C.NMFANTCLIE "
    "FROM RESCSERV R "
    "JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = R.NRPROPOSFAS AND P.NRVERPROPFAS = R.NRVERPROPFAS "
    "JOIN CLIENTE C ON C.CDCLIENTE = P.CDCLIENTE WHERE R.DTRESCSERV >= ? AND R.DTRESCSERV <= ? {W} "
    "ORDER BY P.CDCLIENTE{C}, R.NRPROPOSFAS{C}, R.NRVERPROPFAS{C}, R.CDTIPOSERV{C}, R.NRSERVCONT{C}";

struct Case {
  const char* name;
  const char* method;
  double from, to;
  std::vector<std::string> clients;  // empty: all
  std::vector<std::string> items;    // product lines or service types; empty: all
};

class ReadWalks : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
    database = std::make_unique<TestDatabase>(GetParam());
    // More than 20,000 rescissions of each kind, so that a whole range
    // is walked by client on SQLite.
    server::fillDemo(database->db(), {120, 29000, 29000, 3});
    server = std::make_unique<TestServer>(database->db());
  }

  std::vector<std::string> expected(const Case& c) {
    const bool pg = database->db().dialect() == server::Dialect::PostgreSQL;
    const bool linhas = std::string(c.method) == "GetLinhaProduto";
    std::string sql = linhas ? kLinhas : kServicos;
    std::string where;
    server::SqlParams params{server::oleToIsoDate(c.from), server::oleToIsoDate(c.to)};
    auto in = [&](const std::string& column, const std::vector<std::string>& keys) {
      where += " AND " + column + " IN (";
      for (std::size_t i = 0; i < keys.size(); ++i) {
        where += i ? ",?" : "?";
        params.push_back(keys[i]);
      }
      where += ")";
    };
    if (!c.clients.empty()) in(linhas ? "R.CDCLIENTE" : "P.CDCLIENTE", c.clients);
    if (!c.items.empty()) in(linhas ? "L.IDLINHAPROD" : "R.CDTIPOSERV", c.items);
    sql.replace(sql.find("{W}"), 3, where);
    for (std::size_t p; (p = sql.find("{C}")) != std::string::npos;) sql.replace(p, 3, pg ? " COLLATE \"C\"" : "");
    std::vector<std::pair<std::string, std::string>> rows;  // key, name
    database->db().acquire()->query(sql, params, [&](const server::Row& r) {
      rows.emplace_back(std::string(r.text(0)), std::string(r.text(1)));
    });
    sortByPtBrName(rows, [](const auto& row) { return row.second; });
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(row.first);
    return keys;
  }

  std::vector<std::string> answered(const Case& c) {
    auto list = [](const std::vector<std::string>& keys) { return js(keys.empty() ? "" : wire::formatKeyList(keys)); };
    auto flag = [](const std::vector<std::string>& keys) { return js(keys.empty() ? "T" : " "); };
    auto r = server->call(c.method, {list(c.clients), flag(c.clients), list(c.items), flag(c.items), num(c.from),
                                     num(c.to)});
    EXPECT_TRUE(r.rpc.ok) << r.body.substr(0, 300);
    if (!r.rpc.ok) return {};
    const wire::Packet p = wire::decodePacket(r.rpc.result);
    std::vector<std::size_t> key;
    for (std::size_t i = 0; i < p.fields.size(); ++i)
      if (p.fields[i].key) key.push_back(i);
    std::vector<std::string> keys;
    for (const auto& row : p.rows) {
      std::string k;
      for (std::size_t i : key) k += (k.empty() ? "" : "/") + std::get<std::string>(row[i]);
      keys.push_back(k);
    }
    return keys;
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<TestServer> server;
};

TEST_P(ReadWalks, EveryWalkGivesThePlainJoinsRowsInOrder) {
  constexpr double kAll0 = 0, kAll1 = 2958465;
  const std::vector<Case> cases{
      {"whole range", "GetLinhaProduto", kAll0, kAll1, {}, {}},
      {"whole range", "GetServico", kAll0, kAll1, {}, {}},
      {"a week", "GetLinhaProduto", 44256, 44262, {}, {}},
      {"a week", "GetServico", 44256, 44262, {}, {}},
      {"whole range, some clients", "GetLinhaProduto", kAll0, kAll1, {"000007", "000100", "000031"}, {}},
      {"whole range, some clients", "GetServico", kAll0, kAll1, {"000007", "000100", "000031"}, {}},
      {"whole range, product lines", "GetLinhaProduto", kAll0, kAll1, {}, {"000005/1", "000005/3", "000120/2"}},
      {"whole range, product lines of other clients", "GetLinhaProduto", kAll0, kAll1, {"000001"}, {"000005/1"}},
      {"whole range, service types", "GetServico", kAll0, kAll1, {}, {"IMP", "1", "A1"}},
      {"a year, clients and types", "GetServico", 43831, 44196, {"000002", "000003"}, {"TRE", "20"}},
  };
  if (GetParam() == "sqlite") {
    // Both walks are taken: in order over the whole range, by date over a week.
    server::Service service(database->db());
    auto statement = [&](const Case& c) {
      return service.readStatement(wire::rpc::decodeRequest(wire::rpc::encodeRequest(
          1, c.method, {js(""), js("T"), js(""), js("T"), num(c.from), num(c.to)}))).sql;
    };
    EXPECT_NE(statement(cases[1]).find("WHERE +R.DTRESCSERV >= ?"), std::string::npos);
    EXPECT_NE(statement(cases[3]).find("INDEXED BY RESCSERV_LEITURA_DATA"), std::string::npos);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + ", " + c.name);
    const auto want = expected(c);
    if (std::string(c.name) != "whole range, product lines of other clients") {
      EXPECT_FALSE(want.empty());
    }
    EXPECT_EQ(answered(c), want);
  }
}

// A read over a few days finds its rows together. On SQLite the date index
// holds every column the read returns, so the read is one range of it and no
// row is looked up in the table; a file whose date index held the date alone
// has it made again. On PostgreSQL the read table is built in the order of the
// dates, so that the rows of a few days lie in a few pages.
TEST_P(ReadWalks, AFewDaysAreReadTogether) {
  server::Connection& c = *database->db().acquire();
  if (GetParam() == "postgresql") {
    // The pages that hold a week's rows, against the fewest that could.
    auto pages = [&](const std::string& table, const std::string& where) {
      std::pair<double, double> rowsAndPages;
      c.query("SELECT count(*), count(DISTINCT (ctid::text::point)[0]) FROM " + table + where, {},
              [&](const server::Row& r) { rowsAndPages = {r.number(0), r.number(1)}; });
      return rowsAndPages;
    };
    for (const char* t : {"RESCLINPROD_LEITURA", "RESCSERV_LEITURA"}) {
      const std::string date = std::string(t) == "RESCSERV_LEITURA" ? "DTRESCSERV" : "DTRESCLINP";
      const auto [rows, tablePages] = pages(t, "");
      const auto [weekRows, weekPages] = pages(t, " WHERE " + date + " BETWEEN '2021-03-01' AND '2021-03-07'");
      ASSERT_GT(weekRows, 20) << t;
      EXPECT_LE(weekPages, 2 * weekRows * tablePages / rows + 2) << t;
    }
    return;
  }
  server::Service service(database->db());
  auto plan = [&](const char* method) {
    const server::Statement st = service.readStatement(wire::rpc::decodeRequest(
        wire::rpc::encodeRequest(1, method, {js(""), js("T"), js(""), js("T"), num(44256), num(44262)})));
    std::string steps;
    c.query("EXPLAIN QUERY PLAN " + st.sql, st.params,
            [&](const server::Row& r) { steps += std::string(r.text(3)) + "\n"; });
    return steps;
  };
  auto coveredByDate = [&] {
    EXPECT_NE(plan("GetLinhaProduto").find("USING COVERING INDEX RESCLINPROD_LEITURA_DATA ("), std::string::npos)
        << plan("GetLinhaProduto");
    EXPECT_NE(plan("GetServico").find("USING COVERING INDEX RESCSERV_LEITURA_DATA ("), std::string::npos)
        << plan("GetServico");
  };
  coveredByDate();
  c.script(
      "DROP INDEX RESCLINPROD_LEITURA_DATA; CREATE INDEX RESCLINPROD_LEITURA_DATA ON RESCLINPROD_LEITURA (DTRESCLINP);"
      "DROP INDEX RESCSERV_LEITURA_DATA; CREATE INDEX RESCSERV_LEITURA_DATA ON RESCSERV_LEITURA (DTRESCSERV);");
  EXPECT_EQ(plan("GetServico").find("COVERING"), std::string::npos);
  server::ensureReadTable(c, server::Dialect::SQLite);
  coveredByDate();
  for (const char* method : {"GetLinhaProduto", "GetServico"}) {
    const Case week{"a week", method, 44256, 44262, {}, {}};
    const auto want = expected(week);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(answered(week), want) << method;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadWalks, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
