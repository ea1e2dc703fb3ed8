// Stores of many reasons at once (one statement on PostgreSQL, one prepared
// UPDATE per row on SQLite): the same outcome either way, on both engines.
#include "server_fixture.h"

#include "server/Demo.h"

#include <gtest/gtest.h>

#include <map>

using namespace testing_server;

namespace {

class StoreMany : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << "MRV_TEST_PG_URI not set: PostgreSQL cases skipped";
    database = std::make_unique<TestDatabase>(GetParam());
    server::fillDemo(database->db(), {20, 400, 0, 5});
    database->db().acquire()->query("SELECT CDCLIENTE, CDLINPCLIE FROM RESCLINPROD ORDER BY CDCLIENTE, CDLINPCLIE", {},
                                    [&](const server::Row& r) { keys.emplace_back(r.text(0), r.text(1)); });
    server = std::make_unique<TestServer>(database->db());
  }

  static std::string change(const std::pair<std::string, std::string>& key, const std::string& reason) {
    return R"({"key":{"CDCLIENTE":)" + js(key.first) + R"(,"CDLINPCLIE":)" + js(key.second) +
           R"(},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":)" + (reason == "<null>" ? "null" : js(reason)) +
           "}}";
  }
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
  std::vector<std::string> changes;
  auto want = reasons();
  for (std::size_t i = 0; i < 250; ++i) {
    const std::string reason = i % 7 == 0 ? "<null>" : "Motivo " + std::to_string(i) + " – \"revisto\"\n";
    changes.push_back(change(keys[i], reason));
    want[keys[i].first + "/" + keys[i].second] = reason;
  }
  // The first row again, later in the set: its later reason stands.
  changes.push_back(change(keys[0], "Último motivo"));
  want[keys[0].first + "/" + keys[0].second] = "Último motivo";
  auto r = store(changes);
  ASSERT_TRUE(r.rpc.ok) << r.body;
  EXPECT_EQ(r.rpc.result, R"({"applied":251})");
  EXPECT_EQ(reasons(), want);
  // Sent again, it changes nothing more.
  ASSERT_TRUE(store(changes).rpc.ok);
  EXPECT_EQ(reasons(), want);
}

TEST_P(StoreMany, AnUnknownRowAmongManyIsNamedAndNothingIsStored) {
  const auto before = reasons();
  std::vector<std::string> changes;
  for (std::size_t i = 0; i < 40; ++i) changes.push_back(change(keys[i], "novo"));
  changes.insert(changes.begin() + 17, change({"000003", "9999"}, "x"));
  changes.insert(changes.begin() + 30, change({"000004", "8888"}, "y"));
  auto r = store(changes);
  ASSERT_FALSE(r.rpc.ok) << r.body;
  EXPECT_EQ(r.rpc.code, wire::rpc::UnknownRow);
  EXPECT_EQ(r.rpc.message, "A linha CDCLIENTE=000003, CDLINPCLIE=9999 não existe; nada foi gravado.");
  EXPECT_EQ(reasons(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreMany, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
