// The demo generator: deterministic, valid registration numbers, every coded
// value present, and data the methods answer on.
#include "server_fixture.h"

#include "server/Demo.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <set>

using namespace testing_server;

namespace {

// Fills SQLite databases with generated demo data and checks it through SQL and through server
// calls. Here the rows of a query are flattened into one string, so two databases can be compared
// with a single equality. Exactly five columns are read per row, so each query passed in must
// select five, and needs an ORDER BY for a stable result. NULL is written as a marker, which keeps
// it apart from empty text.
std::string dump(server::Database& db, const std::string& sql) {
  std::string out;
  db.acquire()->query(sql, {}, [&](const server::Row& r) {
    for (int i = 0; i < 5; ++i) {
      out += r.isNull(i) ? "<null>" : std::string(r.text(i));
      out += '|';
    }
    out += '\n';
  });
  return out;
}

// The LEFT JOIN keeps product lines that have no rescission; their two R columns then show up as
// "<null>" in the dump.
const char* kLines =
    "SELECT L.IDLINHAPROD, L.IDTIPLINPC, R.DTRESCLINP, R.DSCONTLINPRESC, I.VRMENSALIDALINP FROM LINPRODCLIE L "
    "JOIN CONTLINPROD I ON I.CDCLIENTE = L.CDCLIENTE AND I.CDLINPCLIE = L.CDLINPCLIE "
    "LEFT JOIN RESCLINPROD R ON R.CDCLIENTE = L.CDCLIENTE AND R.CDLINPCLIE = L.CDLINPCLIE ORDER BY L.IDLINHAPROD";
const char* kClients = "SELECT CDCLIENTE, NRINSJURCLIE, NMFANTCLIE, IDTPIJURCLIE, NMRAZSOCCLIE FROM CLIENTE ORDER BY CDCLIENTE";

TEST(Demo, CheckDigitsOfKnownNumbers) {
  // For 529982247, weights 10 down to 2 give 295; 295 mod 11 is 9, so the first digit is 11 - 9 =
  // 2. With that digit appended, weights 11 down to 2 give 347, remainder 6, second digit 5.
  EXPECT_EQ(server::cpfWithCheckDigits("529982247"), "52998224725");
  EXPECT_EQ(server::cpfWithCheckDigits("111444777"), "11144477735");
  EXPECT_EQ(server::cnpjWithCheckDigits("112223330001"), "11222333000181");
  EXPECT_EQ(server::cnpjWithCheckDigits("459974180001"), "45997418000153");
}

TEST(Demo, SameSeedSameDataOtherSeedOtherData) {
  const server::DemoOptions o{30, 200, 150, 7};
  TestDatabase a("sqlite"), b("sqlite"), c("sqlite");
  server::fillDemo(a.db(), o);
  server::fillDemo(b.db(), o);
  // Differs from o in the last value only, the seed.
  server::fillDemo(c.db(), {30, 200, 150, 8});
  EXPECT_EQ(dump(a.db(), kLines), dump(b.db(), kLines));
  EXPECT_EQ(dump(a.db(), kClients), dump(b.db(), kClients));
  EXPECT_NE(dump(a.db(), kClients), dump(c.db(), kClients));
  // Filling again replaces the data instead of adding to it.
  const auto s = server::fillDemo(a.db(), o);
  EXPECT_EQ(dump(a.db(), kLines), dump(b.db(), kLines));
  EXPECT_EQ(s.items, 200);
  EXPECT_EQ(s.services, 150);
}

TEST(Demo, ClientsHaveValidNumbersMatchingTheirKind) {
  TestDatabase t("sqlite");
  server::fillDemo(t.db(), {60, 100, 100, 1});
  std::set<std::string> kinds;
  t.db().acquire()->query("SELECT NRINSJURCLIE, IDTPIJURCLIE FROM CLIENTE", {}, [&](const server::Row& r) {
    const std::string number(r.text(0)), kind(r.text(1));
    kinds.insert(kind);
    if (kind == "F") {
      // A failed ASSERT inside the lambda leaves only this callback, not the test body.
      ASSERT_EQ(number.size(), 11u);
      EXPECT_EQ(server::cpfWithCheckDigits(number.substr(0, 9)), number);
    } else {
      ASSERT_EQ(kind, "J");
      ASSERT_EQ(number.size(), 14u);
      EXPECT_EQ(server::cnpjWithCheckDigits(number.substr(0, 12)), number);
    }
  });
  // Also catches an empty table, where the checks above would never have run.
  EXPECT_EQ(kinds, (std::set<std::string>{"F", "J"}));
}

TEST(Demo, EveryCodedValueAndSomeOutsideThem) {
  TestDatabase t("sqlite");
  server::fillDemo(t.db(), {10, 50, 50, 3});
  // Column and table names cannot be bound as parameters, so they are joined into the SQL; callers
  // pass literals only.
  auto distinct = [&](const std::string& column, const std::string& table) {
    std::set<std::string> v;
    t.db().acquire()->query("SELECT DISTINCT " + column + " FROM " + table, {}, [&](const server::Row& r) {
      v.insert(r.isNull(0) ? "<null>" : std::string(r.text(0)));
    });
    return v;
  };
  auto includesAll = [](const std::set<std::string>& have, std::set<std::string> want, std::size_t outside) {
    for (const auto& w : want) EXPECT_TRUE(have.count(w)) << w;
    // With four wanted values and outside = 2, at least six distinct values are needed; a NULL
    // counts as one.
    EXPECT_GE(have.size(), want.size() + outside);
  };
  includesAll(distinct("IDTIPLINPC", "LINPRODCLIE"), {"L", "P", "M", "A"}, 2);
  includesAll(distinct("IDMPROCLINPC", "LINPRODCLIE"), {"F", "M"}, 2);
  includesAll(distinct("IDLPROCLINPC", "LINPRODCLIE"), {"F", "M"}, 2);
  includesAll(distinct("IDTIPOCOBRCONT", "CONTSERV"), {"H", "F", "P"}, 2);
  const auto reasons = distinct("DSCONTLINPRESC", "RESCLINPROD");
  EXPECT_TRUE(reasons.count("<null>"));
  // The NULL plus at least two different reason texts.
  EXPECT_GE(reasons.size(), 3u);
}

TEST(Demo, TheMethodsAnswerOnDemoData) {
  TestDatabase t("sqlite");
  const auto s = server::fillDemo(t.db(), {20, 300, 200, 5});
  TestServer srv(t.db());
  // Empty lists with flag "T" select everything, and the wide date range should leave no
  // rescission out, so the row count must equal the generator's own.
  auto r = srv.call("GetLinhaProduto", {js(""), js("T"), js(""), js("T"), num(0), num(60000)});
  ASSERT_TRUE(r.rpc.ok) << r.body;
  EXPECT_EQ(static_cast<std::int64_t>(wire::decodePacket(r.rpc.result).rows.size()), s.itemRescissions);
  r = srv.call("GetServico", {js(""), js("T"), js(""), js("T"), num(0), num(60000)});
  ASSERT_TRUE(r.rpc.ok) << r.body;
  EXPECT_EQ(static_cast<std::int64_t>(wire::decodePacket(r.rpc.result).rows.size()), s.serviceRescissions);
}

}  // namespace
