// Two users storing reasons on the same rows: two inquiry screens, each with a
// connection of its own, against one real server, on SQLite and on
// PostgreSQL. A change set sent again never writes over a newer reason of the
// other user; a change made from a value the other user has changed since is
// refused with a message that names the row, nothing of its set is applied,
// and its text stays in the row until the user lets it go on a refresh or a
// re-filter.
//
// These need the server's rule for concurrent stores (docs/protocol.md): a
// server without it writes the last store over the other's and the tests
// fail. They stay disabled until the server applies that rule.
#include "test_faults_support.h"
#include "support/PgTestCluster.h"

#include <QProcess>
#include <QUuid>

#include <memory>
#include <type_traits>

using namespace faulttest;

namespace {

QString pgUri() { return QString::fromStdString(testsupport::pgTestUri()); }

QString psql(const QString& sql) {
  QProcess p;
  p.start(QStringLiteral("psql"), {pgUri(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                   QStringLiteral("-qAtc"), sql});
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    throw std::runtime_error("psql: " + p.readAllStandardError().toStdString());
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Sqlite {
  static bool available() { return true; }
  static testsupport::ServerOptions options() { return {}; }
  static void cleanUp() {}
};

// A private schema in the test command's database, so that other tests' data
// and these do not meet.
struct Postgres {
  static bool available() { return !pgUri().isEmpty(); }
  static testsupport::ServerOptions options() {
    schema() = QStringLiteral("concurrent_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    psql(QStringLiteral("CREATE SCHEMA %1").arg(schema()));
    testsupport::ServerOptions o;
    o.db = pgUri() + (pgUri().contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("options=-csearch_path%3D") + schema();
    return o;
  }
  static void cleanUp() {
    try {
      psql(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema()));
    } catch (...) {
    }
  }
  static QString& schema() {
    static QString name;
    return name;
  }
};

template <class Backend>
class ConcurrentReasons : public FaultTest {
 protected:
  static void SetUpTestSuite() {
    if (Backend::available()) startSuite(Backend::options());
  }
  static void TearDownTestSuite() {
    if (!server) return;
    FaultTest::TearDownTestSuite();
    Backend::cleanUp();
  }

  void SetUp() override {
    if (!server) GTEST_SKIP() << testsupport::pgTestMissing();
    FaultTest::SetUp();
    // The second user's screen, beside the first in the same main window.
    Application()->CreateForm<TfrmConsContResc>(other);
    shortTimeouts(other->netConsContResc);
    other->Show();
    filterDialog();
    use(screen);
    loadBoth();
    use(other);
    loadServices(other);
    ASSERT_EQ(other->cdsServico->recordCount(), screen->cdsServico->recordCount());
    for (int row = 0; row < 6; ++row) ASSERT_EQ(keyOf(*other->cdsServico, row, true), keyOf(*screen->cdsServico, row, true));
  }

  void TearDown() override {
    if (other) {
      other->cdsServico->cancel();
      other->boLinhaProdutoNaoGravado = other->boServicoNaoGravado = false;
      other->Close();
    }
    FaultTest::TearDown();
  }

  // The screen the user works in now, as a click on its window makes it.
  void use(TfrmConsContResc* s) {
    area->setActiveSubWindow(s->subWindow());
    toolkit::activateNow(main);
    QApplication::processEvents();
    s->mnuServicoClick(s->mnuServico);
  }

  static void loadServices(TfrmConsContResc* s) {
    wire::Payload packet =
        CheckResultServ(s->netConsContResc->AppServer().call(QStringLiteral("GetServico"), kEverything), true, 0);
    s->cdsServico->loadPacket(std::move(packet));
  }

  void typeIn(TfrmConsContResc* s, int row, const QString& text) {
    use(s);
    faulttest::typeReason(s, main, true, row, text);
  }

  static QString textInRow(TfrmConsContResc* s, int row) {
    toolkit::RecordSet::RowScope scope(*s->cdsServico, row);
    return s->cdsServicoDSCONTSERVRESC->asString();
  }

  // The one error the user saw says that another user changed the row, and
  // names it as the grid shows it: its proposal, its service and its item.
  void expectRefusal(int row) {
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("alterado por outro usuário"))) << errors.first().toStdString();
    toolkit::RecordSet::RowScope scope(*screen->cdsServico, row);
    for (const QString& name : {screen->cdsServicoPROPOSTA->asString(), screen->cdsServicoNMTIPOSERV->asString(),
                                screen->cdsServicoNRSERVCONT->asString()})
      EXPECT_TRUE(errors.first().contains(name)) << errors.first().toStdString() << "\n  does not name " << name.toStdString();
  }

  QPointer<TfrmConsContResc> other;
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, Sqlite> ? "sqlite" : "postgresql";
  }
};

using Backends = ::testing::Types<Sqlite, Postgres>;
TYPED_TEST_SUITE(ConcurrentReasons, Backends, BackendNames);

// The sequence of the fault: A stores row 0; B, after a refresh, stores its
// own reason on row 0; A stores another row, and its change set still holds
// its row-0 change.
TYPED_TEST(ConcurrentReasons, AStoreSentAgainNeverOverwritesTheOtherUsersNewerReason) {
  this->typeIn(this->screen, 0, QStringLiteral("Motivo de A"));
  ASSERT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
  ASSERT_EQ(this->storedReason(true, 0), QStringLiteral("Motivo de A"));

  this->use(this->other);
  this->other->cdsServico->moveTo(0);
  this->other->sbtVerificar->click();
  ASSERT_EQ(this->textInRow(this->other, 0), QStringLiteral("Motivo de A"));
  this->typeIn(this->other, 0, QStringLiteral("Motivo de B, depois de ver o de A"));
  ASSERT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();

  this->typeIn(this->screen, 2, QStringLiteral("Outro motivo de A"));
  EXPECT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
  EXPECT_EQ(this->screen->cdsServico->changeCount(), 2);  // the log is kept and sent whole
  EXPECT_FALSE(this->screen->boServicoNaoGravado);
  EXPECT_EQ(this->storedReason(true, 0), QStringLiteral("Motivo de B, depois de ver o de A"));
  EXPECT_EQ(this->storedReason(true, 2), QStringLiteral("Outro motivo de A"));

  // B refreshes and sees both, as they are on the server.
  this->use(this->other);
  this->other->sbtVerificar->click();
  EXPECT_EQ(this->textInRow(this->other, 0), QStringLiteral("Motivo de B, depois de ver o de A"));
  EXPECT_EQ(this->textInRow(this->other, 2), QStringLiteral("Outro motivo de A"));
}

// Both users edit row 1 from the same value: the second store is refused and
// nothing is lost; a refresh asks before it lets B's texts go.
TYPED_TEST(ConcurrentReasons, TheSecondEditFromTheSameValueIsRefusedAndKeptUntilTheUserLetsItGo) {
  const QString untouched = this->storedReason(true, 4);
  this->typeIn(this->screen, 1, QStringLiteral("Texto de A"));
  ASSERT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();

  this->typeIn(this->other, 1, QStringLiteral("Texto de B"));
  ASSERT_NO_FATAL_FAILURE(this->expectRefusal(1));
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(this->other->cdsServico->state(), toolkit::DataSetState::Browse);
  EXPECT_EQ(this->textInRow(this->other, 1), QStringLiteral("Texto de B"));
  EXPECT_TRUE(this->other->boServicoNaoGravado);
  EXPECT_EQ(this->storedReason(true, 1), QStringLiteral("Texto de A"));

  // B's next change goes in the same set, which is refused whole.
  this->errors.clear();
  this->typeIn(this->other, 4, QStringLiteral("Outro texto de B"));
  ASSERT_NO_FATAL_FAILURE(this->expectRefusal(1));
  EXPECT_EQ(this->other->cdsServico->changeCount(), 2);
  EXPECT_EQ(this->storedReason(true, 4), untouched);

  // The refresh meets changes the server keeps refusing: it asks, and No
  // keeps everything.
  this->errors.clear();
  this->use(this->other);
  this->other->cdsServico->moveTo(4);
  QString asked;
  testsupport::answerMessageBox(QStringLiteral("Não"), &asked);
  this->other->sbtVerificar->click();
  EXPECT_TRUE(asked.contains(QStringLiteral("alterado por outro usuário"))) << asked.toStdString();
  EXPECT_TRUE(asked.endsWith(this->other->msgConsContResc->Msg(QStringLiteral("RecusaVerif")))) << asked.toStdString();
  EXPECT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
  EXPECT_EQ(this->textInRow(this->other, 1), QStringLiteral("Texto de B"));
  EXPECT_EQ(this->textInRow(this->other, 4), QStringLiteral("Outro texto de B"));
  EXPECT_EQ(this->other->cdsServico->changeCount(), 2);
  EXPECT_TRUE(this->other->boServicoNaoGravado);

  // Yes lets them go: the refresh shows what is on the server now.
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  this->other->sbtVerificar->click();
  EXPECT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
  EXPECT_EQ(this->textInRow(this->other, 1), QStringLiteral("Texto de A"));
  EXPECT_EQ(this->textInRow(this->other, 4), untouched);
  EXPECT_EQ(this->other->cdsServico->recNo(), 4);
  EXPECT_EQ(this->other->cdsServico->changeCount(), 0);
  EXPECT_FALSE(this->other->boServicoNaoGravado);
  EXPECT_EQ(this->storedReason(true, 1), QStringLiteral("Texto de A"));
}

// The re-filter meets the same refused changes: No keeps the rows and the
// texts, Yes lets them go and shows the filter dialog.
TYPED_TEST(ConcurrentReasons, ReFilterAfterARefusalAsksBeforeItDropsTheTexts) {
  this->typeIn(this->screen, 3, QStringLiteral("Texto de A"));
  this->typeIn(this->other, 3, QStringLiteral("Texto de B"));
  ASSERT_NO_FATAL_FAILURE(this->expectRefusal(3));
  ASSERT_TRUE(this->other->boServicoNaoGravado);

  this->errors.clear();
  this->use(this->other);
  // The dialog closes whenever it shows, so that a question that does not
  // come fails the test instead of leaving it in the dialog.
  auto shown = std::make_shared<int>(0);
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
                       [shown] {
                         ++*shown;
                         Cli_mrv52801::frmFiltroContResc->Close();
                       },
                       60000);
  QString asked;
  testsupport::answerMessageBox(QStringLiteral("Não"), &asked);
  this->other->sbtFiltrar->setEnabled(true);
  this->other->sbtFiltrar->click();
  EXPECT_EQ(*shown, 0);
  EXPECT_TRUE(asked.endsWith(this->other->msgConsContResc->Msg(QStringLiteral("RecusaFiltro")))) << asked.toStdString();
  EXPECT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
  EXPECT_EQ(this->other->cdsServico->state(), toolkit::DataSetState::Browse);
  EXPECT_EQ(this->textInRow(this->other, 3), QStringLiteral("Texto de B"));
  EXPECT_TRUE(this->other->boServicoNaoGravado);

  testsupport::answerMessageBox(QStringLiteral("Sim"));
  this->other->sbtFiltrar->click();
  EXPECT_EQ(*shown, 1);
  EXPECT_TRUE(this->errors.isEmpty()) << this->errors.join('\n').toStdString();
  EXPECT_EQ(this->other->cdsServico->state(), toolkit::DataSetState::Inactive);
  EXPECT_FALSE(this->other->boServicoNaoGravado);
  EXPECT_EQ(this->storedReason(true, 3), QStringLiteral("Texto de A"));
}

}  // namespace
