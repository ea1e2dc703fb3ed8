// A real mrv-server on loopback (in-process, port 0) over a real database:
// a fresh SQLite file, or a private schema of the PostgreSQL cluster that
// the tests' PostgreSQL cluster (support/PgTestCluster.h).
#pragma once

#include "server/Database.h"
#include "support/PgTestCluster.h"
#include "server/HttpServer.h"
#include "server/Service.h"
#include "wire/rpc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testing_server {

// "sqlite" always; "postgresql" when the tests' cluster runs.
bool backendAvailable(const std::string& backend);

// A database of its own for one test: removed again by the destructor.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& backend, server::DbOptions options = {});
  ~TestDatabase();
  server::Database& db() { return *db_; }
  const std::string& url() const { return url_; }

 private:
  std::string backend_;
  std::filesystem::path dir_;
  std::string schema_;
  std::string url_;
  std::unique_ptr<server::Database> db_;
};

class TestServer {
 public:
  explicit TestServer(server::Database& db, server::HttpOptions options = quiet());
  ~TestServer();
  int port() const { return port_; }

  struct Reply {
    int status = 0;
    std::string body;
    wire::rpc::Response rpc;  // decoded when the body is a JSON-RPC answer
  };
  Reply post(const std::string& body, const std::string& path = "/MRV52800.rdmConsContResc",
             const std::string& contentType = "application/json");
  Reply call(const std::string& method, const std::vector<std::string>& params);
  int health();

  static server::HttpOptions quiet() {
    server::HttpOptions o;
    o.logLevel = server::LogLevel::Off;
    return o;
  }

 private:
  server::Service service_;
  server::HttpServer http_;
  int port_ = 0;
  std::thread thread_;
};

// A few hand-made rows with known values (see server_fixture.cpp).
void seedSmall(server::Database& db);

// A test run once per engine (the parameter): a server over its own database
// with the seedSmall rows. PostgreSQL cases are skipped without a cluster.
class SeededServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
    database = std::make_unique<TestDatabase>(GetParam());
    seedSmall(database->db());
    server = std::make_unique<TestServer>(database->db());
  }
  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<TestServer> server;
};

// JSON texts for parameters.
std::string js(const std::string& text);
std::string num(double value);

// OLE dates of the seed's rescissions.
inline constexpr double kMar10 = 44265;  // 2021-03-10
inline constexpr double kMar31 = 44286;  // 2021-03-31
inline constexpr double kApr01 = 44287;  // 2021-04-01
inline constexpr double kJan01_2019 = 43466;

}  // namespace testing_server
