// Storing reasons while the server or its database fails: every reason typed
// is either stored or still in its row and pending, and the next store after
// the recovery carries it.
#include "test_faults_support.h"

#include <QProcess>

#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

using namespace faulttest;

namespace {

constexpr int kBusyTimeoutMs = 600;

const QString kBusyMessage = QStringLiteral("O banco de dados está ocupado; tente novamente em instantes.");

class StoreFaults : public FaultTest {
 protected:
  static void SetUpTestSuite() {
    testsupport::ServerOptions o;
    o.busyTimeoutMs = kBusyTimeoutMs;
    startSuite(o);
  }
};

// Kills the server from another thread while the user-interface thread is
// blocked in a call; the owner reaps the process afterwards.
class KillLater {
 public:
  KillLater(qint64 pid, int afterMs)
      : thread_([pid, afterMs] {
          std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
          ::kill(static_cast<pid_t>(pid), SIGKILL);
        }) {}
  ~KillLater() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST_F(StoreFaults, ServerKilledDuringAStoreThenRestartedTheNextStoreCarriesTheReason) {
  // A busy wait longer than the kill's delay: the store is in flight, waiting
  // for the locked database, when the process dies.
  server->kill();
  server->options().busyTimeoutMs = 10000;
  server->start();
  server->options().busyTimeoutMs = kBusyTimeoutMs;
  loadBoth();
  const QString typed = QStringLiteral("Encerramento das operações na filial — ação judicial nº 12");
  qint64 took = 0;
  {
    SqliteWriteLock lock(server->dbPath());
    std::optional<KillLater> killer;
    took = typeReason(true, 1, typed, [&] { killer.emplace(server->processId(), 400); });
  }
  server->kill();
  EXPECT_LT(took, kCallBoundMs);
  // It returned long before the read timeout: the message says what happened.
  expectOneError(QStringLiteral("caiu durante a chamada SetDescServico"));
  expectPending(true, 1, typed);

  // Restarted on the same port: the next store, of another row, carries both.
  server->start();
  errors.clear();
  typeReason(true, 3, QStringLiteral("segundo motivo"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boServicoNaoGravado);
  EXPECT_EQ(screen->cdsServico->changeCount(), 2);
  EXPECT_EQ(storedReason(true, 1), typed);
  EXPECT_EQ(storedReason(true, 3), QStringLiteral("segundo motivo"));
}

TEST_F(StoreFaults, ServerRestartedWhileIdleTheNextStoreSucceeds) {
  loadBoth();
  typeReason(false, 0, QStringLiteral("antes do reinício"));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // The screen's connection stays open over the restart, as a user's would
  // over lunch.
  server->kill();
  server->start();
  typeReason(false, 2, QStringLiteral("depois do reinício"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boLinhaProdutoNaoGravado);
  EXPECT_EQ(storedReason(false, 0), QStringLiteral("antes do reinício"));
  EXPECT_EQ(storedReason(false, 2), QStringLiteral("depois do reinício"));
}

TEST_F(StoreFaults, DatabaseLockedPastTheBusyTimeoutGivesTheBusyErrorThenStores) {
  loadBoth();
  const QString typed = QStringLiteral("Inadimplência desde 2019; notificação extrajudicial");
  qint64 took = 0;
  {
    SqliteWriteLock lock(server->dbPath());
    took = typeReason(false, 4, typed);
    // Still locked: a refresh must store first, and cannot.
    errors.clear();
    filterDialog();
    screen->sbtVerificar->click();
    expectOneError(kBusyMessage);
    expectPending(false, 4, typed);
    errors = QStringList{kBusyMessage};
  }
  EXPECT_LT(took, kBusyTimeoutMs + kCallBoundMs);
  expectOneError(kBusyMessage);
  EXPECT_EQ(errors.first(), kBusyMessage);
  expectPending(false, 4, typed);

  // Unlocked: the refresh stores what is pending, then reloads from the server.
  errors.clear();
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boLinhaProdutoNaoGravado);
  EXPECT_EQ(screen->cdsLinhaProduto->changeCount(), 0);
  EXPECT_EQ(reasonInRow(false, 4), typed);
  EXPECT_EQ(storedReason(false, 4), typed);
}

TEST_F(StoreFaults, ServerFrozenDuringAStoreEndsWithinTheReadTimeout) {
  loadBoth();
  server->suspend();
  const QString typed = QStringLiteral("Cliente migrou para concorrente");
  const qint64 took = typeReason(true, 0, typed);
  server->resume();
  EXPECT_LT(took, kCallBoundMs);
  expectOneError(QStringLiteral("não respondeu"));
  expectPending(true, 0, typed);

  errors.clear();
  typeReason(true, 5, QStringLiteral("outro"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(storedReason(true, 0), typed);
  EXPECT_EQ(storedReason(true, 5), QStringLiteral("outro"));
}

// ---- two hosts at once

// Host B's rows and texts: shared rows both hosts write, and rows of its own.
// Each host types each of its rows once: a change starts from the reason its
// host loaded, and the server refuses one whose row another host has stored
// since.
constexpr int kRounds = 1;
const int kShared[] = {0, 1};
const int kOnlyA[] = {2, 3};
const int kOnlyB[] = {4, 5};

QString roundText(QChar host, int round, int row) {
  return QStringLiteral("Host %1, rodada %2, linha %3: rescisão por inadimplência").arg(host).arg(round).arg(row);
}

// One host's work: every round retypes each of its rows and confirms it; each
// confirm stores the whole change log.
void storeRounds(TfrmConsContResc* screen, QMainWindow* main, QChar host, const std::vector<int>& rows) {
  for (int round = 0; round < kRounds; ++round)
    for (int row : rows) typeReason(screen, main, true, row, roundText(host, round, row));
}

std::vector<int> rowsOf(std::initializer_list<const int*> groups) {
  std::vector<int> rows;
  for (const int* g : groups) rows.insert(rows.end(), g, g + 2);
  return rows;
}

using TwoHosts = StoreFaults;

// The first host to store a shared row wins them all: every store of the
// other carries a change of that row from the reason it loaded, which the row
// no longer holds, and is refused whole with the message. Nothing is mixed,
// nothing written over, and nothing typed is lost: the refused texts stay in
// their rows.
TEST_F(TwoHosts, StoresOnTheSameAndOtherRowsAtOnceLeaveOneWholeValuePerRow) {
  loadBoth();
  std::map<int, QString> loaded;
  for (int row : rowsOf({kShared, kOnlyA, kOnlyB})) loaded[row] = storedReason(true, row);
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MRV_FAULTS_WRITER_PORT"), server->portText());
  other.setProcessEnvironment(env);
  other.setProcessChannelMode(QProcess::SeparateChannels);
  other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FaultWriter.*")});
  ASSERT_TRUE(other.waitForStarted(10000));
  // The other host loads its rows, says so, and waits for the word to start.
  QByteArray said;
  for (int i = 0; i < 600 && !said.contains("pronto") && other.state() == QProcess::Running; ++i) {
    other.waitForReadyRead(100);
    said += other.readAllStandardOutput();
  }
  ASSERT_TRUE(said.contains("pronto")) << said.toStdString() << other.readAllStandardError().toStdString();
  other.write("vai\n");
  other.waitForBytesWritten(1000);

  storeRounds(screen, main, QLatin1Char('A'), rowsOf({kShared, kOnlyA}));
  if (other.state() != QProcess::NotRunning) ASSERT_TRUE(other.waitForFinished(120000));
  const QByteArray otherSaid = said + other.readAllStandardOutput() + other.readAllStandardError();
  ASSERT_EQ(other.exitCode(), 0) << otherSaid.toStdString();
  ASSERT_TRUE(otherSaid.contains("[  PASSED  ] 1 test")) << otherSaid.toStdString();

  const bool aWon = storedReason(true, kShared[0]) == roundText('A', kRounds - 1, kShared[0]);
  const QChar winner = aWon ? QLatin1Char('A') : QLatin1Char('B');
  for (int row : kShared) EXPECT_EQ(storedReason(true, row), roundText(winner, kRounds - 1, row)) << "row " << row;
  for (int row : kOnlyA) EXPECT_EQ(storedReason(true, row), aWon ? roundText('A', kRounds - 1, row) : loaded[row]);
  for (int row : kOnlyB) EXPECT_EQ(storedReason(true, row), aWon ? loaded[row] : roundText('B', kRounds - 1, row));
  if (aWon) {
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(screen->boServicoNaoGravado);
  } else {
    ASSERT_FALSE(errors.isEmpty());
    for (const QString& m : errors) EXPECT_TRUE(m.contains(QStringLiteral("alterado por outro usuário"))) << m.toStdString();
    for (int row : rowsOf({kShared, kOnlyA})) expectPending(true, row, roundText('A', kRounds - 1, row));
  }
}

// Host B: runs only as the other process of the test above, with a screen and
// a connection of its own.
TEST(FaultWriter, HostB) {
  const QString port = qEnvironmentVariable("MRV_FAULTS_WRITER_PORT");
  if (port.isEmpty()) GTEST_SKIP() << "the other host of TwoHosts; runs only when that test starts it";
  QMainWindow window;
  auto* mdi = new QMdiArea(&window);
  window.setCentralWidget(mdi);
  TApplication application(&window, mdi);
  window.show();
  hostSettings().webUrl = QStringLiteral("127.0.0.1");
  hostSettings().webPort = port;
  QStringList seen;
  toolkit::setErrorReporter([&](const QString& m) { seen << m; });
  Cli_mrv52801::initialization();
  Cli_mrv52800::initialization();
  Application()->CreateForm<TfrmConsContResc>(Cli_mrv52800::frmConsContResc);
  TfrmConsContResc* s = Cli_mrv52800::frmConsContResc;
  shortTimeouts(s->netConsContResc);
  s->Show();
  toolkit::activateNow(&window);
  std::string packet =
      CheckResultServ(s->netConsContResc->AppServer().call(QStringLiteral("GetServico"), kEverything), true, 0);
  s->cdsServico->loadPacketInPlace(packet);

  std::printf("pronto\n");
  std::fflush(stdout);
  char go[16] = {};
  ASSERT_TRUE(std::fgets(go, sizeof go, stdin)) << "no word to start";
  storeRounds(s, &window, QLatin1Char('B'), rowsOf({kShared, kOnlyB}));
  // Stored, or refused because host A stored a shared row first; either way
  // every text typed is still in its row.
  for (const QString& m : seen) EXPECT_TRUE(m.contains(QStringLiteral("alterado por outro usuário"))) << m.toStdString();
  EXPECT_EQ(s->boServicoNaoGravado, !seen.isEmpty());
  for (int row : rowsOf({kShared, kOnlyB})) {
    toolkit::RecordSet::RowScope scope(*s->cdsServico, row);
    EXPECT_EQ(s->cdsServico->fieldByName(QStringLiteral("DSCONTSERVRESC")).asString(), roundText('B', kRounds - 1, row));
  }
  toolkit::setErrorReporter({});
}

}  // namespace
