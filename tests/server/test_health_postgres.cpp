// The health check over PostgreSQL when the database restarts under the
// server: a monitor must see what the calls see. Restarts the tests'
// cluster (support/PgTestCluster.h) with its script, so it runs alone.
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace testing_server;

namespace {

void cluster(const std::string& verb) {
  const std::string command =
      std::string("'") + MRV_PG_CLUSTER_SCRIPT + "' " + verb + " '" + testsupport::pgTestDir() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class HealthOverPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::pgTestUri().empty() || testsupport::pgTestDir().empty()) GTEST_SKIP() << testsupport::pgTestMissing();
    db = std::make_unique<TestDatabase>("postgresql");
    seedSmall(db->db());
    server = std::make_unique<TestServer>(db->db());
  }
  void TearDown() override {
    server.reset();
    if (down) cluster("restart");
    db.reset();
  }

  // Leaves several connections idle in the server's pool, as a busy instance
  // has when the database restarts.
  void fillThePool() {
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
      readers.emplace_back([this] {
        for (int k = 0; k < 3; ++k) server->call("GetPesqLinhaProd", {js(" "), js("T")});
      });
    for (std::thread& t : readers) t.join();
    ASSERT_EQ(server->health(), 200);
  }

  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<TestServer> server;
  bool down = false;
};

TEST_F(HealthOverPostgres, FirstCheckAfterARestartAnswersAsTheCallsDo) {
  fillThePool();
  cluster("restart");
  EXPECT_EQ(server->health(), 200);
  EXPECT_TRUE(server->call("GetPesqLinhaProd", {js(" "), js("T")}).rpc.ok);
  EXPECT_EQ(server->health(), 200);
}

TEST_F(HealthOverPostgres, StoppedTheCheckFailsAndOnceBackItAnswersAtOnce) {
  fillThePool();
  cluster("stop");
  down = true;
  EXPECT_EQ(server->health(), 503);
  EXPECT_EQ(server->health(), 503);
  cluster("restart");
  down = false;
  EXPECT_EQ(server->health(), 200);
}

}  // namespace
