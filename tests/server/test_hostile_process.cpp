// The mrv-server program itself, started as an operator would with no more
// than --db: it listens on loopback only, its log at the normal level holds
// one well-formed line per call and never a reason's text, whatever a request
// puts in its method name, and SIGTERM ends it cleanly; a burst of connections
// arriving while it cannot accept them waits for it in the kernel's queue.
// With --port-file it writes the port it listens on to a file, or refuses to
// start when it cannot.
#include "child_process.h"
#include "connection_burst.h"
#include "raw_http.h"

#include "wire/packet.h"
#include "wire/rpc.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace rpc = wire::rpc;
using testing_server::ConnectionBurst;

using testing_server::Child;
using testing_server::portIn;
using testing_server::serverExe;

class ServerProgram : public testing_server::DemoDatabaseTest {
 protected:
  ServerProgram() : DemoDatabaseTest("mrv-hostile-process-") {}
};

TEST_F(ServerProgram, ListensOnLoopbackAndLogsNoReason) {
  Child server({serverExe(), "serve", "--db", db, "--port", "0"});
  ASSERT_TRUE(server.started());
  const std::string line = server.firstLine(std::chrono::seconds(30));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << line;
  const int port = std::stoi(m[1]);

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(30));
  auto call = [&](const std::string& method, const std::vector<std::string>& params) {
    auto res = client.Post("/MRV52800.rdmConsContResc", rpc::encodeRequest(1, method, params), "application/json");
    return res ? rpc::decodeResponse(res->body) : rpc::Response{};
  };
  // A row to store a reason on.
  const rpc::Response read = call("GetLinhaProduto", {rpc::quoted(""), rpc::quoted("T"), rpc::quoted(""),
                                                      rpc::quoted("T"), "0", "2958465"});
  ASSERT_TRUE(read.ok);
  const wire::Packet p = wire::decodePacket(read.result);
  ASSERT_FALSE(p.rows.empty());
  std::string client_, line_, loaded = "null";
  for (std::size_t i = 0; i < p.fields.size(); ++i) {
    if (p.fields[i].name == "CDCLIENTE") client_ = std::get<std::string>(p.rows[0][i]);
    if (p.fields[i].name == "CDLINPCLIE") line_ = std::get<std::string>(p.rows[0][i]);
    if (p.fields[i].name == "DSCONTLINPRESC" && std::holds_alternative<std::string>(p.rows[0][i]))
      loaded = rpc::quoted(std::get<std::string>(p.rows[0][i]));
  }
  const std::string secret = "Motivo-confidencial-7431";
  auto store = [&](const std::string& c, const std::string& reason) {
    return call("SetDescResi", {R"({"changes":[{"key":{"CDCLIENTE":)" + rpc::quoted(c) + R"(,"CDLINPCLIE":)" +
                                rpc::quoted(line_) + R"(},"old":{"DSCONTLINPRESC":)" + loaded + R"(},"new":{"DSCONTLINPRESC":)" +
                                rpc::quoted(reason) + "}}]}"});
  };
  EXPECT_TRUE(store(client_, secret).ok);
  EXPECT_EQ(store("nenhum", secret).code, rpc::UnknownRow);
  EXPECT_EQ(store(client_, secret + std::string(1000, 'x')).code, rpc::ReasonTooLong);
  // A method name that would be a log line of its own, were it written as sent.
  EXPECT_EQ(call("X\n2030-01-01 00:00:00 method=SetDescResi rows=1 ms=0.1 outcome=ok " + secret, {}).code,
            rpc::MethodNotFound);

  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
  const std::string log = server.errors();
  EXPECT_EQ(log.find(secret), std::string::npos) << log;
  std::istringstream lines(log);
  int calls = 0;
  const std::regex format(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d method=\S+ rows=\d+ ms=[0-9.]+ outcome=(ok|error\(-\d+\)))");
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("mrv-server: aviso:", 0) == 0) continue;  // running as root, as on a build machine
    EXPECT_TRUE(std::regex_match(l, format)) << l;
    ++calls;
  }
  EXPECT_EQ(calls, 5);
}

// Connections that arrive while the server cannot accept them (stopped here;
// busy or starved of the processor on a loaded machine) wait in the kernel's
// queue, each with its request, and are answered once it runs. Were the queue
// shorter than the burst, the kernel would drop the rest, and a request back
// from TCP's retransmissions seconds later could find its connection closed
// as idle.
TEST_F(ServerProgram, ABurstOfConnectionsWaitsForTheServerAndEachIsAnswered) {
  const long descriptors = testing_server::raiseDescriptorLimit();
  const int n = std::min({2000, static_cast<int>(descriptors - 300), testing_server::kernelQueueLimit()});
  ASSERT_GE(n, 100) << "descriptor limit too low for this test: " << descriptors;
  if (n < 2000) std::fprintf(stderr, "%d connections only (descriptors or the kernel's queue)\n", n);

  Child server({serverExe(), "serve", "--db", db, "--log-level", "off", "--port-file", (dir / "port").string()});
  ASSERT_TRUE(server.started());
  const int port = portIn(dir / "port", std::chrono::seconds(30));
  ASSERT_GT(port, 0) << server.errors();
  server.signal(SIGSTOP);
  ConnectionBurst burst(port, n);
  ASSERT_EQ(burst.failure(), "");
  EXPECT_EQ(burst.established(std::chrono::seconds(10)), n) << "connections completed while the server was stopped";
  server.signal(SIGCONT);

  const std::string body = rpc::encodeRequest(1, "GetPesqLinhaProd", {rpc::quoted(""), rpc::quoted("T")});
  burst.exchange("POST /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                 std::chrono::seconds(180));
  std::string others;
  const int answered = burst.answered(
      [](const std::string& got) {
        const auto head = got.find("\r\n\r\n");
        if (got.rfind("HTTP/1.1 200", 0) != 0 || head == std::string::npos) return false;
        try {
          const testing_server::RawBody body = testing_server::rawBody(got);
          return body.whole && rpc::decodeResponse(body.text).ok;
        } catch (const std::exception&) {
          return false;
        }
      },
      others);
  EXPECT_EQ(answered, n) << "the others:" << others;
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

// A number is a number however it is written: a date beyond 64 bits, beyond
// a double or just beyond the years 0100..9999 is a parameter out of its
// range, answered to the request's id; the years' bounds themselves are dates.
TEST_F(ServerProgram, ADateOutOfItsRangeIsAnInvalidParameterWhateverItsDigits) {
  Child server({serverExe(), "serve", "--db", db, "--port", "0", "--log-level", "off"});
  ASSERT_TRUE(server.started());
  const std::string line = server.firstLine(std::chrono::seconds(30));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << line;
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  client.set_read_timeout(std::chrono::seconds(30));
  struct Case {
    const char* from;
    const char* to;
    int code;  // 0: a result
  };
  const std::vector<Case> cases{
      {"0", "123456789012345678901234567890", rpc::InvalidParams},
      {"-123456789012345678901234567890", "0", rpc::InvalidParams},
      {"0", "1.2345e29", rpc::InvalidParams},
      {"0", "1e400", rpc::InvalidParams},
      {"0", "2958466", rpc::InvalidParams},
      {"-657435", "0", rpc::InvalidParams},
      {"-657434", "2958465.99", 0},
  };
  for (const Case& c : cases) {
    const std::string body = R"({"jsonrpc":"2.0","id":7,"method":"GetLinhaProduto","params":["","T","","T",)" +
                             std::string(c.from) + "," + c.to + "]}";
    auto res = client.Post("/MRV52800.rdmConsContResc", body, "application/json");
    ASSERT_TRUE(res) << c.from << ".." << c.to;
    const rpc::Response r = rpc::decodeResponse(res->body);
    EXPECT_EQ(r.code, c.code) << c.from << ".." << c.to << ": " << res->body.substr(0, 300);
    EXPECT_EQ(res->body.rfind(R"({"jsonrpc":"2.0","id":7,)", 0), 0u) << c.from << ".." << c.to;
  }
}

TEST_F(ServerProgram, NoDatabaseNamedStopsTheServerWithTheReason) {
  for (const std::string named : {"", "sqlite:"}) {
    Child server({serverExe(), "serve", "--db", named, "--port", "0"});
    ASSERT_TRUE(server.started());
    EXPECT_EQ(server.wait(), 1) << "--db '" << named << "'";
    EXPECT_NE(server.errors().find("O banco de dados não foi indicado"), std::string::npos) << "--db '" << named << "'";
  }
}

}  // namespace

// --port-file: the file holds the port the log names, written whole once the
// server listens (so a script that waits for it may connect at once, and
// finds no temporary file left beside it); a file that cannot be written
// stops the server before it serves, saying where.
TEST_F(ServerProgram, WritesThePortItListensOnToThePortFile) {
  const fs::path file = dir / "porta";
  Child server({serverExe(), "serve", "--db", db, "--port", "0", "--port-file", file.string()});
  ASSERT_TRUE(server.started());
  const std::string line = server.firstLine(std::chrono::seconds(30));
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) << line;
  const int port = portIn(file, std::chrono::seconds(0));
  EXPECT_EQ(port, std::stoi(m[1]));
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "porta" || name.rfind("porta", 0) != 0) << "left beside the port file: " << name;
  }
  httplib::Client client("127.0.0.1", port);
  const auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0);
}

TEST_F(ServerProgram, RefusesToServeWhenThePortFileCannotBeWritten) {
  const fs::path file = dir / "sem-pasta" / "porta";
  Child server({serverExe(), "serve", "--db", db, "--port", "0", "--port-file", file.string()});
  ASSERT_TRUE(server.started());
  EXPECT_EQ(server.wait(), 1);
  EXPECT_NE(server.errors().find(file.string()), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "sem-pasta"));
}
