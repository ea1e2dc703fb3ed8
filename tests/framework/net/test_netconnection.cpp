// TNetConnection and CheckResultServ against the real mrv-server (the built
// executable beside this test, over a small demo database), a port where
// nothing listens, a socket that accepts and never answers, and a server that
// answers nonsense.
#include "framework/net/CheckResultServ.h"
#include "framework/net/TNetConnection.h"
#include "support/BoundSocket.h"
#include "support/ErrorMessage.h"
#include "support/PortFile.h"
#include "toolkit/ErrorReport.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using testsupport::BoundSocket;
using testsupport::messageOf;

// One server process and one demo database are shared by the suite. Set-up that gives up early
// leaves `port` at 0, which SetUp turns into a skip instead of a failure.
class NetConnection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString exe = QCoreApplication::applicationDirPath() + "/mrv-server";
    if (!QFileInfo(exe).isExecutable()) return;
    dir = new QTemporaryDir;
    const QString db = "sqlite:" + dir->path() + "/demo.db";
    QProcess demo;
    demo.start(exe, {"demo", "--db", db, "--clients", "5", "--items", "20", "--services", "20", "--seed", "2"});
    if (!demo.waitForFinished(60000) || demo.exitCode() != 0) return;
    server = new QProcess;
    // Port 0 lets the system pick a free port, so the number has to be read back from the file the
    // server writes.
    const QString portFile = dir->path() + "/port";
    server->start(exe, {"serve", "--db", db, "--port", "0", "--port-file", portFile, "--log-level", "off"});
    port = testsupport::waitForPortFile(*server, portFile, 30000);
  }
  static void TearDownTestSuite() {
    // The pointer is null when set-up returned early. The server is stopped and waited for before
    // the directory that holds its database is deleted.
    if (server) {
      server->terminate();
      server->waitForFinished(10000);
      delete server;
      server = nullptr;
    }
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (port == 0) GTEST_SKIP() << "mrv-server not built beside the test, or it did not start";
  }

  // Set up as the screens do: host and port taken before every connect.
  void configure(TNetConnection& net, int toPort) {
    net.setServerName("MRV52800.rdmConsContResc");
    net.setThrowException(false);
    net.setConnectTimeoutMs(500);
    net.setReadTimeoutMs(500);
    // The handler captures the fixture to count its runs, so the connection must not outlive the
    // test. The count tells how often a connection was really opened.
    net.OnBeforeConnect = [this, toPort](QObject* sender) {
      ++beforeConnect;
      auto* c = static_cast<TNetConnection*>(sender);
      c->setHost("127.0.0.1");
      c->setPort(toPort);
    };
  }

  static inline QTemporaryDir* dir = nullptr;
  static inline QProcess* server = nullptr;
  static inline int port = 0;
  int beforeConnect = 0;
};

TEST_F(NetConnection, ConnectRunsTheBeforeConnectOnceAndCallsReturnThePacket) {
  TNetConnection net;
  configure(net, port);
  EXPECT_FALSE(net.Connected());
  net.setConnected(true);
  // Setting an open connection to connected again must do nothing, hence a count of 1 and not 2
  // below.
  net.setConnected(true);
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(beforeConnect, 1);
  const wire::Payload payload =
      CheckResultServ(net.AppServer().call("GetLinhaProduto", {QString(""), QString("T"), QString(""), QString("T"), 0.0, 60000.0}),
                      true, 0);
  ASSERT_TRUE(payload.isPacket());
  EXPECT_EQ(payload.packet().fields.size(), 15u);
  EXPECT_GT(payload.packet().rows, 0u);
  net.setConnected(false);
  EXPECT_FALSE(net.Connected());
  // Asking a closed connection for its server object opens it again.
  EXPECT_TRUE(net.AppServer().call("GetPesqLinhaProd", {QString(" "), QString("T")}).ok);
  EXPECT_EQ(beforeConnect, 2);
}

// Plain HTTP needs neither cpp-httplib nor OpenSSL: the TLS library, which
// brings them and starts OpenSSL as it loads, waits for an HTTPS connection.
TEST_F(NetConnection, PlainCallsLoadNoTls) {
  TNetConnection net;
  configure(net, port);
  EXPECT_TRUE(net.AppServer().call("GetPesqLinhaProd", {QString(" "), QString("T")}).ok);
  // This lists the files mapped into the whole process, so a TLS library loaded by other code in
  // the same process would fail the test too.
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  for (const char* library : {"libssl", "libcpp-httplib", "libmrv_net_tls"})
    EXPECT_FALSE(mapped.contains(library)) << library;
}

// One failed call is taken three ways. The result carries the code and message; CheckResultServ
// raises that message when its second argument is true and returns an empty non-packet payload
// when it is false. With ThrowException on, the call itself raises, before there is a result to
// check.
TEST_F(NetConnection, ServerFailureComesBackOrRaisesByThrowException) {
  TNetConnection net;
  configure(net, port);
  // The first argument opens a quote and never closes it, which the server refuses with a message
  // that mentions a position.
  const QVariantList badList{QString("'001"), QString(" ")};
  framework::ServerResult r = net.AppServer().call("GetPesqLinhaProd", badList);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, -32001);
  EXPECT_TRUE(r.message.contains("posição")) << r.message.toStdString();
  EXPECT_EQ(messageOf([&] { CheckResultServ(r, true, 0); }), r.message);
  const wire::Payload none = CheckResultServ(r, false, 0);
  EXPECT_FALSE(none.isPacket());
  EXPECT_EQ(none.raw(), "");

  net.setThrowException(true);
  EXPECT_EQ(messageOf([&] { net.AppServer().call("GetPesqLinhaProd", badList); }), r.message);
}

TEST_F(NetConnection, ChangeSetTravelsAsAnObject) {
  TNetConnection net;
  configure(net, port);
  const framework::ChangeSetArg set{R"({"changes":[{"key":{"CDCLIENTE":"nenhum","CDLINPCLIE":"1"},)"
                         R"("old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]})"};
  const framework::ServerResult r = net.AppServer().call("SetDescResi", {QVariant::fromValue(set)});
  EXPECT_EQ(r.code, -32003) << r.message.toStdString();  // decoded as a change set, then refused by key
  // With no changes there is no key to refuse, so the call succeeds and answers raw text that
  // reports 0 applied, not a packet.
  const framework::ServerResult empty = net.AppServer().call("SetDescResi", {QVariant::fromValue(framework::ChangeSetArg{R"({"changes":[]})"})});
  EXPECT_TRUE(empty.ok);
  EXPECT_FALSE(empty.payload.isPacket());
  EXPECT_EQ(empty.payload.raw(), R"({"applied":0})");
}

TEST_F(NetConnection, ServerDownRaisesNamingHostAndPort) {
  // Keeping the port bound also stops another process from taking it and answering during the
  // test.
  BoundSocket closed(false);  // bound, not listening: connections are refused
  TNetConnection net;
  configure(net, closed.port());
  const QString m = messageOf([&] { net.setConnected(true); });
  EXPECT_TRUE(m.contains(QString("127.0.0.1:%1").arg(closed.port()))) << m.toStdString();
  EXPECT_FALSE(net.Connected());
  // AppServer() opens a closed connection by itself, so it must raise as well and not hand back an
  // unusable object.
  EXPECT_FALSE(messageOf([&] { net.AppServer(); }).isEmpty());
}

TEST_F(NetConnection, ServerThatNeverAnswersTimesOut) {
  // The TCP handshake completes here, so the failure must come from waiting for an answer, which
  // the read timeout of 500 ms ends. Opening a connection therefore includes an exchange with the
  // server.
  BoundSocket silent(true);  // the kernel accepts; nobody ever reads or writes
  TNetConnection net;
  configure(net, silent.port());
  const QString m = messageOf([&] { net.setConnected(true); });
  EXPECT_TRUE(m.contains(QString("127.0.0.1:%1").arg(silent.port()))) << m.toStdString();
  EXPECT_TRUE(m.contains("tempo")) << m.toStdString();
  EXPECT_FALSE(net.Connected());
}

TEST_F(NetConnection, NonsenseAnswerRaises) {
  BoundSocket sock(true);
  std::atomic<bool> stop{false};
  // Serves one connection per turn, with the same reply whatever was asked, until accept fails or
  // `stop` is set.
  std::thread answerer([&] {
    while (!stop) {
      const int c = ::accept(sock.fd(), nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      while (::recv(c, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      }
      ::usleep(20000);
      // Closing a socket with unread bytes makes the kernel reset the connection, which could
      // destroy the reply on its way. This second pass takes request bytes that arrived during the
      // pause.
      while (::recv(c, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      }
      // The HTTP framing is correct, with a length of 5 for "hello", so the refusal has to come
      // from the body.
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
      ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
      ::close(c);
    }
  });
  TNetConnection net;
  configure(net, sock.port());
  const QString m = messageOf([&] { net.AppServer().call("GetPesqLinhaProd", {QString(" "), QString("T")}); });
  EXPECT_TRUE(m.contains("Resposta inválida")) << m.toStdString();
  EXPECT_TRUE(m.contains(QString("127.0.0.1:%1").arg(sock.port()))) << m.toStdString();
  // The flag ends the loop if the thread is busy with a connection, and the shutdown wakes it if
  // it is blocked in accept. Both are needed before the join, and the join must come before `sock`
  // and `stop` go out of scope.
  stop = true;
  ::shutdown(sock.fd(), SHUT_RDWR);
  answerer.join();
}

// A string list is not an argument type the call accepts. The error names the argument by its
// position, counted from 1.
TEST_F(NetConnection, UnsupportedArgumentRaises) {
  TNetConnection net;
  configure(net, port);
  EXPECT_TRUE(messageOf([&] { net.AppServer().call("GetPesqLinhaProd", {QVariant(QStringList{"a"}), QString("T")}); })
                  .contains("Argumento 1"));
}

}  // namespace
