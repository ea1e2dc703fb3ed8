// The screens over HTTPS through nginx to three mrv-server instances on one
// PostgreSQL, as docs/deployment.md sets them up (scripts/cluster): confirm,
// store and refresh; a host without a client certificate and one that trusts
// the wrong authority, refused with a clear message; nginx busy; and an
// instance killed during a burst of reads and stores from two hosts; each
// instance killed and restarted in turn under calls that all get answered.
#include "host_stand_in.h"
#include "support/ClusterProcess.h"
#include "test_faults_support.h"

#include "wire/rpc.h"

#include <httplib.h>


#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace faulttest;

namespace {

inline void typeDate(TDateEditPlus* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString(text).remove(QLatin1Char('/')));
}

// The calls an instance's log shows ("method=... outcome=...").
int callsIn(const QString& log) { return log.count(QStringLiteral(" method=")); }

// True when a connection to this loopback port holds a request nobody has
// read yet (the system's table of TCP sockets: local address, state, queues).
bool requestWaitingAt(int port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QString local = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  table.readLine();  // the header
  for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
    const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
    if (f.size() < 5 || !f[1].endsWith(local) || f[3] != QLatin1String("01")) continue;  // 01: established
    if (f[4].section(QLatin1Char(':'), 1).toUInt(nullptr, 16) > 0) return true;           // rx_queue
  }
  return false;
}

// The host's objects and an inquiry screen whose connections reach nginx
// with the given transport.
class ClusterScreens : public ::testing::Test {
 protected:
  static void startCluster() {
    cluster = std::make_unique<testsupport::ClusterProcess>();
    host = std::make_unique<testsupport::HostStandIn>();
    main = host->main;
    area = host->area;
    app = host->app;
  }
  static void TearDownTestSuite() {
    host.reset();
    app = nullptr;
    main = nullptr;
    cluster.reset();
  }

  void SetUp() override {
    errors.clear();
    toolkit::setErrorReporter([this](const QString& m) { errors << m; });
    cluster->pointHostAt();
  }
  void TearDown() override {
    if (screen) {
      screen->boLinhaProdutoNaoGravado = screen->boServicoNaoGravado = false;
      screen->Close();
    }
    if (TfrmFiltroContResc* d = Cli_mrv52801::frmFiltroContResc) {
      d->hide();
      delete d;
    }
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    toolkit::setErrorReporter({});
  }

  // The inquiry screen as the module opens it: created, shown, activated
  // (each activation connects), with the filter dialog created over it.
  void openScreens() {
    Cli_mrv52801::initialization();
    Cli_mrv52800::initialization();
    Application()->CreateForm<TfrmConsContResc>(Cli_mrv52800::frmConsContResc);
    Cli_mrv52800::boIdCriado = true;
    screen = Cli_mrv52800::frmConsContResc;
    screen->Show();
    screen->setWindowStateTo(toolkit::WindowState::Maximized);
    toolkit::activateNow(main);
    QApplication::processEvents();
    Application()->CreateForm<TfrmFiltroContResc>(Cli_mrv52801::frmFiltroContResc);
    screen->boFiltroCriado = true;
  }

  // The filter dialog, every criterion "all", confirmed by its button.
  void confirmEverything() {
    TfrmFiltroContResc* d = Cli_mrv52801::frmFiltroContResc;
    testsupport::runWhen([d] { return d->isVisible() && QApplication::activeWindow() == d; },
                         [d] {
                           typeDate(d->depDtRescIni, QStringLiteral("01/01/1900"));
                           typeDate(d->depDtRescFin, QStringLiteral("31/12/2199"));
                           d->sbtConfirma->click();
                           if (d->isVisible()) d->sbtFechar->click();
                         },
                         30000, [d] { d->Close(); });
    d->ShowModal();
  }

  qint64 typeReason(bool service, int row, const QString& text) {
    return faulttest::typeReason(screen, main, service, row, text);
  }
  toolkit::RecordSet* setOf(bool service) const { return service ? screen->cdsServico : screen->cdsLinhaProduto; }
  QString reasonInRow(bool service, int row) const {
    toolkit::RecordSet::RowScope scope(*setOf(service), row);
    return setOf(service)->fieldByName(reasonField(service)).asString();
  }

  // What the server holds for the row, read back through nginx on a
  // connection of the test's own.
  static QString storedReason(bool service, const QStringList& key) {
    TNetConnection probe;
    probe.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
    probe.setHost(QStringLiteral("127.0.0.1"));
    probe.setPort(cluster->port().toInt());
    probe.setTransport(cluster->transport());
    return reasonOnServer(probe, service, key);
  }

  static inline std::unique_ptr<testsupport::ClusterProcess> cluster;
  static inline std::unique_ptr<testsupport::HostStandIn> host;
  static inline QMainWindow* main = nullptr;
  static inline QMdiArea* area = nullptr;
  static inline TApplication* app = nullptr;

  QPointer<TfrmConsContResc> screen;
  QStringList errors;
};

class ThroughNginx : public ClusterScreens {
 protected:
  static void SetUpTestSuite() { startCluster(); }
};

TEST_F(ThroughNginx, TheScriptPrintsTheHostsSettings) {
  const QString printed = cluster->printed();
  for (const QString& line : {QStringLiteral("WebURL=127.0.0.1"), QStringLiteral("WebPort=") + cluster->port(),
                              QStringLiteral("Protocolo=https"),
                              QStringLiteral("AutoridadeCertificadora=") + cluster->transport().caFile,
                              QStringLiteral("CertificadoCliente=") + cluster->transport().clientCertFile,
                              QStringLiteral("ChaveCliente=") + cluster->transport().clientKeyFile})
    EXPECT_TRUE(printed.contains(line)) << line.toStdString() << "\n" << printed.toStdString();
}

TEST_F(ThroughNginx, ConfirmStoreAndRefreshReachTheThreeInstances) {
  int before[4] = {};
  for (int n = 1; n <= 3; ++n) before[n] = callsIn(cluster->instanceLog(n));
  openScreens();
  confirmEverything();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_GT(screen->cdsLinhaProduto->recordCount(), 3);
  ASSERT_GT(screen->cdsServico->recordCount(), 3);

  const QString line = QStringLiteral("Cliente encerrou a filial — via nginx e TLS");
  const QString service = QStringLiteral("Serviço rescindido por inadimplência (HTTPS)");
  typeReason(false, 2, line);
  typeReason(true, 1, service);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boLinhaProdutoNaoGravado);
  EXPECT_FALSE(screen->boServicoNaoGravado);

  // Refresh reloads each tab from the server, as it stands.
  screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  screen->sbtVerificar->click();
  screen->mnuServicoClick(screen->mnuServico);
  screen->sbtVerificar->click();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(reasonInRow(false, 2), line);
  EXPECT_EQ(reasonInRow(true, 1), service);
  EXPECT_EQ(storedReason(false, keyOf(*screen->cdsLinhaProduto, 2, false)), line);
  EXPECT_EQ(storedReason(true, keyOf(*screen->cdsServico, 1, true)), service);
  // least_conn spreads calls one at a time over the three in turn.
  for (int n = 1; n <= 3; ++n) EXPECT_GT(callsIn(cluster->instanceLog(n)), before[n]) << "instance " << n;
}

TEST_F(ThroughNginx, AHostWithoutAClientCertificateIsRefusedClearly) {
  framework::hostSettings().transport.clientCertFile.clear();
  framework::hostSettings().transport.clientKeyFile.clear();
  openScreens();
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors.first().contains(QStringLiteral("exige um certificado de cliente"))) << errors.first().toStdString();
  EXPECT_TRUE(errors.first().contains(QStringLiteral("127.0.0.1:") + cluster->port())) << errors.first().toStdString();
  EXPECT_FALSE(screen->netConsContResc->Connected());
}

TEST_F(ThroughNginx, AHostTrustingTheWrongAuthorityRefusesTheServer) {
  // The workstations' authority does not vouch for the server.
  framework::hostSettings().transport.caFile = cluster->path(QStringLiteral("tls/clientes-ca.crt"));
  openScreens();
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors.first().contains(QStringLiteral("não foi emitido por uma autoridade certificadora confiável")))
      << errors.first().toStdString();
  EXPECT_FALSE(screen->netConsContResc->Connected());
}

// nginx's rate limit answers 429 with a JSON-RPC body; the host says the
// server is busy and that trying again is safe, and trying again works.
TEST_F(ThroughNginx, ABusyNginxIsSaidToBeBusyAndTryingAgainWorks) {
  openScreens();
  confirmEverything();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // Another client of the same address floods nginx with requests it counts
  // against the limit and refuses at once.
  std::atomic<bool> stop{false};
  std::vector<std::thread> flood;
  const framework::ServerTransport t = cluster->transport();
  for (int i = 0; i < 4; ++i)
    flood.emplace_back([&] {
      httplib::SSLClient c("127.0.0.1", cluster->port().toInt(), t.clientCertFile.toStdString(),
                           t.clientKeyFile.toStdString());
      c.set_ca_cert_path(t.caFile.toStdString());
      c.set_keep_alive(true);
      while (!stop) c.Get("/MRV52800.rdmConsContResc");
    });
  QString busy;
  for (int i = 0; i < 2000 && busy.isEmpty(); ++i) {
    errors.clear();
    screen->sbtVerificar->click();
    if (!errors.isEmpty()) busy = errors.first();
  }
  stop = true;
  for (std::thread& th : flood) th.join();
  ASSERT_FALSE(busy.isEmpty()) << "nginx never refused a call";
  EXPECT_TRUE(busy.contains(QStringLiteral("está ocupado e recusou a chamada GetLinhaProduto (HTTP 429)")))
      << busy.toStdString();
  EXPECT_TRUE(busy.contains(QStringLiteral("repetir é seguro"))) << busy.toStdString();
  EXPECT_FALSE(busy.contains(QStringLiteral("Resposta inválida"))) << busy.toStdString();
  // The limit lets calls through again as its bucket drains.
  bool answered = false;
  for (int i = 0; i < 600 && !answered; ++i) {
    errors.clear();
    screen->sbtVerificar->click();
    answered = errors.isEmpty();
    if (!answered) QTest::qWait(100);
  }
  EXPECT_TRUE(answered) << errors.join('\n').toStdString();
}

// ---- an instance killed during a burst from two hosts

// Each host's rows: two users on one row is the stores' own matter (one
// wins, or the later is refused); here each store must arrive whole, once.
constexpr int kRounds = 10;
const std::vector<int> kRowsA{0, 1, 2};
const std::vector<int> kRowsB{3, 4, 5};

QString roundText(QChar host, int round, int row) {
  return QStringLiteral("Host %1, rodada %2, linha %3: rescisão por inadimplência").arg(host).arg(round).arg(row);
}

// One host's burst: every round stores each of its rows (each store carries
// the whole change log) and reads the service tab again.
void burst(TfrmConsContResc* screen, QMainWindow* window, QChar host, const std::vector<int>& rows,
           const std::function<void(int)>& atRound = {}) {
  for (int round = 0; round < kRounds; ++round) {
    if (atRound) atRound(round);
    for (int row : rows) faulttest::typeReason(screen, window, true, row, roundText(host, round, row));
    screen->sbtVerificar->click();
  }
}

class InstanceKilled : public ClusterScreens {
 protected:
  static void SetUpTestSuite() { startCluster(); }
};

TEST_F(InstanceKilled, DuringABurstFromTwoHostsEveryStoreIsWholeAndNoneIsLost) {
  openScreens();
  confirmEverything();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MRV_CLUSTER_HOST_INI"), cluster->path(QStringLiteral("mrv-host.ini")));
  other.setProcessEnvironment(env);
  other.setProcessChannelMode(QProcess::SeparateChannels);
  other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ClusterHostB.*")});
  ASSERT_TRUE(other.waitForStarted(10000));
  QByteArray said;
  for (int i = 0; i < 1200 && !said.contains("pronto") && other.state() == QProcess::Running; ++i) {
    other.waitForReadyRead(100);
    said += other.readAllStandardOutput();
  }
  ASSERT_TRUE(said.contains("pronto")) << said.toStdString() << other.readAllStandardError().toStdString();
  other.write("vai\n");
  other.waitForBytesWritten(1000);

  // Mid-burst instance 2 freezes; as soon as a call that nginx sent it waits
  // unread, it dies: the call in flight is lost to it, not to the user.
  const int killedPort = cluster->instancePort(2);
  std::atomic<bool> killedInFlight{false};
  std::thread killer;
  burst(screen, main, QLatin1Char('A'), kRowsA, [&](int round) {
    if (round != kRounds / 2) return;
    cluster->freezeInstance(2);
    killer = std::thread([&] {
      QElapsedTimer waited;
      waited.start();
      while (!requestWaitingAt(killedPort) && waited.elapsed() < 120000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      killedInFlight = requestWaitingAt(killedPort);
      cluster->killInstance(2);
    });
  });
  killer.join();
  EXPECT_TRUE(killedInFlight) << "no call reached the frozen instance";
  if (other.state() != QProcess::NotRunning) {
    ASSERT_TRUE(other.waitForFinished(180000));
  }
  const QByteArray otherSaid = said + other.readAllStandardOutput() + other.readAllStandardError();
  ASSERT_EQ(other.exitCode(), 0) << otherSaid.toStdString();
  ASSERT_TRUE(otherSaid.contains("[  PASSED  ] 1 test")) << otherSaid.toStdString();

  // Every call answered: nginx sent what the dead instance dropped or refused
  // to the next one, which the host never noticed.
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boServicoNaoGravado);
  EXPECT_GT(callsIn(cluster->instanceLog(2)), 0) << "the killed instance served nothing before";
  EXPECT_TRUE(cluster->nginxErrorLog().contains(QStringLiteral("127.0.0.1:%1").arg(killedPort)))
      << "nginx never met the killed instance:\n"
      << cluster->nginxErrorLog().toStdString();

  // Every row holds its host's last text, whole: no store lost, none cut.
  for (int row : kRowsA) EXPECT_EQ(storedReason(true, keyOf(*screen->cdsServico, row, true)), roundText('A', kRounds - 1, row));
  for (int row : kRowsB) EXPECT_EQ(storedReason(true, keyOf(*screen->cdsServico, row, true)), roundText('B', kRounds - 1, row));
}

// Host B: runs only as the other process of the test above, with screens and
// connections of its own.
TEST(ClusterHostB, Burst) {
  const QString ini = qEnvironmentVariable("MRV_CLUSTER_HOST_INI");
  if (ini.isEmpty()) GTEST_SKIP() << "the other host of InstanceKilled; runs only when that test starts it";
  QSettings s(ini, QSettings::IniFormat);
  framework::hostSettings().webUrl = s.value(QStringLiteral("Servidor/WebURL")).toString();
  framework::hostSettings().webPort = s.value(QStringLiteral("Servidor/WebPort")).toString();
  framework::hostSettings().transport.protocol = s.value(QStringLiteral("Servidor/Protocolo")).toString();
  framework::hostSettings().transport.caFile = s.value(QStringLiteral("Servidor/AutoridadeCertificadora")).toString();
  framework::hostSettings().transport.clientCertFile = s.value(QStringLiteral("Servidor/CertificadoCliente")).toString();
  framework::hostSettings().transport.clientKeyFile = s.value(QStringLiteral("Servidor/ChaveCliente")).toString();
  QMainWindow window;
  auto* mdi = new QMdiArea(&window);
  window.setCentralWidget(mdi);
  TApplication application(&window, mdi);
  window.resize(1200, 800);
  window.show();
  QStringList seen;
  toolkit::setErrorReporter([&](const QString& m) { seen << m; });
  Cli_mrv52801::initialization();
  Cli_mrv52800::initialization();
  Application()->CreateForm<TfrmConsContResc>(Cli_mrv52800::frmConsContResc);
  Cli_mrv52800::boIdCriado = true;
  TfrmConsContResc* screen = Cli_mrv52800::frmConsContResc;
  screen->Show();
  toolkit::activateNow(&window);
  Application()->CreateForm<TfrmFiltroContResc>(Cli_mrv52801::frmFiltroContResc);
  screen->boFiltroCriado = true;
  TfrmFiltroContResc* f = Cli_mrv52801::frmFiltroContResc;
  f->stLCliente = f->stLProduto = f->stLServico = QStringLiteral(" ");
  f->stTCliente = f->stTProduto = f->stTServico = QStringLiteral("T");
  f->dtRescIni = 0;
  f->dtRescFin = 200000;
  wire::Payload packet =
      CheckResultServ(screen->netConsContResc->AppServer().call(QStringLiteral("GetServico"), kEverything), true, 0);
  screen->cdsServico->loadPacket(std::move(packet));
  ASSERT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();

  std::printf("pronto\n");
  std::fflush(stdout);
  char go[16] = {};
  ASSERT_TRUE(std::fgets(go, sizeof go, stdin)) << "no word to start";
  burst(screen, &window, QLatin1Char('B'), kRowsB);
  EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
  EXPECT_FALSE(screen->boServicoNaoGravado);
  screen->boServicoNaoGravado = false;
  toolkit::setErrorReporter({});
}

// ---- each instance in turn killed and back, as systemd restarts them

class InstancesRestarted : public ClusterScreens {
 protected:
  static void SetUpTestSuite() { startCluster(); }
};

// Each instance killed 5 s after the one before and back on its port within
// a second, while two clients call through nginx (under its rate limit): a
// restart of one marks that one out for a moment only, never the others, so
// that nginx never finds every instance out ("no live upstreams", 502). A
// call whose answer had begun to leave the instance when it was killed is
// lost as a cut answer, which no proxy can send again: one per kill at most.
TEST_F(InstancesRestarted, OneAfterAnotherNoneTakesTheOthersOut) {
  const framework::ServerTransport t = cluster->transport();
  const std::string body = wire::rpc::encodeRequest(1, "GetPesqLinhaProd", {wire::rpc::quoted(""), wire::rpc::quoted("T")});
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::mutex failuresMutex;
  std::vector<std::string> unavailable, cut;
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i)
    callers.emplace_back([&] {
      httplib::SSLClient c("127.0.0.1", cluster->port().toInt(), t.clientCertFile.toStdString(),
                           t.clientKeyFile.toStdString());
      c.set_ca_cert_path(t.caFile.toStdString());
      c.enable_server_certificate_verification(true);
      c.set_read_timeout(std::chrono::seconds(60));
      while (!done) {
        auto res = c.Post("/MRV52800.rdmConsContResc", body, "application/json");
        bool ok = res && res->status == 200;
        if (ok) {
          try {
            ok = wire::rpc::decodeResponse(res->body).ok;
          } catch (const std::exception&) {
            ok = false;
          }
        }
        if (ok) {
          ++answered;
        } else {
          std::lock_guard lock(failuresMutex);
          if (res)
            unavailable.push_back(std::to_string(res->status) + " " + res->body.substr(0, 200));
          else
            cut.push_back(httplib::to_string(res.error()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  QElapsedTimer clock;
  clock.start();
  for (int n = 1; n <= 3; ++n) {
    while (clock.elapsed() < 1000 + 5000 * (n - 1)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cluster->killInstance(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(cluster->restartInstance(n)) << "instance " << n << " did not start again";
  }
  while (clock.elapsed() < 16000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  done = true;
  for (std::thread& th : callers) th.join();
  EXPECT_GT(answered, 100);
  EXPECT_TRUE(unavailable.empty()) << unavailable.size() << " calls refused, the first: " << unavailable.front()
                                   << "\n"
                                   << cluster->nginxErrorLog().toStdString();
  EXPECT_LE(cut.size(), 3u) << "the first: " << cut.front();
}

}  // namespace
