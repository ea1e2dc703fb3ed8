// Stores of many reasons at once (one statement on PostgreSQL, one prepared
// UPDATE per row on SQLite): the same outcome either way, on both engines.
// Each change starts from the reason its row holds, as a client's would.
#include "server_fixture.h"

#include "server/Demo.h"

#include <gtest/gtest.h>

#include <map>

using namespace testing_server;

namespace {

class StoreMany : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
    database = std::make_unique<TestDatabase>(GetParam());
    server::fillDemo(database->db(), {20, 400, 0, 5});
    database->db().acquire()->query("SELECT CDCLIENTE, CDLINPCLIE FROM RESCLINPROD ORDER BY CDCLIENTE, CDLINPCLIE", {},
                                    [&](const server::Row& r) { keys.emplace_back(r.text(0), r.text(1)); });
    server = std::make_unique<TestServer>(database->db());
  }

  static std::string json(const std::string& reason) { return reason == "<null>" ? "null" : js(reason); }
  // A change from the reason `from` ("<null>" for none) to `reason`.
  static std::string change(const std::pair<std::string, std::string>& key, const std::string& from,
                            const std::string& reason) {
    return R"({"key":{"CDCLIENTE":)" + js(key.first) + R"(,"CDLINPCLIE":)" + js(key.second) +
           R"(},"old":{"DSCONTLINPRESC":)" + json(from) + R"(},"new":{"DSCONTLINPRESC":)" + json(reason) + "}}";
  }
  static std::string name(const std::pair<std::string, std::string>& key) { return key.first + "/" + key.second; }
  TestServer::Reply store(const std::vector<std::string>& changes) {
    std::string set = R"({"changes":[)";
    for (std::size_t i = 0; i < changes.size(); ++i) set += (i ? "," : "") + changes[i];
    return server->call("SetDescResi", {set + "]}"});
  }
  std::map<std::string, std::string> reasons() {
    std::map<std::string, std::string> out;
    database->db().acquire()->query("SELECT CDCLIENTE, CDLINPCLIE, DSCONTLINPRESC FROM RESCLINPROD", {},
                                    [&](const server::Row& r) {
                                      out[std::string(r.text(0)) + "/" + std::string(r.text(1))] =
                                          r.isNull(2) ? "<null>" : std::string(r.text(2));
                                    });
    return out;
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<TestServer> server;
  std::vector<std::pair<std::string, std::string>> keys;
};

TEST_P(StoreMany, EveryRowTakesItsReasonAndARepeatedRowItsLast) {
  ASSERT_GT(keys.size(), 250u);
  std::vector<std::string> changes, stored;
  auto want = reasons();
  auto add = [&](const std::pair<std::string, std::string>& key, const std::string& reason) {
    changes.push_back(change(key, want.at(name(key)), reason));
    stored.push_back(change(key, reason, reason));  // the same change once its base has moved on
    want[name(key)] = reason;
  };
  for (std::size_t i = 0; i < 250; ++i)
    add(keys[i], i % 7 == 0 ? "<null>" : "Motivo " + std::to_string(i) + " – \"revisto\"\n");
  // The first row again, later in the set, from the reason its first change
  // gave it: its later reason stands, and only that change is in place.
  add(keys[0], "Último motivo");
  auto r = store(changes);
  ASSERT_TRUE(r.rpc.ok) << r.body;
  EXPECT_EQ(r.rpc.result, R"({"applied":250})");
  EXPECT_EQ(reasons(), want);
  // Sent again as a client sends it after storing, it changes nothing more.
  r = store(stored);
  ASSERT_TRUE(r.rpc.ok) << r.body;
  EXPECT_EQ(r.rpc.result, R"({"applied":250})");
  EXPECT_EQ(reasons(), want);
}

TEST_P(StoreMany, AnUnknownRowAmongManyIsNamedAndNothingIsStored) {
  const auto before = reasons();
  std::vector<std::string> changes;
  for (std::size_t i = 0; i < 40; ++i) changes.push_back(change(keys[i], before.at(name(keys[i])), "novo"));
  changes.insert(changes.begin() + 17, change({"000003", "9999"}, "<null>", "x"));
  changes.insert(changes.begin() + 30, change({"000004", "8888"}, "<null>", "y"));
  auto r = store(changes);
  ASSERT_FALSE(r.rpc.ok) << r.body;
  EXPECT_EQ(r.rpc.code, wire::rpc::UnknownRow);
  EXPECT_EQ(r.rpc.message, "A linha CDCLIENTE=000003, CDLINPCLIE=9999 não existe; nada foi gravado.");
  EXPECT_EQ(reasons(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreMany, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
