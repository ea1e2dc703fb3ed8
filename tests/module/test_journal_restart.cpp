// Reasons that never reached the server survive the host's death: the real
// host killed right after the store failed, started again, offers them; Sim
// stores them; a row another user changed meanwhile is shown with both texts;
// a journal that cannot be read is moved aside and the host starts.
#include "framework/journal/PendingReasons.h"
#include "framework/journal/ReasonJournal.h"
#include "framework/net/TNetConnection.h"
#include "test_faults_support.h"
#include "wire/changeset.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

using namespace faulttest;
using framework::closeHostJournal;
using framework::currentJournalOwner;
using framework::hostJournal;
using framework::offerPendingReasons;
using framework::ReasonJournal;

namespace {

const QString kTyped = QStringLiteral("Filial fechada — o cliente pediu a rescisão por carta");

class JournalRestart : public FaultTest {
 protected:
  static void SetUpTestSuite() { startSuite(testsupport::ServerOptions{}); }

  void SetUp() override {
    // This program's own data folder (qt_main), emptied of any journal.
    closeHostJournal();
    for (const char* part : {"", "-wal", "-shm"}) QFile::remove(ReasonJournal::defaultPath() + QLatin1String(part));
    FaultTest::SetUp();
  }
  void TearDown() override {
    FaultTest::TearDown();
    closeHostJournal();
  }

  // The real host program over this program's data folder and the server,
  // until its first window besides the main one has painted; what it printed.
  QString hostFirstWindow() {
    QTemporaryDir config;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
      if (name.startsWith(QLatin1String("MRV_"))) env.remove(name);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("MRV_WEB_URL"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("MRV_WEB_PORT"), server->portText());
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(MRV_HOST_EXE),
               {QStringLiteral("--module"), QStringLiteral(MRV_MODULE_FILE), QStringLiteral("--exit-when-shown")});
    if (!host.waitForFinished(60000)) {
      host.kill();
      host.waitForFinished();
      ADD_FAILURE() << "the host did not show a window";
    }
    return QString::fromLocal8Bit(host.readAllStandardOutput()) + QString::fromLocal8Bit(host.readAllStandardError());
  }

  // Answers the offer's question with Enter (its default), keeping its text.
  static void answerTheOfferWithEnter(QString* question) {
    testsupport::runWhen([] { return testsupport::visibleMessageBox() != nullptr; },
                         [question] {
                           QMessageBox* box = testsupport::visibleMessageBox();
                           *question = box->text();
                           QTest::keyClick(box, Qt::Key_Return);
                         });
  }

  // A reason typed while the server is down: the store fails, the entry stays.
  void typeWhileTheServerIsDown(int row, const QString& text) {
    server->kill();
    typeReason(false, row, text);
    EXPECT_EQ(errors.size(), 1);
    errors.clear();
    server->start();
  }

  static std::string readUntil(QProcess& p, const char* mark) {
    std::string out;
    for (int i = 0; i < 1200 && out.find(mark) == std::string::npos; ++i) {
      p.waitForReadyRead(100);
      out += p.readAllStandardOutput().toStdString();
      if (p.state() != QProcess::Running) break;
    }
    return out;
  }
};

// Run by the kill test as a program of its own: loads the product lines from
// the kill test's server, waits for it to die, types a reason (the store
// fails), says so and waits to be killed.
TEST_F(JournalRestart, TypistForTheKillTest) {
  const QString port = qEnvironmentVariable("MRV_JOURNAL_TYPIST_PORT");
  if (port.isEmpty()) GTEST_SKIP() << "a part of the kill test, started by it";
  // This program's own server is not the one it talks to: stopped now, it is
  // not left running when this program is killed.
  server->kill();
  framework::hostSettings().webPort = port;
  screen->netConsContResc->setConnected(false);  // the next call reaches that server
  loadBoth();
  std::printf("CARREGADO\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);  // its server is dead now
  typeReason(false, 2, kTyped);
  std::printf("FALHOU %zu\n", static_cast<std::size_t>(errors.size()));
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(JournalRestart, KilledRightAfterTheFailureTheReasonIsOfferedAtTheNextStartAndEnterStoresIt) {
  loadBoth();
  const QStringList key = keyOf(*screen->cdsLinhaProduto, 2, false);
  ASSERT_NE(storedReason(false, key), kTyped);

  QProcess typist;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MRV_TEST_SHARED_DATA"), QStringLiteral("1"));
  env.insert(QStringLiteral("MRV_JOURNAL_TYPIST_PORT"), server->portText());
  // What the killed program cannot clean up after itself goes with this folder.
  QTemporaryDir typistTemp;
  env.insert(QStringLiteral("TMPDIR"), typistTemp.path());
  typist.setProcessEnvironment(env);
  typist.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=JournalRestart.TypistForTheKillTest")});
  ASSERT_NE(readUntil(typist, "CARREGADO").find("CARREGADO"), std::string::npos);
  server->kill();
  typist.write("\n");
  const std::string said = readUntil(typist, "FALHOU");
  ASSERT_NE(said.find("FALHOU 1"), std::string::npos) << said;
  typist.kill();  // SIGKILL: nothing of the host runs any more
  typist.waitForFinished(10000);
  EXPECT_EQ(typist.exitStatus(), QProcess::CrashExit);

  // What the dead host left: the row as the grid showed it, the text typed.
  {
    ReasonJournal left(ReasonJournal::defaultPath());
    const auto entries = left.pending(currentJournalOwner());
    ASSERT_EQ(entries.size(), 1u);
    toolkit::RecordSet::RowScope scope(*screen->cdsLinhaProduto, 2);
    const QString client = screen->cdsLinhaProduto->fieldByName(QStringLiteral("NMFANTCLIE")).asString();
    const QString line = screen->cdsLinhaProduto->fieldByName(QStringLiteral("NMLINPCLIE")).asString();
    EXPECT_TRUE(entries[0].row.startsWith(QStringLiteral("Cliente: ") + client)) << entries[0].row.toStdString();
    EXPECT_TRUE(entries[0].row.contains(QStringLiteral("Linha de Produto: ") + line)) << entries[0].row.toStdString();
    EXPECT_EQ(entries[0].newText.toString(), kTyped);
    EXPECT_EQ(entries[0].screen, QStringLiteral("MRV52800"));
    EXPECT_EQ(entries[0].tab, QStringLiteral("Linha de Produto"));
  }
  server->start();
  // The real host, started again: its first window is the question.
  EXPECT_TRUE(hostFirstWindow().contains(QStringLiteral("mrv-host: dlgMotivosPendentes exibida")));

  QString question;
  answerTheOfferWithEnter(&question);
  offerPendingReasons(main);
  EXPECT_EQ(question, QStringLiteral("Há 1 motivo digitado em %1 que não chegou ao servidor. Enviar agora?")
                          .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
  EXPECT_EQ(storedReason(false, key), kTyped);
  ASSERT_NE(hostJournal(), nullptr);
  EXPECT_EQ(hostJournal()->count(), 0);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(JournalRestart, ARowAnotherUserChangedMeanwhileShowsBothTextsAndKeepsWhatIsChosen) {
  const QString theirs = QStringLiteral("Gravado por outro usuário");
  const struct {
    const char* button;
    bool typedStays;  // else theirs
    int entriesLeft;
  } cases[] = {{"btnGravado", false, 0}, {"btnDigitado", true, 0}, {"btnDepois", false, 1}};
  int row = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    closeHostJournal();
    QFile::remove(ReasonJournal::defaultPath());
    loadBoth();
    const QStringList key = keyOf(*screen->cdsLinhaProduto, row, false);
    typeWhileTheServerIsDown(row++, kTyped);
    const auto entries = hostJournal()->pending(currentJournalOwner());
    ASSERT_EQ(entries.size(), 1u);

    // Another connection stores another text over the one the reason was typed from.
    wire::ChangeSet other = wire::decodeChangeSet(entries[0].change);
    other.changes[0].newValues[0].value = theirs.toStdString();
    TNetConnection otherUser;
    otherUser.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
    otherUser.setPort(server->port());
    otherUser.setHost(QStringLiteral("127.0.0.1"));
    otherUser.setThrowException(false);
    ASSERT_TRUE(otherUser.AppServer()
                    .call(QStringLiteral("SetDescResi"),
                          {QVariant::fromValue(framework::ChangeSetArg{wire::encodeChangeSet(other)})})
                    .ok);

    QString question, typedShown, storedShown;
    answerTheOfferWithEnter(&question);
    testsupport::runWhen(
        [] {
          QWidget* w = QApplication::activeModalWidget();
          return w && w->objectName() == QLatin1String("frmConflitoMotivo");
        },
        [&] {
          QWidget* w = QApplication::activeModalWidget();
          typedShown = w->findChild<QPlainTextEdit*>(QStringLiteral("memDigitado"))->toPlainText();
          storedShown = w->findChild<QPlainTextEdit*>(QStringLiteral("memGravado"))->toPlainText();
          w->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
    offerPendingReasons(main);
    EXPECT_EQ(typedShown, kTyped);
    EXPECT_EQ(storedShown, theirs);
    EXPECT_EQ(storedReason(false, key), c.typedStays ? kTyped : theirs);
    EXPECT_EQ(hostJournal()->count(), c.entriesLeft);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    screen->boLinhaProdutoNaoGravado = false;
  }
}

// A store the server took whose answer never came back (the host died
// before it could let the entry go): sent again, the server finds the text in
// place and writes nothing; the entry goes without a question.
TEST_F(JournalRestart, AReasonAlreadyStoredIsSentAgainQuietlyAndLeavesTheJournal) {
  loadBoth();
  const QStringList key = keyOf(*screen->cdsLinhaProduto, 9, false);
  typeWhileTheServerIsDown(9, kTyped);
  const auto entries = hostJournal()->pending(currentJournalOwner());
  ASSERT_EQ(entries.size(), 1u);
  TNetConnection earlier;
  earlier.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
  earlier.setPort(server->port());
  earlier.setHost(QStringLiteral("127.0.0.1"));
  earlier.setThrowException(false);
  ASSERT_TRUE(earlier.AppServer()
                  .call(QStringLiteral("SetDescResi"), {QVariant::fromValue(framework::ChangeSetArg{entries[0].change})})
                  .ok);
  QString question;
  answerTheOfferWithEnter(&question);
  bool conflictShown = false;
  testsupport::runWhen(
      [] {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->objectName() == QLatin1String("frmConflitoMotivo");
      },
      [&] {
        conflictShown = true;
        QApplication::activeModalWidget()->close();
      },
      1500);
  offerPendingReasons(main);
  EXPECT_FALSE(question.isEmpty());
  EXPECT_FALSE(conflictShown);
  EXPECT_EQ(hostJournal()->count(), 0);
  EXPECT_EQ(storedReason(false, key), kTyped);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  screen->boLinhaProdutoNaoGravado = false;
  QTest::qWait(1600);  // the watch for a conflict has given up
}

// On the screen the user may let refused or unstored reasons go (the reload
// that drops them asks first): the journal lets them go too, and nothing of
// them is offered at the next start. Reasons another host left stay.
TEST_F(JournalRestart, ReasonsTheUserLetGoOnTheScreenLeaveTheJournalToo) {
  loadBoth();
  typeWhileTheServerIsDown(11, kTyped);
  ASSERT_EQ(hostJournal()->count(), 1);
  ASSERT_TRUE(screen->boLinhaProdutoNaoGravado);
  loadBoth();  // new rows: the pending change is gone from the set
  EXPECT_FALSE(screen->boLinhaProdutoNaoGravado);
  EXPECT_EQ(hostJournal()->count(), 0);
  // A later failed store is kept again.
  typeWhileTheServerIsDown(12, kTyped);
  EXPECT_EQ(hostJournal()->count(), 1);
  // Closing the screen asks; kept, the entry stays; dropped, it goes with the screen.
  const QString descPend = screen->msgConsContResc->Msg(QStringLiteral("DescPend"));
  for (const char* answer : {"Não", "Sim"}) {
    QString asked;
    testsupport::runWhen([] { return testsupport::visibleMessageBox() != nullptr; }, [&] {
      QMessageBox* box = testsupport::visibleMessageBox();
      asked = box->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text().remove(QLatin1Char('&')) == QString::fromUtf8(answer)) return b->click();
    });
    screen->Close();
    QApplication::processEvents();
    EXPECT_EQ(asked, descPend) << answer;
    EXPECT_EQ(hostJournal()->count(), QByteArray(answer) == "Sim" ? 0 : 1) << answer;
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(screen.isNull());
}

TEST_F(JournalRestart, AnotherServersReasonsAreNeitherOfferedNorSentNorDropped) {
  loadBoth();
  const QStringList key = keyOf(*screen->cdsLinhaProduto, 7, false);
  const QString before = storedReason(false, key);
  typeWhileTheServerIsDown(7, kTyped);
  screen->boLinhaProdutoNaoGravado = false;
  // The same journal, read by a host set for another server on this machine.
  const QString port = framework::hostSettings().webPort;
  framework::hostSettings().webPort = QString::number(server->port() + 1);
  bool asked = false;
  testsupport::runWhen([] { return testsupport::visibleMessageBox() != nullptr; },
                       [&] {
                         asked = true;
                         testsupport::visibleMessageBox()->reject();
                       },
                       1500);
  offerPendingReasons(main);
  QTest::qWait(1600);
  framework::hostSettings().webPort = port;
  EXPECT_FALSE(asked);
  EXPECT_EQ(hostJournal()->count(), 1);
  EXPECT_EQ(storedReason(false, key), before);
}

TEST_F(JournalRestart, AnUnreadableJournalIsMovedAsideWithAMessageAndTheHostStarts) {
  const QString path = ReasonJournal::defaultPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("este arquivo não é um diário").repeated(300));
  }
  EXPECT_TRUE(hostFirstWindow().contains(QStringLiteral("mrv-host: MessageDlg exibida")));
  const QStringList aside = QFileInfo(path).dir().entryList({QStringLiteral("motivos-pendentes.sqlite.ilegivel-*")});
  EXPECT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
  // The next start finds an empty journal and goes straight to the screen.
  EXPECT_TRUE(hostFirstWindow().contains(QStringLiteral("mrv-host: frmFiltroContResc exibida")));
}

}  // namespace
