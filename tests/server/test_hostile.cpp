// Hostile requests against a real server on loopback, on SQLite and (when a
// cluster is given) on PostgreSQL: injection in every list and in every part of
// a change set, wrong kinds and counts, deep and huge JSON, bodies over the
// limit, broken HTTP, slow, silent and half-closed connections, and thousands
// of connections at once. Every case is answered with a JSON-RPC error or a
// closed connection, the server goes on serving, and the database is unchanged
// (compared as a dump of every row) except where a valid store was sent.
#include "connection_burst.h"
#include "loopback_socket.h"
#include "raw_http.h"
#include "server_fixture.h"
#include "test_hostile_dump.h"

#include "wire/keylist.h"
#include "wire/packet.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using namespace testing_server;
using namespace std::chrono_literals;
namespace rpc = wire::rpc;

namespace {

constexpr std::size_t kMaxBody = 4u << 20;
constexpr int kRequestTimeoutMs = 2000;

// A plain TCP connection, for what an HTTP client library would not send.
class Raw : public testing_server::LoopbackSocket {
 public:
  using LoopbackSocket::LoopbackSocket;

  void shutWrite() { ::shutdown(fd_, SHUT_WR); }
  // Closes with a reset instead of an orderly end.
  void reset() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd_);
    fd_ = -1;
  }

  struct Got {
    std::string bytes;
    bool closed = false;
  };
  // Reads until the peer closes, one whole HTTP answer has arrived, or `wait` passes.
  Got read(std::chrono::milliseconds wait) {
    Got got;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const Received r = receive(until, got.bytes);
      if (r == Received::TimedOut) return got;
      if (r == Received::Closed) {
        got.closed = true;
        return got;
      }
      if (whole(got.bytes)) return got;
    }
  }

  static bool whole(const std::string& bytes) {
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const auto at = bytes.find("Content-Length: ");
    if (at == std::string::npos || at > end) return false;
    return bytes.size() - (end + 4) >= std::stoull(bytes.substr(at + 16, 20));
  }
};

std::string postHead(std::size_t length, const std::string& path = "/MRV52800.rdmConsContResc",
                     const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n" + extra + "\r\n";
}

std::string post(const std::string& body) { return postHead(body.size()) + body; }

// An HTTP answer cut into its status and body (the connection was closed).
struct HttpAnswer {
  int status = 0;
  std::string body;
};

HttpAnswer parseAnswer(const std::string& bytes) {
  HttpAnswer a;
  if (bytes.rfind("HTTP/1.1 ", 0) != 0 || bytes.size() < 12) return a;
  a.status = std::atoi(bytes.c_str() + 9);
  // A cut answer has no body to judge: it is no result and no error either.
  const testing_server::RawBody body = testing_server::rawBody(bytes);
  if (body.whole) a.body = body.text;
  return a;
}

// True when the bytes hold a JSON-RPC success: what a hostile request must never get.
bool isResult(const std::string& bytes) {
  const HttpAnswer a = parseAnswer(bytes);
  if (a.status != 200) return false;
  try {
    return rpc::decodeResponse(a.body).ok;
  } catch (const std::exception&) {
    return false;
  }
}

// A JSON-RPC error answer, an HTTP error status, or a connection closed
// without a result.
::testing::AssertionResult refused(const Raw::Got& got) {
  if (isResult(got.bytes)) return ::testing::AssertionFailure() << "answered with a result: " << got.bytes.substr(0, 300);
  const HttpAnswer a = parseAnswer(got.bytes);
  if (a.status >= 400 && a.body.empty()) return ::testing::AssertionSuccess();
  if (!a.body.empty()) {
    try {
      const rpc::Response r = rpc::decodeResponse(a.body);
      if (!r.ok && r.code != 0 && !r.message.empty()) return ::testing::AssertionSuccess();
    } catch (const std::exception&) {
    }
  }
  if (got.closed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "neither a JSON-RPC error nor a closed connection: "
                                       << got.bytes.substr(0, 300);
}

const std::vector<std::string> kInjections{
    "' OR '1'='1",
    "000001' OR 1=1 --",
    "'); DROP TABLE RESCLINPROD; --",
    "1; DELETE FROM CLIENTE",
    "\" OR \"\"=\"",
    "') UNION SELECT CDCLIENTE, NMFANTCLIE FROM CLIENTE --",
    "000001\\' OR 1=1 --",
    "%",
    "_",
    "*",
    "000001/1' --",
    "$1",
    "?",
    "\x01\x02",
    std::string("a\0b", 3),
    "'||(SELECT NMRAZSOCCLIE FROM CLIENTE LIMIT 1)||'",
    "IMP' AND SLEEP(5) --",
    "'; UPDATE RESCLINPROD SET DSCONTLINPRESC = 'pwned'; --",
};

class Hostile : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
    database = std::make_unique<TestDatabase>(GetParam());
    seedSmall(database->db());
    server::HttpOptions o = TestServer::quiet();
    o.maxBody = kMaxBody;
    o.requestTimeoutMs = kRequestTimeoutMs;
    server = std::make_unique<TestServer>(database->db(), o);
    before = dumpDatabase(database->db());
  }
  void TearDown() override {
    if (!server) return;
    EXPECT_TRUE(serving()) << "the server stopped answering";
    EXPECT_EQ(dumpDatabase(database->db()), before) << "the database changed";
  }

  // A plain read still works, and the health check answers.
  bool serving() {
    auto r = server->call("GetPesqLinhaProd", {js(""), js("T")});
    return r.status == 200 && r.rpc.ok && server->health() == 200;
  }
  int errorOf(const std::string& body) {
    auto r = server->post(body);
    EXPECT_FALSE(r.rpc.ok) << body.substr(0, 200) << " -> " << r.body.substr(0, 300);
    EXPECT_FALSE(r.rpc.message.empty()) << r.body.substr(0, 300);
    return r.rpc.code;
  }
  int callError(const std::string& method, const std::vector<std::string>& params) {
    return errorOf(rpc::encodeRequest(1, method, params));
  }
  std::size_t rowsOf(const std::string& method, const std::vector<std::string>& params) {
    auto r = server->call(method, params);
    EXPECT_TRUE(r.rpc.ok) << method << " -> " << r.body.substr(0, 300);
    return r.rpc.ok ? wire::decodePacket(r.rpc.result).rows.size() : 0;
  }
  Raw::Got exchange(const std::string& bytes, std::chrono::milliseconds wait = 10s) {
    Raw c(server->port());
    EXPECT_TRUE(c.ok());
    c.send(bytes);
    return c.read(wait);
  }
  std::string reasonOf(const std::string& client, const std::string& line) {
    std::string out = "<absent>";
    database->db().acquire()->query("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE = ? AND CDLINPCLIE = ?",
                                    {client, line}, [&](const server::Row& r) {
                                      out = r.isNull(0) ? "<null>" : std::string(r.text(0));
                                    });
    return out;
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<TestServer> server;
  std::string before;
};

// ---------------------------------------------------------------- injection

TEST_P(Hostile, InjectionInEveryListSelectsNothingMore) {
  const std::string all = "T", list = " ";
  const double ini = kJan01_2019, fin = kApr01;
  // With each payload as a key beside one real key, every list selects what
  // the real key alone selects: the payload is a key like any other.
  struct Read {
    const char* method;
    std::size_t listIndex;  // the list under attack; the other list is "all"
    std::string realKey;
  };
  const std::vector<Read> reads{
      {"GetPesqLinhaProd", 0, "000001"}, {"GetLinhaProduto", 0, "000001"}, {"GetLinhaProduto", 2, "000001/1"},
      {"GetServico", 0, "000002"},       {"GetServico", 2, "IMP"},
  };
  auto params = [&](const Read& r, const std::string& listText) {
    std::vector<std::string> p;
    if (std::string(r.method) == "GetPesqLinhaProd") return std::vector<std::string>{js(listText), js(list)};
    p = {js(""), js(all), js(""), js(all), num(ini), num(fin)};
    p[r.listIndex] = js(listText);
    p[r.listIndex + 1] = js(list);
    return p;
  };
  for (const Read& r : reads) {
    const std::size_t real = rowsOf(r.method, params(r, wire::formatKeyList({r.realKey})));
    ASSERT_GT(real, 0u) << r.method << " " << r.realKey;
    for (const std::string& payload : kInjections) {
      SCOPED_TRACE(std::string(r.method) + " list " + std::to_string(r.listIndex + 1) + ": " + payload);
      // As a key of a well-formed list.
      auto reply = server->call(r.method, params(r, wire::formatKeyList({r.realKey, payload})));
      ASSERT_EQ(reply.status, 200);
      if (reply.rpc.ok)
        EXPECT_EQ(wire::decodePacket(reply.rpc.result).rows.size(), real);
      else  // PostgreSQL has no text with a NUL in it; refusing it is fine
        EXPECT_NE(reply.rpc.code, 0);
      // As the list text itself, where it is no list at all.
      auto raw = server->call(r.method, params(r, payload));
      EXPECT_FALSE(raw.rpc.ok && !wire::decodePacket(raw.rpc.result).rows.empty()) << raw.body.substr(0, 200);
      // As the flag.
      auto flagged = params(r, "");
      flagged[r.listIndex + 1] = js(payload);
      EXPECT_EQ(errorOf(rpc::encodeRequest(1, r.method, flagged)), rpc::InvalidParams);
    }
  }
}

TEST_P(Hostile, InjectionInChangeSetKeysAndColumnsIsRefused) {
  auto change = [](const std::string& keyA, const std::string& valueA, const std::string& keyB,
                   const std::string& valueB, const std::string& column, const std::string& reason) {
    return R"({"changes":[{"key":{)" + js(keyA) + ":" + js(valueA) + "," + js(keyB) + ":" + js(valueB) +
           R"(},"old":{)" + js(column) + R"(:null},"new":{)" + js(column) + ":" + js(reason) + "}}]}";
  };
  for (const std::string& payload : kInjections) {
    SCOPED_TRACE(payload);
    // In a key's value: no row has that key (and a NUL is no text of the database).
    const int noRow = payload.find('\0') == std::string::npos ? rpc::UnknownRow : rpc::InvalidParams;
    EXPECT_EQ(callError("SetDescResi", {change("CDCLIENTE", payload, "CDLINPCLIE", "1", "DSCONTLINPRESC", "x")}), noRow);
    EXPECT_EQ(callError("SetDescResi", {change("CDCLIENTE", "000001", "CDLINPCLIE", payload, "DSCONTLINPRESC", "x")}),
              noRow);
    // In a key's name: the key is then incomplete.
    EXPECT_EQ(callError("SetDescResi", {change("CDCLIENTE", "000001", "CDLINPCLIE = CDLINPCLIE OR " + payload, "1",
                                               "DSCONTLINPRESC", "x")}),
              rpc::InvalidParams);
    // In a column's name: only the reason may change.
    EXPECT_EQ(callError("SetDescResi", {change("CDCLIENTE", "000001", "CDLINPCLIE", "1",
                                               "DSCONTLINPRESC = 'x', NMFANTCLIE" + payload, "x")}),
              noRow == rpc::UnknownRow ? rpc::ReadOnlyColumn : rpc::InvalidParams);
    const std::string service = R"({"changes":[{"key":{"NRPROPOSFAS":)" + js(payload) +
                                R"(,"NRVERPROPFAS":"01","CDTIPOSERV":"IMP","NRSERVCONT":"001"},)"
                                R"("old":{"DSCONTSERVRESC":null},"new":{"DSCONTSERVRESC":"x"}}]})";
    EXPECT_EQ(callError("SetDescServico", {service}), noRow);
  }
  // A good change and a hostile one in the same set: the good one is not kept.
  const std::string mixed =
      R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"gravado?"}},)"
      R"({"key":{"CDCLIENTE":"000002' OR '1'='1","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]})";
  EXPECT_EQ(callError("SetDescResi", {mixed}), rpc::UnknownRow);
  EXPECT_EQ(reasonOf("000001", "1"), "<null>");
}

TEST_P(Hostile, TextWithANulIsRefusedInAChangeSet) {
  // libpq takes texts up to their first NUL: "000001\0zzz" would be the key
  // 000001 there, and "a\0b" the reason "a". Neither may reach a database.
  const std::string keyed = R"({"changes":[{"key":{"CDCLIENTE":"000001\u0000zzz","CDLINPCLIE":"1"},)"
                            R"("old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]})";
  EXPECT_EQ(callError("SetDescResi", {keyed}), rpc::InvalidParams);
  const std::string reason = R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},)"
                             R"("old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"a\u0000b"}}]})";
  EXPECT_EQ(callError("SetDescResi", {reason}), rpc::InvalidParams);
  const std::string named = R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},)"
                            R"("old":{"DSCONTLINPRESC\u0000X":null},"new":{"DSCONTLINPRESC\u0000X":"x"}}]})";
  EXPECT_EQ(callError("SetDescResi", {named}), rpc::InvalidParams);
}

TEST_P(Hostile, InjectionInAReasonIsStoredAsPlainText) {
  std::string stored = "null";  // each store starts from the reason the one before left
  for (const std::string& payload : kInjections) {
    if (payload.find('\0') != std::string::npos) continue;  // refused, see below
    SCOPED_TRACE(payload);
    const std::string set = R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":)" +
                            stored + R"(},"new":{"DSCONTLINPRESC":)" + js(payload) + "}}]}";
    auto r = server->call("SetDescResi", {set});
    ASSERT_TRUE(r.rpc.ok) << r.body;
    EXPECT_EQ(r.rpc.result, R"({"applied":1})");
    EXPECT_EQ(reasonOf("000001", "1"), payload);
    stored = js(payload);
  }
  // Back as it was: then nothing else may differ (TearDown compares).
  database->db().acquire()->execute(
      "UPDATE RESCLINPROD SET DSCONTLINPRESC = NULL WHERE CDCLIENTE = '000001' AND CDLINPCLIE = '1'", {});
}

// ---------------------------------------------------------------- kinds and counts

TEST_P(Hostile, WrongKindsAndCountsAreInvalidParams) {
  const std::string okSet =
      R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]})";
  struct Case {
    const char* what;
    std::string body;
    int code;
  };
  auto call = [](const std::string& method, const std::string& params) {
    return R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":)" + params + "}";
  };
  const std::string d = "44197,44561";
  const std::vector<Case> cases{
      {"no params", call("GetLinhaProduto", "[]"), rpc::InvalidParams},
      {"five params", call("GetLinhaProduto", R"(["","T","","T",44197])"), rpc::InvalidParams},
      {"seven params", call("GetLinhaProduto", R"(["","T","","T",)" + d + ",1]"), rpc::InvalidParams},
      {"list as number", call("GetLinhaProduto", R"([1,"T","","T",)" + d + "]"), rpc::InvalidParams},
      {"list as list", call("GetServico", R"([["000001"]," ","","T",)" + d + "]"), rpc::InvalidParams},
      {"flag as bool", call("GetServico", R"(["",true,"","T",)" + d + "]"), rpc::InvalidParams},
      {"flag as null", call("GetPesqLinhaProd", R"(["",null])"), rpc::InvalidParams},
      {"flag as word", call("GetPesqLinhaProd", R"(["","TODOS"])"), rpc::InvalidParams},
      {"date as text", call("GetLinhaProduto", R"(["","T","","T","44197",44561])"), rpc::InvalidParams},
      {"date as null", call("GetServico", R"(["","T","","T",44197,null])"), rpc::InvalidParams},
      {"date as object", call("GetServico", R"(["","T","","T",{},44561])"), rpc::InvalidParams},
      {"change set missing", call("SetDescResi", "[]"), rpc::InvalidParams},
      {"two change sets", call("SetDescResi", "[" + okSet + "," + okSet + "]"), rpc::InvalidParams},
      {"change set as number", call("SetDescResi", "[1]"), rpc::InvalidParams},
      {"change set as list", call("SetDescServico", "[[]]"), rpc::InvalidParams},
      {"change set as text of no JSON", call("SetDescResi", R"(["{changes:"])"), rpc::InvalidParams},
      {"changes as object", call("SetDescResi", R"([{"changes":{}}])"), rpc::InvalidParams},
      {"key value as number",
       call("SetDescResi",
            R"([{"changes":[{"key":{"CDCLIENTE":1,"CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]}])"),
       rpc::InvalidParams},
      {"key of the other table",
       call("SetDescResi",
            R"([{"changes":[{"key":{"NRPROPOSFAS":"P100","NRVERPROPFAS":"01"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]}])"),
       rpc::InvalidParams},
      {"reason as number",
       call("SetDescResi",
            R"([{"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":5}}]}])"),
       rpc::InvalidParams},
      {"reason as object",
       call("SetDescResi",
            R"([{"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":{}}}]}])"),
       rpc::InvalidParams},
      {"reason too long",
       call("SetDescResi", R"([{"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},)"
                           R"("new":{"DSCONTLINPRESC":")" +
                               std::string(1001, 'a') + R"("}}]}])"),
       rpc::ReasonTooLong},
      {"params by an unknown name", R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":{"a":1}})",
       rpc::InvalidParams},
      {"params as text", R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":"T"})", rpc::InvalidRequest},
      {"method as number", R"({"jsonrpc":"2.0","id":1,"method":5,"params":[]})", rpc::InvalidRequest},
      {"version 1.0", R"({"jsonrpc":"1.0","id":1,"method":"GetPesqLinhaProd","params":["","T"]})", rpc::InvalidRequest},
      {"no version", R"({"id":1,"method":"GetPesqLinhaProd","params":["","T"]})", rpc::InvalidRequest},
      {"id as object", R"({"jsonrpc":"2.0","id":{},"method":"GetPesqLinhaProd","params":["","T"]})", rpc::InvalidRequest},
      {"empty batch", "[]", rpc::InvalidRequest},
      {"a number", "42", rpc::InvalidRequest},
      {"unknown method", call("DropEverything", "[]"), rpc::MethodNotFound},
      {"method of a base class", call("__proto__", "[]"), rpc::MethodNotFound},
      {"empty body", "", rpc::ParseError},
      {"not JSON", "SELECT * FROM CLIENTE", rpc::ParseError},
      {"JSON cut short", call("GetPesqLinhaProd", R"(["","T")"), rpc::ParseError},
      {"text after the object", call("GetPesqLinhaProd", R"(["","T"])") + "{}", rpc::ParseError},
      {"invalid UTF-8", call("GetPesqLinhaProd", "[\"\xff\xfe\",\"T\"]"), rpc::ParseError},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.body), c.code) << c.what;
}

// ---------------------------------------------------------------- deep and huge

TEST_P(Hostile, DeepAndHugeJsonIsRefusedOrAnswered) {
  const auto nest = [](std::size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  // Deeper than any parser here accepts.
  EXPECT_EQ(errorOf(R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":[)" + nest(100000, "1") + "]}"),
            rpc::ParseError);
  std::string deepObject;
  for (int i = 0; i < 50000; ++i) deepObject += R"({"a":)";
  deepObject += "1" + std::string(50000, '}');
  EXPECT_EQ(errorOf(R"({"jsonrpc":"2.0","id":1,"method":"SetDescResi","params":[)" + rpc::quoted(deepObject) + "]}"),
            rpc::InvalidParams);
  // Deep but within the request parser's limit, where a change set's value is expected.
  EXPECT_EQ(callError("SetDescResi", {R"({"changes":[{"key":{"CDCLIENTE":)" + nest(500, "\"000001\"") +
                                      R"(,"CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]})"}),
            rpc::InvalidParams);

  // Huge, under the body limit.
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; ++i) keys.push_back("k" + std::to_string(i) + "' OR '1'='1");
  const std::string bigList = wire::formatKeyList(keys);
  ASSERT_LT(bigList.size(), kMaxBody - 1000);
  EXPECT_EQ(rowsOf("GetPesqLinhaProd", {js(bigList), js(" ")}), 0u);
  EXPECT_EQ(rowsOf("GetLinhaProduto", {js(bigList), js(" "), js(""), js("T"), num(0), num(kApr01)}), 0u);
  EXPECT_EQ(callError("SetDescResi", {R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},)"
                                      R"("old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":)" +
                                      js(std::string(3u << 20, 'x')) + "}}]}"}),
            rpc::ReasonTooLong);
  EXPECT_EQ(callError(std::string(3u << 20, 'M'), {}), rpc::MethodNotFound);
  std::string manyParams = "[";
  for (int i = 0; i < 200000; ++i) manyParams += i ? ",1" : "1";
  manyParams += "]";
  EXPECT_EQ(errorOf(R"({"jsonrpc":"2.0","id":1,"method":"GetServico","params":)" + manyParams + "}"), rpc::InvalidParams);
  // A change set of twenty thousand rows that do not exist: nothing is written.
  std::string bigSet = R"({"changes":[)";
  for (int i = 0; i < 20000; ++i)
    bigSet += std::string(i ? "," : "") + R"({"key":{"CDCLIENTE":"x)" + std::to_string(i) +
              R"(","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"y"}})";
  bigSet += "]}";
  EXPECT_EQ(callError("SetDescResi", {bigSet}), rpc::UnknownRow);
}

// ---------------------------------------------------------------- HTTP

TEST_P(Hostile, BodiesOverTheLimitAreRefused) {
  // Announced over the limit: refused on the head alone.
  const HttpAnswer a = parseAnswer(exchange(postHead(kMaxBody + 1)).bytes);
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(rpc::decodeResponse(a.body).code, rpc::BodyTooLarge) << a.body;
  EXPECT_TRUE(refused(exchange(postHead(kMaxBody * 100))));
  {  // Sent whole: the server may answer and close before the client has sent it all.
    Raw c(server->port());
    c.send(postHead(kMaxBody + 1) + std::string(kMaxBody + 1, ' '));
    EXPECT_TRUE(refused(c.read(10s)));
  }
  EXPECT_TRUE(refused(exchange(postHead(0).replace(postHead(0).find("Content-Length: 0"), 17,
                                                   "Content-Length: 99999999999999999999999"))));
  // Chunked, growing past the limit.
  Raw c(server->port());
  ASSERT_TRUE(c.ok());
  c.send("POST /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  const std::string chunk(1u << 16, 'a');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  for (std::size_t sent = 0; sent <= kMaxBody + chunk.size(); sent += chunk.size())
    if (!c.send(size + chunk + "\r\n")) break;
  c.send("0\r\n\r\n");
  EXPECT_TRUE(refused(c.read(10s)));
}

TEST_P(Hostile, BrokenHttpIsRefused) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":["","T"]})";
  const std::vector<std::pair<const char*, std::string>> cases{
      {"garbage", "GARBAGE\r\n\r\n"},
      {"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)},
      {"no version", "POST /MRV52800.rdmConsContResc\r\n\r\n"},
      {"negative length", postHead(0).replace(postHead(0).find("Content-Length: 0"), 17, "Content-Length: -5") + body},
      {"length of letters", postHead(0).replace(postHead(0).find("Content-Length: 0"), 17, "Content-Length: abc") + body},
      {"length short of the body", postHead(10) + body},
      {"bad chunk size",
       "POST /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body + "\r\n0\r\n\r\n"},
      {"header line of 100 KB", "POST /MRV52800.rdmConsContResc HTTP/1.1\r\nX-A: " + std::string(100000, 'a') + "\r\n\r\n"},
      {"path of 100 KB", "POST /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"ten thousand headers",
       [] {
         std::string s = "POST /MRV52800.rdmConsContResc HTTP/1.1\r\n";
         for (int i = 0; i < 10000; ++i) s += "X-" + std::to_string(i) + ": v\r\n";
         return s + "\r\n";
       }()},
      {"other remote module", postHead(body.size(), "/MRV99999.rdmOutro") + body},
      {"path that is no text", postHead(body.size(), "/%FF%FE%00") + body},
      {"GET of the module", "GET /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
      {"DELETE", "DELETE /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& [what, bytes] : cases) EXPECT_TRUE(refused(exchange(bytes))) << what;
  // A path that is no text still gets a message that decodes.
  const HttpAnswer a = parseAnswer(exchange(postHead(body.size(), "/%FF%FE%01") + body).bytes);
  EXPECT_EQ(rpc::decodeResponse(a.body).code, rpc::MethodNotFound) << a.body;
}

TEST_P(Hostile, SlowAndSilentConnectionsDoNotStarveOthers) {
  // More connections than a fixed pool of threads would have, each holding
  // its request open: half drip a byte of their head now and then, half say nothing.
  constexpr int kSlow = 80;
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Raw>(server->port()));
    ASSERT_TRUE(slow.back()->ok());
    if (i % 2 == 0) slow.back()->send("POST /MRV52800.rdmConsContResc HTTP/1.1\r\nX-Slow: ");
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (int i = 0; i < kSlow; i += 2) slow[i]->send("a");
      std::this_thread::sleep_for(300ms);
    }
  });
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < 10; ++i) {
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(20s);
    client.set_connection_timeout(20s);
    auto res = client.Post("/MRV52800.rdmConsContResc", rpc::encodeRequest(1, "GetPesqLinhaProd", {js(""), js("T")}),
                           "application/json");
    ASSERT_TRUE(res) << "call " << i << " got no answer while slow connections were open";
    EXPECT_TRUE(rpc::decodeResponse(res->body).ok);
  }
  done = true;
  drip.join();
  // The silent ones are closed by the server once its read time limit passes.
  for (int i = 1; i < kSlow; i += 2) EXPECT_TRUE(slow[i]->read(30s).closed) << "silent connection " << i;
}

TEST_P(Hostile, HalfClosedAndAbandonedConnections) {
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":["","T"]})";
  {  // A whole request, then the client's half closed. cpp-httplib writes to
     // no peer that has shut its side: the call runs, the connection just ends,
     // before the answer or, when the answer's head left before the server saw
     // the shut side, as a cut answer (never a well-formed partial one).
    Raw c(server->port());
    c.send(postHead(body.size()) + body);
    c.shutWrite();
    const Raw::Got got = c.read(10s);
    EXPECT_TRUE(got.closed);
    const bool cut = !got.bytes.empty() && !testing_server::rawBody(got.bytes).whole;
    EXPECT_TRUE(got.bytes.empty() || isResult(got.bytes) || cut) << got.bytes.substr(0, 200);
  }
  {  // Half a request, then the client's half closed: no answer, the connection ends.
    Raw c(server->port());
    c.send(postHead(body.size()) + body.substr(0, body.size() / 2));
    c.shutWrite();
    EXPECT_TRUE(refused(c.read(10s)));
  }
  {  // Half a head, then closed.
    Raw c(server->port());
    c.send("POST /MRV52800.rdmConsContResc HTTP/1.1\r\nContent-Le");
    c.shutWrite();
    EXPECT_TRUE(refused(c.read(10s)));
  }
  // Reset at once, and reset while the server is writing a large answer.
  for (int i = 0; i < 100; ++i) Raw(server->port()).reset();
  for (int i = 0; i < 50; ++i) {
    Raw c(server->port());
    c.send(post(rpc::encodeRequest(1, "GetLinhaProduto", {js(""), js("T"), js(""), js("T"), num(0), num(kApr01)})));
    if (i % 2) c.read(1ms);
    c.reset();
  }
}

TEST_P(Hostile, ThousandsOfConnectionsAtOnce) {
  // Both ends of every connection live in this process.
  const long descriptors = raiseDescriptorLimit();
  int n = static_cast<int>(std::min<long>(2000, (descriptors - 300) / 2));
  ASSERT_GE(n, 100) << "descriptor limit too low for this test: " << descriptors;
  if (n < 2000) std::fprintf(stderr, "descriptor limit %ld: %d connections only\n", descriptors, n);
  // A burst beyond what the kernel can queue for any server is dropped and
  // left to TCP's retransmissions, which no limit of the server covers.
  const int queued = kernelQueueLimit();
  if (queued < n) {
    std::fprintf(stderr, "the kernel queues %d connections: %d connections only\n", queued, queued);
    n = queued;
  }

  ConnectionBurst burst(server->port(), n);
  ASSERT_EQ(burst.failure(), "");
  burst.exchange(post(rpc::encodeRequest(1, "GetPesqLinhaProd", {js("'000001'"), js(" ")})), 180s);
  std::string others;
  EXPECT_EQ(burst.answered(isResult, others), n) << "of " << n << " connections opened at once; the others:" << others;
}

INSTANTIATE_TEST_SUITE_P(Backends, Hostile, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
