// The inquiry over a server on PostgreSQL, with the database stopped and
// restarted under the server: a clear error while it is down, no reason lost,
// and stores that go on once it is back. The cluster is the tests' own
// (support/PgTestCluster.h), restarted with its script.
#include "test_faults_support.h"
#include "support/PgTestCluster.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <thread>

using namespace faulttest;

namespace {

const QString kUnavailable = QStringLiteral("O banco de dados não está disponível.");

QString pgUri() { return QString::fromStdString(testsupport::pgTestUri()); }
QString pgDir() { return QString::fromStdString(testsupport::pgTestDir()); }

// The cluster script, found from the server's build folder up to the tree.
QString clusterScript() {
  for (QDir d = QFileInfo(testsupport::ServerProcess::exe()).dir(); !d.isRoot(); d.cdUp())
    if (QFileInfo::exists(d.filePath(QStringLiteral("scripts/pg-test-cluster"))))
      return d.filePath(QStringLiteral("scripts/pg-test-cluster"));
  return {};
}

void cluster(const QString& verb) {
  QProcess p;
  p.start(clusterScript(), {verb, pgDir()});
  ASSERT_TRUE(p.waitForFinished(90000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A private schema in the shared database, so that other tests' data and this
// one's do not meet.
QString psql(const QString& sql) {
  QProcess p;
  p.start(QStringLiteral("psql"), {pgUri(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                   QStringLiteral("-qAtc"), sql});
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    throw std::runtime_error("psql: " + p.readAllStandardError().toStdString());
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class PostgresFaults : public FaultTest {
 protected:
  static void SetUpTestSuite() {
    if (pgUri().isEmpty() || pgDir().isEmpty() || clusterScript().isEmpty()) return;
    schema = QStringLiteral("faults_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    psql(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    testsupport::ServerOptions o;
    o.db = pgUri() + (pgUri().contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("options=-csearch_path%3D") + schema;
    o.busyTimeoutMs = 1000;
    startSuite(o);
  }
  static void TearDownTestSuite() {
    if (!server) return;
    FaultTest::TearDownTestSuite();
    try {
      psql(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    } catch (...) {
    }
  }
  void SetUp() override {
    if (!server)
      GTEST_SKIP() << testsupport::pgTestMissing();
    FaultTest::SetUp();
  }
  void TearDown() override {
    if (!server) return;
    if (down_) cluster(QStringLiteral("restart"));
    FaultTest::TearDown();
  }
  void stopDatabase() {
    cluster(QStringLiteral("stop"));
    down_ = true;
  }
  void startDatabase() {
    cluster(QStringLiteral("restart"));
    down_ = false;
  }

  bool down_ = false;
  static inline QString schema;
};

TEST_F(PostgresFaults, RestartedUnderTheServerTheNextStoresGoOn) {
  loadBoth();
  typeReason(false, 1, QStringLiteral("antes do reinício do banco"));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // The server's pooled connections die with the restart; a store opens a
  // fresh one.
  startDatabase();
  typeReason(false, 3, QStringLiteral("depois do reinício do banco"));
  typeReason(true, 0, QStringLiteral("serviço depois do reinício"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(storedReason(false, 1), QStringLiteral("antes do reinício do banco"));
  EXPECT_EQ(storedReason(false, 3), QStringLiteral("depois do reinício do banco"));
  EXPECT_EQ(storedReason(true, 0), QStringLiteral("serviço depois do reinício"));
}

// Off until the server renews its whole pool after a lost connection: today
// its one retry takes another idle connection the restart cut too, and the
// store fails with "O banco de dados não está disponível." although the
// database is back.
TEST_F(PostgresFaults, RestartedAfterBusyTimesEveryPooledConnectionIsRenewed) {
  loadBoth();
  // Reads at once leave several connections idle in the server's pool, all of
  // which the restart cuts.
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([port = server->port()] {
      TNetConnection net;
      net.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
      net.setHost(QStringLiteral("127.0.0.1"));
      net.setPort(port);
      shortTimeouts(&net);
      for (int k = 0; k < 5; ++k) net.AppServer().call(QStringLiteral("GetServico"), kEverything);
    });
  for (std::thread& t : readers) t.join();
  startDatabase();
  typeReason(false, 5, QStringLiteral("depois de leituras simultâneas"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(storedReason(false, 5), QStringLiteral("depois de leituras simultâneas"));
}

TEST_F(PostgresFaults, StoppedTheStoreFailsClearlyAndTheReasonWaitsForTheRestart) {
  loadBoth();
  stopDatabase();
  const QString typed = QStringLiteral("Rescisão amigável — acordo de 30 dias");
  const qint64 took = typeReason(true, 2, typed);
  EXPECT_LT(took, kCallBoundMs);
  expectOneError(kUnavailable);
  expectPending(true, 2, typed);

  // A refresh with the database still down stores first, fails the same way,
  // and keeps the rows.
  errors.clear();
  filterDialog();
  screen->sbtVerificar->click();
  expectOneError(kUnavailable);
  expectPending(true, 2, typed);

  startDatabase();
  errors.clear();
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boServicoNaoGravado);
  EXPECT_EQ(screen->cdsServico->changeCount(), 0);
  EXPECT_EQ(reasonInRow(true, 2), typed);
  EXPECT_EQ(storedReason(true, 2), typed);
}

}  // namespace
