// The mrv-server program when its database has no room left (SQLite's
// max_page_count standing for a full disk): a store is refused with its own
// code and message and writes nothing, the log line names it, /health says
// so while reads go on, and both recover once there is room again.
#include "child_process.h"

#include "wire/packet.h"
#include "wire/rpc.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>

namespace {

namespace fs = std::filesystem;
namespace rpc = wire::rpc;
using testing_server::Child;
using testing_server::serverExe;

// Runs `sql` on the file directly, as an administrator would.
std::string sqlite(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_busy_timeout(db, 10000);
  std::string out;
  char* error = nullptr;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* to, int, char** values, char**) {
        *static_cast<std::string*>(to) = values[0] ? values[0] : "";
        return 0;
      },
      &out, &error);
  const std::string failed = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (!failed.empty()) throw std::runtime_error(failed);
  return out;
}

TEST(DiskFull, AStoreIsRefusedByItsNameAndBothRecoverWhenThereIsRoom) {
  const fs::path dir = fs::temp_directory_path() / ("mrv-disk-full-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "demo.db";
  const std::string db = "sqlite:" + file.string();
  {
    Child demo({serverExe(), "demo", "--db", db, "--clients", "5", "--items", "200", "--services", "30"});
    ASSERT_TRUE(demo.started());
    ASSERT_EQ(demo.wait(), 0) << demo.errors();
  }
  // Room the administrator can give back later, then no free page at all:
  // the limit is the file as it is.
  sqlite(file, "CREATE TABLE LASTRO (X BLOB); INSERT INTO LASTRO VALUES (zeroblob(262144)); VACUUM;");
  const std::string pages = sqlite(file, "PRAGMA page_count");

  Child server({serverExe(), "serve", "--db", db, "--port", "0", "--port-file", (dir / "port").string(), "--log-level",
                "error", "--max-db-pages", pages});
  ASSERT_TRUE(server.started());
  const int port = testing_server::portIn(dir / "port", std::chrono::seconds(30));
  ASSERT_GT(port, 0) << server.errors();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(30));
  auto call = [&](const std::string& method, const std::vector<std::string>& params) {
    auto res = client.Post("/MRV52800.rdmConsContResc", rpc::encodeRequest(1, method, params), "application/json");
    return res ? rpc::decodeResponse(res->body) : rpc::Response{};
  };
  auto health = [&] {
    auto res = client.Get("/health");
    return res ? std::to_string(res->status) + " " + res->body : std::string("no answer");
  };
  struct Row {
    std::string client, line, reason = "null";
  };
  auto rows = [&] {
    const rpc::Response read = call("GetLinhaProduto", {rpc::quoted(""), rpc::quoted("T"), rpc::quoted(""),
                                                        rpc::quoted("T"), "0", "2958465"});
    std::vector<Row> out;
    if (!read.ok) return out;
    const wire::Packet p = wire::decodePacket(read.result);
    for (const auto& values : p.rows) {
      Row r;
      for (std::size_t i = 0; i < p.fields.size(); ++i) {
        if (p.fields[i].name == "CDCLIENTE") r.client = std::get<std::string>(values[i]);
        if (p.fields[i].name == "CDLINPCLIE") r.line = std::get<std::string>(values[i]);
        if (p.fields[i].name == "DSCONTLINPRESC" && std::holds_alternative<std::string>(values[i]))
          r.reason = rpc::quoted(std::get<std::string>(values[i]));
      }
      out.push_back(r);
    }
    return out;
  };
  auto store = [&](const Row& r, const std::string& reason) {
    return call("SetDescResi", {R"({"changes":[{"key":{"CDCLIENTE":)" + rpc::quoted(r.client) + R"(,"CDLINPCLIE":)" +
                                rpc::quoted(r.line) + R"(},"old":{"DSCONTLINPRESC":)" + r.reason +
                                R"(},"new":{"DSCONTLINPRESC":)" + rpc::quoted(reason) + "}}]}"});
  };

  EXPECT_EQ(health(), "200 ok\n");
  const std::vector<Row> before = rows();
  ASSERT_GE(before.size(), 100u);
  // Long reasons, row after row, until the file has no room for the next.
  std::size_t refused = before.size();
  rpc::Response full;
  for (std::size_t i = 0; i < before.size(); ++i) {
    full = store(before[i], std::string(1000, static_cast<char>('a' + i % 26)));
    if (!full.ok) {
      refused = i;
      break;
    }
  }
  ASSERT_LT(refused, before.size()) << "every store found room";
  EXPECT_EQ(full.code, rpc::DiskFull) << full.message;
  EXPECT_EQ(full.message.rfind("O disco do servidor está cheio; nada foi gravado.", 0), 0u) << full.message;
  EXPECT_EQ(health(), "503 disk full\n");
  // Reads go on, and the refused row kept its reason.
  const std::vector<Row> meanwhile = rows();
  ASSERT_EQ(meanwhile.size(), before.size());
  EXPECT_EQ(meanwhile[refused].reason, before[refused].reason);
  const std::string again(1000, 'z');
  EXPECT_EQ(store(meanwhile[refused], again).code, rpc::DiskFull);

  // The administrator makes room.
  sqlite(file, "DROP TABLE LASTRO");
  EXPECT_EQ(health(), "200 ok\n");
  EXPECT_TRUE(store(meanwhile[refused], again).ok);

  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  const std::string log = server.errors();
  EXPECT_NE(log.find("method=SetDescResi rows=0"), std::string::npos) << log;
  EXPECT_NE(log.find("outcome=error(-32010) disk full"), std::string::npos) << log;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
