// A read's answer leaves the server in chunks while its statement steps, over
// real HTTP, on SQLite and (when a cluster is given) on PostgreSQL: the bytes
// are those the whole answer would have had; a store's answer keeps its
// length; a failure before the first chunk answers a JSON-RPC error, one after
// it cuts the answer; a reader stalled in the middle holds up no other read or
// store, and one that leaves gives its database connection back to the pool.
#include "raw_http.h"
#include "server_fixture.h"

#include "server/Demo.h"
#include "server/RpcEndpoint.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_server;
namespace rpc = wire::rpc;

namespace {

constexpr std::size_t kChunk = 4096;  // many chunks from a small database

server::HttpOptions chunked() {
  server::HttpOptions o = TestServer::quiet();
  o.answerChunk = kChunk;
  return o;
}

std::string everything(const char* method) {
  return rpc::encodeRequest(7, method, {js(""), js("T"), js(""), js("T"), num(0), num(2958465)});
}

// The bytes a raw client gets for `request` until the server closes.
std::string rawExchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string bytes = "POST /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                              std::to_string(request.size()) + "\r\nConnection: close\r\n\r\n" + request;
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
      char buf[65536];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return got;
}

class StreamedAnswer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
  }
};

TEST_P(StreamedAnswer, AStreamedAnswerHasTheBytesOfTheWholeOne) {
  TestDatabase db(GetParam());
  server::fillDemo(db.db(), {12, 400, 400, 5});
  TestServer server(db.db(), chunked());
  server::Service buffered(db.db());
  const auto whole = [&](const std::string& request) {
    return server::answerRpc(buffered, request, std::chrono::seconds(30), [](auto&&...) {}).body;
  };

  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(std::chrono::seconds(60));
  const std::string reads[] = {
      everything("GetLinhaProduto"),
      everything("GetServico"),
      rpc::encodeRequest(8, "GetPesqLinhaProd", {js(""), js("T")}),
      // A batch: a packet, a refusal and a second packet, in one answer.
      "[" + everything("GetServico") + "," + rpc::encodeRequest(9, "GetServico", {js("x")}) + "," +
          everything("GetLinhaProduto") + "]",
  };
  for (const std::string& request : reads) {
    SCOPED_TRACE(request.substr(0, 80));
    const auto res = client.Post("/MRV52800.rdmConsContResc", request, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_GT(res->body.size(), 4 * kChunk) << "a few chunks at least";
    EXPECT_EQ(res->body, whole(request));
  }

  // A store's answer is small: it comes whole, with its length.
  const auto store = client.Post("/MRV52800.rdmConsContResc",
                                 rpc::encodeRequest(10, "SetDescResi", {R"({"changes":[]})"}), "application/json");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->body, R"({"jsonrpc":"2.0","id":10,"result":{"applied":0}})");
  EXPECT_EQ(store->get_header_value("Content-Length"), std::to_string(store->body.size()));
}

// A client that sends a read and then reads no more than `bytes` of its
// answer: the server is left in the middle of the statement, writing.
class StalledClient {
 public:
  StalledClient(int port, const std::string& request, std::size_t bytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;  // a small window: the server cannot write far ahead
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    const std::string head = "POST /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(request.size()) + "\r\n\r\n" + request;
    if (::send(fd_, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return;
    char buf[4096];
    while (bytes_.size() < bytes) {
      const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, bytes - bytes_.size()), 0);
      if (n <= 0) return;
      bytes_.append(buf, static_cast<std::size_t>(n));
    }
  }
  ~StalledClient() { leave(); }
  std::size_t got() const { return bytes_.size(); }
  // Reads on to the end of the answer (or until the server closes).
  RawBody rest() {
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) {
      bytes_.append(buf, static_cast<std::size_t>(n));
      if (bytes_.size() >= 5 && bytes_.compare(bytes_.size() - 5, 5, "0\r\n\r\n") == 0 && rawBody(bytes_).whole) break;
    }
    return rawBody(bytes_);
  }
  // Goes with a reset, its answer unread.
  void leave() {
    if (fd_ < 0) return;
    linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::string bytes_;
};

TEST_P(StreamedAnswer, AStalledReaderHoldsUpNoOtherCallAndOneThatLeavesGivesItsConnectionBack) {
  server::DbOptions two;
  two.poolSize = 2;
  TestDatabase db(GetParam(), two);
  // An answer of megabytes, more than loopback's buffers hold.
  server::fillDemo(db.db(), {40, 100, 24000, 6});
  TestServer server(db.db(), chunked());
  std::string store;
  db.db().acquire()->query("SELECT CDCLIENTE, CDLINPCLIE FROM RESCLINPROD ORDER BY CDCLIENTE, CDLINPCLIE LIMIT 1", {},
                           [&](const server::Row& r) {
                             store = R"({"changes":[{"key":{"CDCLIENTE":)" + js(std::string(r.text(0))) +
                                     R"(,"CDLINPCLIE":)" + js(std::string(r.text(1))) +
                                     R"(},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"Lido em paralelo"}}]})";
                           });
  db.db().acquire()->execute("UPDATE RESCLINPROD SET DSCONTLINPRESC = NULL", {});

  // Several chunks in: its statement is stepping, its connection taken.
  const std::size_t begun = 4 * kChunk;
  auto first = std::make_unique<StalledClient>(server.port(), everything("GetServico"), begun);
  // (Were reads serialised, the calls below would wait until the server gave
  // up on this one, and its answer would come back cut.)
  ASSERT_EQ(first->got(), begun);
  // Reads and a store go on, on the other connection, whole.
  const auto pick = server.call("GetPesqLinhaProd", {js(""), js("T")});
  EXPECT_TRUE(pick.rpc.ok) << pick.body.substr(0, 300);
  const auto stored = server.call("SetDescResi", {store});
  EXPECT_NE(stored.body.find("\"applied\":1"), std::string::npos) << stored.body.substr(0, 300);
  const auto whole = server.post(everything("GetServico"));
  ASSERT_TRUE(whole.rpc.ok) << whole.body.substr(0, 300);
  EXPECT_GT(whole.body.size(), std::size_t(4) << 20);

  // Meanwhile the stalled answer waited, neither given up nor cut.
  const RawBody waited = first->rest();
  EXPECT_TRUE(waited.whole);
  EXPECT_EQ(waited.text, whole.body);

  // One that leaves in the middle gives its connection back: with another
  // reader stalled, a call still finds one free.
  StalledClient(server.port(), everything("GetServico"), begun).leave();
  StalledClient second(server.port(), everything("GetServico"), begun);
  ASSERT_EQ(second.got(), begun);
  const auto again = server.post(everything("GetServico"));
  ASSERT_TRUE(again.rpc.ok) << again.body.substr(0, 300);
  EXPECT_EQ(again.body, whole.body);
}

// Only SQLite keeps text that is not UTF-8; the packet writer refuses it, which
// makes a failure in the middle of a read at a row of the test's choosing.
TEST(StreamedAnswerSqlite, AFailureBeforeTheFirstChunkIsAnErrorAndAfterItACut) {
  TestDatabase db("sqlite");
  server::fillDemo(db.db(), {12, 50, 400, 5});
  TestServer server(db.db(), chunked());
  const std::string request = everything("GetServico");
  const auto good = server.post(request);
  ASSERT_TRUE(good.rpc.ok);
  const wire::Packet packet = wire::decodePacket(good.rpc.result);
  ASSERT_GT(packet.rows.size(), 300u);

  // The rows of the answer by their key, the last four columns.
  const auto spoil = [&](std::size_t row) {
    const auto& r = packet.rows.at(row);
    const auto key = [&](std::size_t back) { return std::get<std::string>(r[r.size() - back]); };
    db.db().acquire()->execute(
        "UPDATE RESCSERV SET DSCONTSERVRESC = CAST(X'4d6f7469766f20ff' AS TEXT) WHERE NRPROPOSFAS = ? AND "
        "NRVERPROPFAS = ? AND CDTIPOSERV = ? AND NRSERVCONT = ?",
        {key(4), key(3), key(2), key(1)});
  };
  spoil(0);
  const auto early = server.post(request);
  EXPECT_FALSE(early.rpc.ok);
  EXPECT_EQ(early.rpc.code, rpc::InternalError);
  EXPECT_NE(early.rpc.message.find("UTF-8"), std::string::npos) << early.rpc.message;

  // The first row fixed, a late one spoiled: the answer had begun.
  db.db().acquire()->execute("UPDATE RESCSERV SET DSCONTSERVRESC = NULL WHERE DSCONTSERVRESC = CAST(X'4d6f7469766f20ff' AS TEXT)", {});
  spoil(packet.rows.size() - 10);
  const std::string got = rawExchange(server.port(), request);
  ASSERT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 200);
  const RawBody body = rawBody(got);
  EXPECT_FALSE(body.whole) << "a cut answer never ends as a whole one";
  EXPECT_GT(body.text.size(), kChunk);
  EXPECT_EQ(body.text, good.body.substr(0, body.text.size())) << "what left is the answer's beginning";
  EXPECT_EQ(body.text.find("\"error\""), std::string::npos);

  // The connection goes on serving.
  EXPECT_TRUE(server.call("GetPesqLinhaProd", {js(""), js("T")}).rpc.ok);
}

INSTANTIATE_TEST_SUITE_P(Backends, StreamedAnswer, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
