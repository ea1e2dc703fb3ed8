// TNetConnection over HTTPS against a real TLS endpoint (an httplib TLS server
// in the test, with certificates made for it), and against a proxy that
// refuses calls with the answers nginx gives when it is busy: every failure
// is a Portuguese message that says which, and nothing reaches the server
// unverified.
#include "framework/net/TNetConnection.h"
#include "support/TestCertificates.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/ssl.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using testsupport::Certificate;
using testsupport::Use;
using testsupport::Validity;

namespace {

// The path is a slash plus the server name that configure sets; both test servers answer calls on
// it, so the two strings must change together.
const char* const kPath = "/MRV52800.rdmConsContResc";
// The answer is fixed, whatever the request holds: its id stays 1, and the success rows compare
// the text of its result member character for character.
const char* const kApplied = R"({"jsonrpc":"2.0","id":1,"result":{"applied":0}})";

// The certificates of every case, made once.
class Pki {
 public:
  // Certificates signed by ca are the ones the tests trust, and those signed by other must be
  // refused. Each pair shares a stem, as in server-ok.crt and server-ok.key, because TlsEndpoint
  // and https() build one name from the other.
  Pki() {
    const Certificate ca = Certificate::authority("Autoridade MRV de testes");
    const Certificate other = Certificate::authority("Outra autoridade");
    const std::string local = "IP:127.0.0.1,DNS:localhost";
    ca.write(path("ca.crt"), path("ca.key"));
    other.write(path("other-ca.crt"), path("other-ca.key"));
    ca.issue("127.0.0.1", Use::Server, local).write(path("server-ok.crt"), path("server-ok.key"));
    other.issue("127.0.0.1", Use::Server, local).write(path("server-other.crt"), path("server-other.key"));
    ca.issue("mrv.interno", Use::Server, "DNS:mrv.interno").write(path("server-name.crt"), path("server-name.key"));
    ca.issue("127.0.0.1", Use::Server, "IP:127.0.0.1").write(path("server-ip.crt"), path("server-ip.key"));
    // Both bounds lie in the past, so the certificate has expired; the next one starts at 2, in
    // the future. Authority and names are right in both, which leaves the dates as the sole fault.
    ca.issue("127.0.0.1", Use::Server, local, Validity{-30, -1}).write(path("server-expired.crt"), path("server-expired.key"));
    ca.issue("127.0.0.1", Use::Server, local, Validity{2, 30}).write(path("server-future.crt"), path("server-future.key"));
    ca.issue("estacao-01", Use::Client, "").write(path("client-ok.crt"), path("client-ok.key"));
    other.issue("estacao-01", Use::Client, "").write(path("client-other.crt"), path("client-other.key"));
    ca.issue("estacao-01", Use::Client, "", Validity{-30, -1}).write(path("client-expired.crt"), path("client-expired.key"));
    // The only key written with a passphrase. The settings test looks for this same text in the
    // messages, so keep the two literals equal.
    ca.issue("estacao-02", Use::Client, "").write(path("client-locked.crt"), path("client-locked.key"), "segredo-da-chave");
    // A file that exists and can be read but holds no PEM, to tell bad content from a missing
    // file. It stands in for an authorities' file and for a client certificate.
    QFile junk(QString::fromStdString(path("junk.pem")));
    junk.open(QIODevice::WriteOnly);
    junk.write("isto não é um certificado\n");
  }
  std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  // An empty or null name gives a null string, not the directory's own path, so "" in a case
  // leaves that setting empty.
  QString file(const char* name) const { return name && *name ? QString::fromStdString(path(name)) : QString(); }

 private:
  // Initialized before the constructor's body runs, which already calls path(). The directory and
  // its files are deleted with this object, so it must outlive each connection that reads them.
  QTemporaryDir dir_;
};

// An HTTPS endpoint on a free loopback port: answers the health check and
// every call, and counts the requests that reached it.
class TlsEndpoint {
 public:
  TlsEndpoint(const Pki& pki, const std::string& name, bool requireClientCertificate) {
    const std::string cert = pki.path(name + ".crt"), key = pki.path(name + ".key"), ca = pki.path("ca.crt");
    // Given an authorities' file, httplib demands a client certificate signed by one of them and
    // ends the handshake without it; with null it asks for none.
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str(),
                                                   requireClientCertificate ? ca.c_str() : nullptr);
    // A certificate or key that failed to load shows up here. The thread has not started yet, so
    // throwing leaves nothing to join.
    if (!server_->is_valid()) throw std::runtime_error("TLS endpoint did not start");
    // As nginx's ssl_client_certificate does, the request for a certificate
    // names the authorities the endpoint accepts.
    if (requireClientCertificate) SSL_CTX_set_client_CA_list(server_->ssl_context(), SSL_load_client_CA_file(ca.c_str()));
    // The health check counts as a request too: opening a connection adds one, and a call adds
    // another.
    server_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("ok\n", "text/plain");
    });
    server_->Post(kPath, [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(kApplied, "application/json");
    });
    // Binding happens before the thread starts, so the port is known as soon as the constructor
    // returns.
    port = server_->bind_to_any_port("127.0.0.1");
    // The loop that follows waits until the server is running; otherwise a quick test could reach
    // the destructor's stop before there is anything to stop, and the join would hang.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  // Stopping makes the listening call return, which lets the join finish. Destroying the thread
  // while it is still joinable would end the program.
  ~TlsEndpoint() {
    server_->stop();
    thread_.join();
  }
  int port = 0;
  // Atomic because the handlers add to it on the server's threads while the test reads it on its
  // own.
  std::atomic<int> requests{0};

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
};

void configure(TNetConnection& net, const QString& host, int port, const framework::ServerTransport& transport) {
  net.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
  net.setThrowException(false);
  net.setConnectTimeoutMs(3000);
  net.setReadTimeoutMs(5000);
  net.setHost(host);
  net.setPort(port);
  net.setTransport(transport);
}

// The message of the toolkit::Error that `f` raises; empty when none.
QString failureOf(const std::function<void()>& f) {
  // Only toolkit::Error is caught; another exception escapes and fails the test. An Error with an
  // empty message would look like success.
  try {
    f();
  } catch (const toolkit::Error& e) {
    return e.message();
  }
  return {};
}

class NetConnectionTls : public ::testing::Test {
 protected:
  // The tests share one set of certificates and only read it; a test that changed a file would
  // affect those that run after it.
  static void SetUpTestSuite() { pki = new Pki; }
  static void TearDownTestSuite() {
    delete pki;
    pki = nullptr;
  }
  // With no clientKey, the key's name comes from the certificate's: "client-ok.crt" has 13
  // characters, the first 9 are kept, and ".key" makes "client-ok.key". A certificate name must
  // therefore end in a four-character extension. With an empty clientCert, neither file is set.
  static framework::ServerTransport https(const char* ca, const char* clientCert = "", const char* clientKey = nullptr) {
    framework::ServerTransport t;
    t.protocol = QStringLiteral("https");
    t.caFile = pki->file(ca);
    t.clientCertFile = pki->file(clientCert);
    // An explicit key wins over the derived one, which lets a case pair a certificate with the
    // wrong key.
    if (clientKey) t.clientKeyFile = pki->file(clientKey);
    else if (*clientCert) t.clientKeyFile = pki->file((std::string(clientCert, std::strlen(clientCert) - 4) + ".key").c_str());
    return t;
  }
  static inline Pki* pki = nullptr;
};

struct Case {
  const char* what;
  const char* serverCert;
  bool requireClientCertificate;
  const char* clientCert;  // "" none
  const char* caFile;      // "": the system's authorities
  const char* host;
  const char* expected;    // what the message says; "": the call goes through
};

// Each failing row differs from a working one in a single respect, so its message can have only
// one cause. The endpoint accepts clients of ca.crt alone, which is why client-other is refused
// although its dates are good.
const Case kCases[] = {
    {"trusted, by address", "server-ok", false, "", "ca.crt", "127.0.0.1", ""},
    {"trusted, by name", "server-ok", false, "", "ca.crt", "localhost", ""},
    {"client certificate accepted", "server-ok", true, "client-ok.crt", "ca.crt", "127.0.0.1", ""},
    {"unknown authority", "server-other", false, "", "ca.crt", "127.0.0.1",
     "não foi emitido por uma autoridade certificadora confiável (conferido com as autoridades do arquivo"},
    {"unknown to the system's authorities", "server-ok", false, "", "", "127.0.0.1",
     "não foi emitido por uma autoridade certificadora confiável (conferido com as autoridades do sistema)"},
    {"wrong name", "server-name", false, "", "ca.crt", "127.0.0.1",
     "não vale para o nome 127.0.0.1: ele vale para mrv.interno"},
    {"an address where a name is asked", "server-ip", false, "", "ca.crt", "localhost",
     "não vale para o nome localhost: ele vale para 127.0.0.1"},
    {"expired", "server-expired", false, "", "ca.crt", "127.0.0.1", "expirou em"},
    {"not yet valid", "server-future", false, "", "ca.crt", "127.0.0.1", "só vale a partir de"},
    {"no client certificate", "server-ok", true, "", "ca.crt", "127.0.0.1", "exige um certificado de cliente"},
    {"client certificate of another authority", "server-ok", true, "client-other.crt", "ca.crt", "127.0.0.1",
     "recusou o certificado de cliente deste computador"},
    {"expired client certificate", "server-ok", true, "client-expired.crt", "ca.crt", "127.0.0.1",
     "recusou o certificado de cliente deste computador"},
};

TEST_F(NetConnectionTls, EachFailureSaysWhichAndNothingReachesTheServer) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new endpoint for each case starts the count at zero. It is declared before the connection,
    // so the connection is destroyed first, while the server still runs.
    TlsEndpoint endpoint(*pki, c.serverCert, c.requireClientCertificate);
    TNetConnection net;
    configure(net, QString::fromLatin1(c.host), endpoint.port, https(c.caFile, c.clientCert));
    const QString where = QStringLiteral("%1:%2").arg(QLatin1String(c.host)).arg(endpoint.port);
    if (!*c.expected) {
      EXPECT_EQ(failureOf([&] { net.setConnected(true); }), QString());
      const framework::ServerResult r = net.AppServer().call(QStringLiteral("SetDescResi"), {QVariant::fromValue(framework::ChangeSetArg{R"({"changes":[]})"})});
      EXPECT_TRUE(r.ok);
      EXPECT_EQ(r.payload.raw(), R"({"applied":0})");
      // One GET of /health from opening the connection and one POST from the call.
      EXPECT_EQ(endpoint.requests, 2);
      continue;
    }
    const QString m = failureOf([&] { net.setConnected(true); });
    EXPECT_TRUE(m.contains(QString::fromUtf8(c.expected))) << m.toStdString();
    EXPECT_TRUE(m.contains(where)) << m.toStdString();
    // Both spellings are accepted because the closing words may continue a sentence or begin one.
    EXPECT_TRUE(m.endsWith(QStringLiteral("nenhuma chamada foi feita.")) ||
                m.endsWith(QStringLiteral("Nenhuma chamada foi feita.")))
        << m.toStdString();
    EXPECT_FALSE(net.Connected());
    // A call opens the connection first, and fails the same way.
    const QString again =
        failureOf([&] { net.AppServer().call(QStringLiteral("GetPesqLinhaProd"), {QString(" "), QString("T")}); });
    // The whole text is compared, so a failed opening must leave nothing behind that changes the
    // next attempt's message.
    EXPECT_EQ(again, m) << again.toStdString() << "\n" << m.toStdString();
    // This counts handled requests, not TCP connections: a handshake may begin and fail, but no
    // handler may run.
    EXPECT_EQ(endpoint.requests, 0) << "a request went out unverified";
  }
}

// The table above accepts a message that only says the server refused the certificate; this asks
// also for the reason, expiry, and for the full path of the file to replace.
TEST_F(NetConnectionTls, ExpiredClientCertificateIsNamedAsSuch) {
  TlsEndpoint endpoint(*pki, "server-ok", true);
  TNetConnection net;
  configure(net, QStringLiteral("127.0.0.1"), endpoint.port, https("ca.crt", "client-expired.crt"));
  const QString m = failureOf([&] { net.setConnected(true); });
  EXPECT_TRUE(m.contains(QStringLiteral("ele expirou"))) << m.toStdString();
  EXPECT_TRUE(m.contains(pki->file("client-expired.crt"))) << m.toStdString();
}

// Settings that cannot work are refused before anything is sent.
TEST_F(NetConnectionTls, UnusableSettingsAreNamedBeforeConnecting) {
  TlsEndpoint endpoint(*pki, "server-ok", true);
  struct Bad {
    const char* what;
    framework::ServerTransport transport;
    QString host;
    const char* expected;
  };
  // Starts from settings that are otherwise valid, so the protocol is the only thing wrong.
  framework::ServerTransport unknown = https("ca.crt");
  unknown.protocol = QStringLiteral("ftp");
  framework::ServerTransport missingCa = https("ca.crt");
  missingCa.caFile += QStringLiteral(".nao-existe");
  framework::ServerTransport plain;
  // The rows with a missing or unreadable certificate name a good key explicitly, so the complaint
  // must be about the certificate. The locked row relies on the derived name, client-locked.key.
  const Bad cases[] = {
      {"unknown protocol", unknown, QStringLiteral("127.0.0.1"), "Protocolo desconhecido para o servidor de aplicação: ftp"},
      {"plain HTTP across a network", plain, QStringLiteral("10.1.2.3"), "só se conecta a 127.0.0.1 ou localhost"},
      {"authorities' file missing", missingCa, QStringLiteral("127.0.0.1"), "não pôde ser lido"},
      {"authorities' file that holds none", https("junk.pem"), QStringLiteral("127.0.0.1"), "não contém certificados no formato PEM"},
      {"client certificate missing", https("ca.crt", "nao-existe.crt", "client-ok.key"), QStringLiteral("127.0.0.1"),
       "O certificado de cliente"},
      {"client certificate that is not one", https("ca.crt", "junk.pem", "client-ok.key"), QStringLiteral("127.0.0.1"),
       "não contém um certificado no formato PEM"},
      {"key of another certificate", https("ca.crt", "client-ok.crt", "client-other.key"), QStringLiteral("127.0.0.1"),
       "não é a do certificado de cliente"},
      {"key under a passphrase", https("ca.crt", "client-locked.crt"), QStringLiteral("127.0.0.1"),
       "é protegida por senha"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    TNetConnection net;
    configure(net, c.host, endpoint.port, c.transport);
    const QString m = failureOf([&] { net.setConnected(true); });
    EXPECT_TRUE(m.contains(QString::fromUtf8(c.expected))) << m.toStdString();
    // Checked for each row, although only the locked key has this passphrase: a message may say
    // that a key is protected, never with what.
    EXPECT_FALSE(m.contains(QStringLiteral("segredo-da-chave")));
    EXPECT_FALSE(net.Connected());
  }
  // One endpoint serves all the rows, so a single request from any of them would show here.
  EXPECT_EQ(endpoint.requests, 0);
}

// ---- a proxy that cannot take the call now

class Proxy {
 public:
  Proxy() {
    server_.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
      res.status = healthStatus;
      // Each status but 200 is labelled JSON, even when the body is plain text, so the client
      // can't tell the two kinds of 503 apart by content type.
      res.set_content(healthBody, healthStatus == 200 ? "text/plain" : "application/json");
    });
    // The body is the same error for each status, 200 included; only the status tells a refusal by
    // the proxy from an answer to the call.
    server_.Post(kPath, [this](const httplib::Request&, httplib::Response& res) {
      res.status = callStatus;
      // nginx's refusals, as deploy/nginx configures them: a JSON-RPC error.
      res.set_content(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32099,"message":"ocupado"}})", "application/json");
    });
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~Proxy() {
    server_.stop();
    thread_.join();
  }
  int port = 0;
  std::atomic<int> callStatus{200};
  std::atomic<int> healthStatus{200};
  // Not atomic, unlike the statuses: assign it only while no health request is being answered.
  std::string healthBody = "ok\n";

 private:
  httplib::Server server_;
  std::thread thread_;
};

TEST(NetConnectionBusy, RefusedCallsSayTheServerIsBusyAndThatTryingAgainIsSafe) {
  Proxy proxy;
  TNetConnection net;
  configure(net, QStringLiteral("127.0.0.1"), proxy.port, framework::ServerTransport{});
  // Opened while the health check still answers 200, so the failures that follow come from the
  // calls and not from the opening.
  net.setConnected(true);
  const struct {
    int status;
    const char* says;
  } cases[] = {{429, "está ocupado e recusou a chamada GetServico (HTTP 429)"},
               {502, "está indisponível no momento e não atendeu a chamada GetServico (HTTP 502)"},
               {503, "está indisponível no momento e não atendeu a chamada GetServico (HTTP 503)"},
               {504, "não concluiu a chamada GetServico a tempo (HTTP 504)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    proxy.callStatus = c.status;
    const QString m = failureOf([&] { net.AppServer().call(QStringLiteral("GetServico"), {}); });
    EXPECT_TRUE(m.contains(QString::fromUtf8(c.says))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("Tente novamente em instantes: repetir é seguro."))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("127.0.0.1:%1").arg(proxy.port))) << m.toStdString();
  }
  proxy.callStatus = 200;
  // With HTTP 200 the same error body is returned as a result whose ok is false. Nothing catches
  // here, so a raised error would fail the test.
  EXPECT_FALSE(net.AppServer().call(QStringLiteral("GetServico"), {}).ok);  // the server's own error comes back
}

TEST(NetConnectionBusy, HealthCheckTellsABusyBalancerFromADatabaseThatIsDown) {
  Proxy proxy;
  // The two 503 rows differ only in the body: a JSON-RPC error means the balancer answered, and
  // the plain line means the server did, with its database down.
  const struct {
    int status;
    std::string body;
    const char* says;
  } cases[] = {
      {429, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32099,"message":"ocupado"}})", "está ocupado e recusou a conexão"},
      {503, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32098,"message":"fora"}})", "está indisponível no momento"},
      {502, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32098,"message":"fora"}})", "está indisponível no momento"},
      {503, "database unavailable\n", "o banco de dados do servidor não responde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    proxy.healthStatus = c.status;
    proxy.healthBody = c.body;
    // A new connection for each row, since the health check runs when a connection opens.
    TNetConnection net;
    configure(net, QStringLiteral("127.0.0.1"), proxy.port, framework::ServerTransport{});
    const QString m = failureOf([&] { net.setConnected(true); });
    EXPECT_TRUE(m.contains(QString::fromUtf8(c.says))) << m.toStdString();
    EXPECT_FALSE(net.Connected());
  }
}

// The Proxy speaks plain HTTP, so the TLS handshake gets no valid reply. The message must name
// that cause rather than blame a certificate; the fixture is used only for its authorities' file.
TEST_F(NetConnectionTls, HttpsToAPlainServerSaysItDoesNotSpeakTls) {
  Proxy plain;
  TNetConnection net;
  configure(net, QStringLiteral("127.0.0.1"), plain.port, https("ca.crt"));
  const QString m = failureOf([&] { net.setConnected(true); });
  EXPECT_TRUE(m.contains(QStringLiteral("não atende com TLS"))) << m.toStdString();
}

}  // namespace
