// The mrv-server program against clients that would hold it: a request that
// trickles in is cut at the request limit with 408 whatever its pace; an
// answer to a malformed request ends its connection, so that what follows is
// never read as requests; idle and trickling connections beyond the server's
// threads give way to a new call, and idle ones stay open meanwhile.
#include "child_process.h"
#include "loopback_socket.h"

#include "wire/rpc.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace rpc = wire::rpc;
using namespace std::chrono_literals;
using testing_server::Child;
using testing_server::serverExe;

const std::string kPath = "/MRV52800.rdmConsContResc";

std::string postHead(std::size_t length) {
  return "POST " + kPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}
std::string post(const std::string& body) { return postHead(body.size()) + body; }
const std::string kCall = rpc::encodeRequest(1, "GetPesqLinhaProd", {rpc::quoted(""), rpc::quoted("T")});

// How many answers in `bytes` have come whole, each with its length or in chunks.
std::size_t wholeAnswers(const std::string& bytes) {
  std::size_t n = 0, at = 0;
  for (;;) {
    const auto head = bytes.find("\r\n\r\n", at);
    if (head == std::string::npos) return n;
    const std::string h = bytes.substr(at, head + 2 - at);
    std::size_t end = head + 4;
    std::smatch m;
    if (std::regex_search(h, m, std::regex(R"(\r\nContent-Length: (\d+)\r\n)", std::regex::icase))) {
      end += std::stoul(m[1]);
      if (bytes.size() < end) return n;
    } else if (h.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos) {
      for (;;) {
        const auto line = bytes.find("\r\n", end);
        if (line == std::string::npos) return n;
        const std::size_t size = std::strtoul(bytes.substr(end, line - end).c_str(), nullptr, 16);
        end = line + 2 + size + 2;
        if (bytes.size() < end) return n;
        if (size == 0) break;
      }
    }
    ++n;
    at = end;
  }
}

// The status lines of every answer in `bytes`.
std::vector<int> statuses(const std::string& bytes) {
  std::vector<int> out;
  static const std::regex line(R"(HTTP/1\.1 (\d{3}) )");
  for (std::sregex_iterator i(bytes.begin(), bytes.end(), line), end; i != end; ++i) out.push_back(std::stoi((*i)[1]));
  return out;
}

// A plain TCP connection to the server on loopback.
class Peer : public testing_server::LoopbackSocket {
 public:
  using LoopbackSocket::LoopbackSocket;

  // Whether the server has closed its side (waiting up to `wait`); what it
  // sent meanwhile is kept.
  bool closedWithin(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      switch (receive(until, got_)) {
        case Received::Bytes: continue;
        case Received::Closed: return true;
        case Received::TimedOut: return false;
      }
    }
  }
  // Reads until `count` whole answers have come, or `wait` passes.
  bool answerWithin(std::chrono::milliseconds wait, std::size_t count = 1) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (wholeAnswers(got_) < count)
      if (receive(until, got_) != Received::Bytes) return false;
    return true;
  }
  const std::string& got() const { return got_; }
  void forget() { got_.clear(); }

 private:
  std::string got_;
};

class UnrulyClients : public testing_server::DemoDatabaseTest {
 protected:
  UnrulyClients() : DemoDatabaseTest("mrv-unruly-") {}
  void TearDown() override {
    server.reset();
    DemoDatabaseTest::TearDown();
  }
  // Starts `mrv-server serve` over the demo database with `args`; returns its port.
  int serve(std::vector<std::string> args) {
    const fs::path portFile = dir / "port";
    fs::remove(portFile);
    std::vector<std::string> all{serverExe(), "serve", "--db", db, "--port", "0", "--port-file", portFile.string(),
                                 "--log-level", "off"};
    all.insert(all.end(), args.begin(), args.end());
    server = std::make_unique<Child>(all);
    return testing_server::portIn(portFile, 30s);
  }
  std::unique_ptr<Child> server;
};

// One byte every 100 ms, in each part of a request, against a limit of one
// second: each part keeps every read well within the limit, but the request
// as a whole is late. The connection must end with a 408 long before the
// client would stop (20 s).
TEST_F(UnrulyClients, ARequestThatTricklesIsCutAtTheLimit) {
  const int port = serve({"--request-timeout-ms", "1000"});
  ASSERT_GT(port, 0);
  struct Case {
    const char* part;
    std::string sentAtOnce;
    std::string trickled;
  };
  const std::vector<Case> cases{
      {"request line", "", post(kCall)},
      {"head", "POST " + kPath + " HTTP/1.1\r\nHost: x\r\n", "X-Slow: " + std::string(400, 'a') + "\r\n\r\n"},
      {"body", postHead(400), std::string(400, ' ')},
  };
  std::vector<std::unique_ptr<Peer>> peers;
  for (const Case& c : cases) {
    peers.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(peers.back()->ok());
    peers.back()->send(c.sentAtOnce);
  }
  std::vector<bool> closed(cases.size(), false);
  for (std::size_t sent = 0; sent < 200; ++sent) {
    bool open = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (closed[i]) continue;
      if (peers[i]->closedWithin(100ms / cases.size())) {
        closed[i] = true;
        continue;
      }
      open = true;
      peers[i]->send(cases[i].trickled.substr(sent % cases[i].trickled.size(), 1));
    }
    if (!open) break;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(closed[i]) << cases[i].part << ": still open after 20 s of trickling";
    EXPECT_EQ(statuses(peers[i]->got()), std::vector<int>{408}) << cases[i].part << ": " << peers[i]->got();
    EXPECT_NE(peers[i]->got().find("\r\nConnection: close\r\n"), std::string::npos) << cases[i].part;
    const auto body = peers[i]->got().find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << cases[i].part;
    EXPECT_EQ(rpc::decodeResponse(peers[i]->got().substr(body + 4)).code, rpc::RequestTimeout) << cases[i].part;
  }
}

// What follows a request the server could not take is no request of its own:
// the answer is the only one, says `Connection: close`, and the connection ends.
TEST_F(UnrulyClients, AnAnswerToAMalformedRequestEndsTheConnection) {
  const int port = serve({"--max-body", "2000"});
  ASSERT_GT(port, 0);
  const std::string next = post(kCall);
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const std::vector<Case> cases{
      {"header line of 1 MB", "POST " + kPath + " HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(1 << 20, 'a') + "\r\n\r\n" + next, 400},
      {"garbage", "GARBAGE\r\n\r\n" + next, 400},
      {"path of 100 KB", "POST /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n" + next, 414},
      {"body over the limit", postHead(3000) + std::string(3000, ' ') + next, 413},
      {"bad chunk size",
       "POST " + kPath + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + kCall + "\r\n0\r\n\r\n" + next,
       400},
  };
  for (const Case& c : cases) {
    Peer peer(port);
    ASSERT_TRUE(peer.ok());
    peer.send(c.bytes);
    EXPECT_TRUE(peer.closedWithin(10s)) << c.what << ": the connection stays open";
    EXPECT_EQ(statuses(peer.got()), std::vector<int>{c.status}) << c.what << ": " << peer.got().substr(0, 400);
    EXPECT_NE(peer.got().find("\r\nConnection: close\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(peer.got().find("Keep-Alive"), std::string::npos) << c.what;
  }
  // Well-formed requests one after the other keep their connection.
  Peer peer(port);
  peer.send(next + next);
  ASSERT_TRUE(peer.answerWithin(10s, 2));
  EXPECT_FALSE(peer.closedWithin(500ms));
  EXPECT_EQ(statuses(peer.got()), (std::vector<int>{200, 200}));
}

// Far more idle connections than the server has threads, some that never
// said anything and some after a call each: a new call and /health are
// answered at once (were they to wait for the idle ones to time out, 5 s
// each round, they would not be answered within the wait below), and the idle
// connections are still open and answer their next call.
TEST_F(UnrulyClients, IdleConnectionsBeyondTheThreadsGiveWayToACall) {
  const int port = serve({"--threads", "8"});
  ASSERT_GT(port, 0);
  constexpr int kIdle = 300;
  std::vector<std::unique_ptr<Peer>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(idle.back()->ok());
    if (i % 2 == 0) continue;
    idle.back()->send(post(kCall));
    ASSERT_TRUE(idle.back()->answerWithin(3s)) << "idle connection " << i << " got no answer to its first call";
    idle.back()->forget();
  }
  for (int i = 0; i < 10; ++i) {
    Peer health(port);
    health.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(health.answerWithin(3s)) << "health " << i << ": " << health.got();
    EXPECT_EQ(statuses(health.got()), std::vector<int>{200});
    Peer call(port);
    call.send(post(kCall));
    ASSERT_TRUE(call.answerWithin(3s)) << "call " << i << ": " << call.got();
    EXPECT_EQ(statuses(call.got()), std::vector<int>{200});
  }
  for (int i : {1, 151, 299}) {
    idle[i]->send(post(kCall));
    ASSERT_TRUE(idle[i]->answerWithin(3s)) << "idle connection " << i;
    EXPECT_EQ(statuses(idle[i]->got()), std::vector<int>{200});
  }
  server->signal(SIGTERM);
  EXPECT_EQ(server->wait(), 0);
}

// Requests trickling in on every thread, with a limit far longer than the
// wait below: once connections wait for a thread, the ones still arriving
// after a second are cut, and a new call is answered.
TEST_F(UnrulyClients, TricklingRequestsGiveWayWhenEveryThreadIsHeld) {
  const int port = serve({"--threads", "8", "--request-timeout-ms", "60000"});
  ASSERT_GT(port, 0);
  std::vector<std::unique_ptr<Peer>> slow;
  for (int i = 0; i < 16; ++i) {
    slow.push_back(std::make_unique<Peer>(port));
    ASSERT_TRUE(slow.back()->ok());
    slow.back()->send("POST " + kPath + " HTTP/1.1\r\nX-Slow: ");
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (auto& s : slow) s->send("a");
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(200ms);
  Peer call(port);
  call.send(post(kCall));
  const bool answered = call.answerWithin(5s);
  done = true;
  drip.join();
  ASSERT_TRUE(answered) << call.got();
  EXPECT_EQ(statuses(call.got()), std::vector<int>{200});
}

}  // namespace
