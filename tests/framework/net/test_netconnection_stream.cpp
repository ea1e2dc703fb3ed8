// Answers that stream into a record set through TNetConnection, from a small
// HTTP server of the test's own that sends a real answer whole (with its
// length, or chunked as large answers come), cuts it by dropping the
// connection at a chosen byte, ends it early, or sends it malformed; and from
// the real mrv-server (the executable beside this test), whose answer fails
// after its first chunk, is cut on its way by a proxy, or stops because the
// server is killed while it streams. A cut or malformed answer raises a
// Portuguese error that says where it stopped, and the record set keeps its
// rows, cursor and pending change.
#include "framework/net/CheckResultServ.h"
#include "framework/net/TNetConnection.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "wire/packet.h"
#include "wire/rpc.h"
#include "support/PortFile.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr int kRows = 3000;

std::string answerText() {
  wire::Packet p;
  p.fields = {{"NRSERV", wire::FieldKind::String, 5, true},
              {"NMSERV", wire::FieldKind::String, 80, false},
              {"DSMOTIVO", wire::FieldKind::String, 1000, false},
              {"VRHORA", wire::FieldKind::Float, 0, false}};
  char key[16];
  for (int i = 0; i < kRows; ++i) {
    std::snprintf(key, sizeof key, "%05d", i + 1);
    p.rows.push_back({std::string(key), "Serviço número " + std::to_string(i + 1),
                      i % 3 ? wire::Value(std::monostate{}) : wire::Value("Motivo \"" + std::to_string(i) + "\""),
                      (i + 1) * 1.25});
  }
  return wire::rpc::encodeResult("1", wire::encodePacket(p));
}

const std::string& answer() {
  static const std::string text = answerText();
  return text;
}

std::size_t after(const std::string& marker) {
  const std::size_t at = answer().find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return at + marker.size();
}

// Serves the answer at POST /whole-length, /whole-chunked, /cut-length/N and
// /cut-chunked/N (the first N bytes, then the connection drops), /short/N (the
// first N bytes as a whole body) and /malformed.
class AnswerServer {
 public:
  AnswerServer() {
    http_.set_tcp_nodelay(true);
    http_.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    http_.Post("/whole-length", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer(), "application/json");
    });
    http_.Post("/whole-chunked", [](const httplib::Request&, httplib::Response& res) { chunked(res, answer().size()); });
    http_.Post(R"(/cut-length/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t cut = std::stoul(req.matches[1]);
      res.set_content_provider(answer().size(), "application/json",
                               [cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // drops the connection
                                 sink.write(answer().data() + offset, std::min(length, cut - offset));
                                 return true;
                               });
    });
    http_.Post(R"(/cut-chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      chunked(res, std::stoul(req.matches[1]));
    });
    http_.Post(R"(/short/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(answer().substr(0, std::stoul(req.matches[1])), "application/json");
    });
    http_.Post("/malformed", [](const httplib::Request&, httplib::Response& res) {
      std::string text = answer();
      const std::size_t at = text.find(",3750]");  // the last value of row 3000
      text.replace(at, 6, ",\"3750\"]");
      res.set_content(text, "application/json");
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~AnswerServer() {
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  // The first `until` bytes in chunks of 1000; the connection drops there
  // unless that is the whole answer.
  static void chunked(httplib::Response& res, std::size_t until) {
    res.set_chunked_content_provider("application/json", [until](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= answer().size()) {
        sink.done();
        return true;
      }
      if (offset >= until) return false;
      sink.write(answer().data() + offset, std::min<std::size_t>({1000, until - offset, answer().size() - offset}));
      return true;
    });
  }

  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

class NetConnectionStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new AnswerServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    set.addField("NRSERV", wire::FieldKind::String, 5);
    set.addField("NMSERV", wire::FieldKind::String, 80);
    set.addField("DSMOTIVO", wire::FieldKind::String, 1000);
    set.addField("VRHORA", wire::FieldKind::Float);
    // What the set holds before the call: three rows, the cursor on the
    // second, and a posted change that waits to be stored.
    set.loadPacket(R"({"fields":[{"name":"NRSERV","kind":"string","key":true},{"name":"NMSERV","kind":"string"},)"
                   R"({"name":"DSMOTIVO","kind":"string"},{"name":"VRHORA","kind":"float"}],)"
                   R"("rows":[["a","Um",null,1],["b","Dois",null,2],["c","Três",null,3]]})");
    set.next();
    set.edit();
    set.fieldByName("DSMOTIVO").setAsString("Motivo digitado");
    set.post();
    pending = set.changeSet();
  }

  // The call as a screen makes it: the server's answer checked and loaded as
  // the set's whole data.
  void load(const QString& path, int port = 0, const QVariantList& params = {QString(" "), QString("T")}) {
    net.setServerName(path);
    net.setThrowException(false);
    net.setReadTimeoutMs(60000);
    net.OnBeforeConnect = [port](QObject* sender) {
      auto* c = static_cast<TNetConnection*>(sender);
      c->setHost("127.0.0.1");
      c->setPort(port ? port : server->port());
    };
    set.loadPacket(CheckResultServ(net.AppServer().call("GetServico", params), true, 0));
  }

  QString refusal(const QString& path, int port = 0, const QVariantList& params = {QString(" "), QString("T")}) {
    try {
      load(path, port, params);
    } catch (const toolkit::Error& e) {
      return e.message();
    }
    ADD_FAILURE() << path.toStdString() << " loaded";
    return {};
  }

  void expectSetAsItWas() {
    EXPECT_EQ(set.state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(set.recordCount(), 3);
    EXPECT_EQ(set.recNo(), 1);
    EXPECT_EQ(set.fieldByName("NMSERV").asString(), "Dois");
    EXPECT_EQ(set.fieldByName("DSMOTIVO").asString(), "Motivo digitado");
    EXPECT_EQ(set.changeCount(), 1);
    EXPECT_EQ(set.changeSet(), pending);
  }

  void expectWholeAnswerLoaded() {
    ASSERT_EQ(set.recordCount(), kRows);
    EXPECT_EQ(set.recNo(), 0);
    EXPECT_EQ(set.changeCount(), 0);
    EXPECT_EQ(set.fieldByName("DSMOTIVO").asString(), "Motivo \"0\"");
    set.last();
    EXPECT_EQ(set.fieldByName("NRSERV").asString(), "03000");
    EXPECT_EQ(set.fieldByName("NMSERV").asString(), QString::fromUtf8("Serviço número 3000"));
    EXPECT_EQ(set.fieldByName("VRHORA").asFloat(), 3750.0);
    EXPECT_TRUE(set.fieldByName("NRSERV").isKey());
  }

  static inline AnswerServer* server = nullptr;
  TNetConnection net;
  toolkit::RecordSet set;
  std::string pending;
};

TEST_F(NetConnectionStream, AWholeAnswerLoadsEveryRowWithItsLengthOrChunked) {
  load("whole-length");
  expectWholeAnswerLoaded();
  load("whole-chunked");
  expectWholeAnswerLoaded();
  EXPECT_EQ(net.Times().calls, 2);
  EXPECT_EQ(net.Times().bytes, 2 * answer().size());
  EXPECT_LE(net.Times().decodeMs, net.Times().totalMs);

  // A result kept and checked again gives a copy of its packet.
  const framework::ServerResult kept = net.AppServer().call("GetServico");
  wire::Payload copy = CheckResultServ(kept, true, 0);
  ASSERT_TRUE(copy.isPacket() && kept.payload.isPacket());
  EXPECT_EQ(copy.packet().rows, std::size_t(kRows));
  set.loadPacket(std::move(copy));
  expectWholeAnswerLoaded();
  EXPECT_EQ(kept.payload.packet().rows, std::size_t(kRows));
}

struct Cut {
  const char* name;
  std::size_t at;
  const char* where;
};

TEST_F(NetConnectionStream, ADroppedConnectionSaysWhereTheAnswerStoppedAndTheSetKeepsWhatItHad) {
  const Cut cuts[] = {
      {"in the envelope", 10, "no envelope da resposta"},
      {"in the fields", after("\"name\":\"DSMO"), "no descritor do campo 3"},
      {"inside a string", after("[\"01500\",\"Servi"), "na linha 1500, campo 2 (NMSERV), no meio de um texto"},
      {"between rows", after("2500]"), "depois da linha 2000"},
      {"inside a number", after(",3123.7"), "na linha 2499, campo 4 (VRHORA), no meio de um número"},
      {"before the last braces", answer().size() - 2, "depois da última linha (3000), antes do fim do pacote"},
  };
  for (const char* framing : {"cut-length", "cut-chunked"})
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(framing) + ", " + cut.name);
      const QString m = refusal(QStringLiteral("%1/%2").arg(framing).arg(cut.at));
      EXPECT_TRUE(m.contains(QStringLiteral("caiu durante a chamada GetServico"))) << m.toStdString();
      EXPECT_TRUE(m.contains(QStringLiteral("a resposta terminou antes do fim"))) << m.toStdString();
      EXPECT_TRUE(m.contains(QString::fromUtf8(cut.where))) << m.toStdString();
      EXPECT_TRUE(m.contains(QStringLiteral("127.0.0.1:%1").arg(server->port()))) << m.toStdString();
      expectSetAsItWas();
    }
  // The connection opens again for the next call, which loads.
  load("whole-chunked");
  expectWholeAnswerLoaded();
}

TEST_F(NetConnectionStream, AnAnswerThatEndsEarlyOrIsMalformedIsRefusedAndTheSetKeepsWhatItHad) {
  QString m = refusal(QStringLiteral("short/%1").arg(after("[\"01500\",\"Servi")));
  EXPECT_TRUE(m.contains(QStringLiteral("Resposta inválida do servidor de aplicação"))) << m.toStdString();
  EXPECT_TRUE(m.contains(QStringLiteral("terminou antes do fim, na linha 1500, campo 2 (NMSERV)"))) << m.toStdString();
  expectSetAsItWas();

  m = refusal(QStringLiteral("malformed"));
  EXPECT_TRUE(m.contains(QStringLiteral("Resposta inválida do servidor de aplicação"))) << m.toStdString();
  EXPECT_TRUE(m.contains(QStringLiteral("texto em campo numérico na linha 3000, campo 4 (VRHORA)"))) << m.toStdString();
  expectSetAsItWas();
}

// ---------------------------------------------------------------- the real server

// Forwards one connection at a time to `upstream`, until it has passed
// `cutAt` bytes of an answer: then it calls `atCut` (which may kill the
// server), passes on whatever the server still sends until it closes, or
// nothing when `atCut` says so, and closes the client's side.
class CuttingProxy {
 public:
  CuttingProxy(int upstream, std::size_t cutAt, std::function<bool()> atCut)
      : upstream_(upstream), cutAt_(cutAt), atCut_(std::move(atCut)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~CuttingProxy() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  void serve() {
    while (!stop_) {
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      // A small window: the server cannot have written far ahead of the cut.
      const int small = 4096;
      ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      sockaddr_in a = loopback(upstream_);
      if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) pass(client, server);
      ::close(server);
      ::close(client);
    }
  }

  void pass(int client, int server) {
    std::size_t answered = 0;
    bool cut = false, forward = true;
    char buf[16384];
    for (;;) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 60000) <= 0) return;
      if (p[0].revents) {
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        if (!cut) ::send(server, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
      if (p[1].revents) {
        const std::size_t room = cut ? sizeof buf : std::min(sizeof buf, cutAt_ - answered);
        const ssize_t n = ::recv(server, buf, room, 0);
        if (n <= 0) return;  // the server is gone: so is the client's answer
        if (forward) ::send(client, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        answered += static_cast<std::size_t>(n);
        if (!cut && answered >= cutAt_) {
          cut = true;
          forward = atCut_();
          if (!forward) return;
        }
      }
    }
  }

  int upstream_;
  std::size_t cutAt_;
  std::function<bool()> atCut_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// mrv-server over a demo database of its own, whose whole-range answer of
// services takes several megabytes.
class RealServerStream : public NetConnectionStream {
 protected:
  static void SetUpTestSuite() {
    NetConnectionStream::SetUpTestSuite();
    exe = QCoreApplication::applicationDirPath() + "/mrv-server";
    if (!QFileInfo(exe).isExecutable()) return;
    dir = new QTemporaryDir;
    QProcess demo;
    demo.start(exe, {"demo", "--db", "sqlite:" + demoFile(), "--clients", "40", "--items", "50", "--services", "30000",
                     "--seed", "4"});
    made = demo.waitForFinished(300000) && demo.exitCode() == 0;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
    NetConnectionStream::TearDownTestSuite();
  }
  static QString demoFile() { return dir->path() + "/demo.db"; }
  // Each test's own copy of the demo database: a test may spoil a row.
  QString file() const { return dir->path() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"; }

  void SetUp() override {
    if (!made) GTEST_SKIP() << "mrv-server not built beside the test, or its demo database failed";
    NetConnectionStream::SetUp();
    QFile::remove(file());
    ASSERT_TRUE(QFile::copy(demoFile(), file()));
    const QString portFile = file() + ".port";
    QFile::remove(portFile);
    process.start(exe, {"serve", "--db", "sqlite:" + file(), "--port", "0", "--port-file", portFile, "--log-level", "off"});
    port = testsupport::waitForPortFile(process, portFile, 30000);
    ASSERT_GT(port, 0) << "mrv-server wrote no port: " << process.readAllStandardError().toStdString();
  }
  void TearDown() override {
    if (process.state() != QProcess::NotRunning) {
      process.terminate();
      process.waitForFinished(10000);
    }
  }

  // A whole answer of the server, into a set of its own.
  void fetch(toolkit::RecordSet& into, const QVariantList& params) {
    TNetConnection other;
    other.setServerName("MRV52800.rdmConsContResc");
    other.setThrowException(false);
    other.setReadTimeoutMs(60000);
    other.OnBeforeConnect = [this](QObject* sender) {
      static_cast<TNetConnection*>(sender)->setHost("127.0.0.1");
      static_cast<TNetConnection*>(sender)->setPort(port);
    };
    into.loadPacket(CheckResultServ(other.AppServer().call("GetServico", params), true, 0));
  }

  // Every rescinded service, whatever its day.
  static QVariantList everything() {
    return {QString(""), QString("T"), QString(""), QString("T"), 0.0, 2958465.0};
  }

  void expectCut(const QString& m) {
    EXPECT_TRUE(m.contains(QStringLiteral("caiu durante a chamada GetServico"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("a resposta terminou antes do fim"))) << m.toStdString();
    expectSetAsItWas();
  }

  static inline QString exe;
  static inline QTemporaryDir* dir = nullptr;
  static inline bool made = false;
  QProcess process;
  int port = 0;
};

TEST_F(RealServerStream, AFailureAfterTheFirstChunkIsACutAnswer) {
  // The last row of the answer, by its key, given a reason that is not UTF-8:
  // the server finds it only after most of the answer has left.
  toolkit::RecordSet probe;
  fetch(probe, everything());
  ASSERT_GT(probe.recordCount(), 10000);
  probe.last();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "spoiler");
    db.setDatabaseName(file());
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare("UPDATE RESCSERV SET DSCONTSERVRESC = CAST(X'4d6f7469766f20ff' AS TEXT) WHERE "
                          "NRPROPOSFAS = ? AND NRVERPROPFAS = ? AND CDTIPOSERV = ? AND NRSERVCONT = ?"));
    for (const char* key : {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"})
      q.addBindValue(probe.fieldByName(key).asString());
    ASSERT_TRUE(q.exec());
    ASSERT_EQ(q.numRowsAffected(), 1);
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase("spoiler");
  expectCut(refusal("MRV52800.rdmConsContResc", port, everything()));
}

TEST_F(RealServerStream, AnAnswerCutOnItsWayOrStoppedByTheServersDeathLeavesTheSetAsItWas) {
  const std::size_t cutAt = 1u << 20;  // bytes of the answer that reach the client
  {
    CuttingProxy dropping(port, cutAt, [] { return false; });
    expectCut(refusal("MRV52800.rdmConsContResc", dropping.port(), everything()));
  }
  // The server serves on after a client went away in the middle.
  toolkit::RecordSet whole;
  fetch(whole, everything());
  EXPECT_GT(whole.recordCount(), 10000);
  // Killed while it streams: what it had written still arrives, then nothing.
  net.setConnected(false);  // to the next proxy
  const pid_t pid = static_cast<pid_t>(process.processId());
  CuttingProxy killing(port, cutAt, [pid] {
    ::kill(pid, SIGKILL);
    return true;
  });
  expectCut(refusal("MRV52800.rdmConsContResc", killing.port(), everything()));
}

}  // namespace
