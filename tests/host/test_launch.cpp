// The launch road through the real host window and the real module library.
#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/messages/TMessages.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "support/ModalHelpers.h"
#include "support/ServerProcess.h"
#include "toolkit/DataMemo.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstring>
#include <utility>

using host::HostOptions;
using host::readHostOptions;
using host::HostWindow;
using host::ModuleLoader;

using testsupport::runWhen;
using testsupport::visibleWindow;

namespace {

// What the callback saw while the dialog was up. The flags and the cursor start at values the
// tests do not expect, so a callback that never ran cannot pass for a good result.
struct DialogSeen {
  QWidget* dialog = nullptr;
  QString caption;
  QString code;
  bool modal = false;
  bool screenMaximized = false;
  QString screenCaption;
  QString screenCode;
  int cursor = -99;
  bool overrideCursor = true;
  toolkit::Form* screen = nullptr;
};

// Opens a fresh host window with the module loaded for each test, while one server serves the
// whole suite. Errors that reach the host are collected in a list instead of being shown.
class Launch : public ::testing::Test {
 protected:
  // The screens connect to the application server when they activate.
  static void SetUpTestSuite() {
    // Runs once for this suite and once more for the suite derived from it, each with its own
    // server. The port is known only after the server exists, so the settings are filled here,
    // before a screen can connect.
    server = new testsupport::ServerProcess;
    framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
    framework::hostSettings().webPort = server->portText();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  static inline testsupport::ServerProcess* server = nullptr;

  void SetUp() override {
    window = std::make_unique<HostWindow>();
    window->show();
    toolkit::activateNow(window.get());
    window->loader().load(QStringLiteral(MRV_MODULE_FILE));
    // The lambda holds this fixture's address, so TearDown has to remove it before the fixture
    // goes.
    toolkit::setErrorReporter([this](const QString& m) { errors << m; });
  }
  void TearDown() override {
    // The window goes first, with the reporter still in place, so that errors raised while closing
    // do not reach a reporter that is already gone.
    window.reset();
    QApplication::processEvents();
    toolkit::setErrorReporter({});
  }

  // Finds the screen by object name among the MDI windows and returns null when it is not open.
  // Tests use that null to tell that no screen was created.
  toolkit::Form* inquiryScreen() const {
    for (QMdiSubWindow* sub : window->mdiArea()->subWindowList())
      if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmConsContResc"))
        return static_cast<toolkit::Form*>(sub->widget());
    return nullptr;
  }

  // Calls IniProc; while the filter dialog is up, records what it sees and
  // closes the dialog through its own close button.
  DialogSeen openAndClose() {
    // Filled by reference from the callback. This works because openModule returns only after the
    // dialog has been closed.
    DialogSeen seen;
    runWhen([] { return visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
            [&] {
              seen.dialog = visibleWindow(QStringLiteral("frmFiltroContResc"));
              seen.caption = seen.dialog->windowTitle();
              seen.code = seen.dialog->findChild<QLabel*>(QStringLiteral("lblCodTela"))->text();
              seen.modal = seen.dialog->windowModality() == Qt::ApplicationModal;
              // Both cursors are read while the dialog is up; after openModule has returned they
              // would not show what the user saw over the dialog.
              seen.cursor = Screen()->Cursor();
              seen.overrideCursor = QApplication::overrideCursor() != nullptr;
              seen.screen = inquiryScreen();
              // The screen may be missing when the dialog appears. Its fields then keep their
              // start values and the test fails on the null pointer instead of crashing here.
              if (seen.screen) {
                seen.screenCaption = seen.screen->windowTitle();
                seen.screenMaximized = seen.screen->subWindow()->isMaximized();
                seen.screenCode = seen.screen->findChild<QLabel*>(QStringLiteral("lblCodTela"))->text();
              }
              seen.dialog->findChild<QToolButton*>(QStringLiteral("sbtFechar"))->click();
            },
            10000, [] {
              // The way out if the callback did not close the dialog: hiding it lets openModule
              // return, so the test fails instead of hanging.
              if (QWidget* d = visibleWindow(QStringLiteral("frmFiltroContResc"))) d->hide();
            });
    window->openModule();
    return seen;
  }

  std::unique_ptr<HostWindow> window;
  QStringList errors;
};

TEST_F(Launch, OpensMaximizedScreenAndModalFilterOverIt) {
  const DialogSeen seen = openAndClose();
  // An assert and not an expect, because the dialog is dereferenced further down.
  ASSERT_NE(seen.dialog, nullptr);
  EXPECT_EQ(seen.caption, QStringLiteral("Filtro de Contrato Rescindido"));
  EXPECT_EQ(seen.code, QStringLiteral("MRV52801"));
  EXPECT_TRUE(seen.modal);
  ASSERT_NE(seen.screen, nullptr);
  EXPECT_EQ(seen.screenCaption, QStringLiteral("Consulta de Contrato Rescindido"));
  EXPECT_EQ(seen.screenCode, QStringLiteral("MRV52800"));
  EXPECT_TRUE(seen.screenMaximized);
  EXPECT_EQ(seen.cursor, crDefault) << "the cursor is back to default before the dialog opens";
  EXPECT_FALSE(seen.overrideCursor);
  // IniProc returned: the dialog is hidden, the screen stays open.
  EXPECT_FALSE(seen.dialog->isVisible());
  ASSERT_NE(inquiryScreen(), nullptr);
  EXPECT_TRUE(inquiryScreen()->subWindow()->isVisible());
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(Launch, SecondCallReusesTheOpenScreenAndItsDialog) {
  const DialogSeen first = openAndClose();
  const DialogSeen second = openAndClose();
  ASSERT_NE(first.screen, nullptr);
  // Compares addresses: the second call must bring back the same two objects, and the MDI area
  // must still hold a single window.
  EXPECT_EQ(second.screen, first.screen);
  EXPECT_EQ(second.dialog, first.dialog);
  EXPECT_TRUE(second.screenMaximized);
  EXPECT_EQ(window->mdiArea()->subWindowList().size(), 1);
}

TEST_F(Launch, CallAfterClosingTheScreenCreatesNewScreenAndDialog) {
  const DialogSeen first = openAndClose();
  ASSERT_NE(first.screen, nullptr);
  // These pointers turn null when their object is deleted, so they tell a freed window from one
  // that is just hidden.
  QPointer<QWidget> oldScreen = first.screen;
  QPointer<QWidget> oldDialog = first.dialog;
  first.screen->findChild<QToolButton*>(QStringLiteral("sbtFechar"))->click();
  QApplication::processEvents();
  // processEvents alone does not carry out deletions posted outside a running event loop, so they
  // are sent by hand. Without this the screen would still exist at the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(oldScreen.isNull()) << "the grid screen frees itself on close";

  const DialogSeen second = openAndClose();
  ASSERT_NE(second.screen, nullptr);
  // The comparison means something because the old dialog is still alive: a freed one could have
  // left its address to the new dialog.
  EXPECT_NE(second.dialog, oldDialog.data());
  EXPECT_FALSE(oldDialog.isNull()) << "the earlier dialog stays, hidden, owned by the application";
  EXPECT_FALSE(oldDialog->isVisible());
}

TEST_F(Launch, FailedCreationReachesTheHostRestoresTheCursorAndIsRetried) {
  // Called with the class name before a form is created. It throws for the inquiry screen alone,
  // which stands in for a failure in the middle of opening.
  window->application()->onBeforeCreateForm = [](const char* cls) {
    if (std::strstr(cls, "TfrmConsContResc"))
      throw toolkit::Error(QStringLiteral("Memória insuficiente para criar a tela."));
  };
  window->openModule();
  // The failure arrives once in the host's reporter and does not come out of openModule. The size
  // is asserted because the next line reads the first entry.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QStringLiteral("Memória insuficiente para criar a tela."));
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(inquiryScreen(), nullptr);
  EXPECT_EQ(visibleWindow(QStringLiteral("frmFiltroContResc")), nullptr);

  // With the hook gone the same window and module are used again, so anything the failure had left
  // behind would show in this second call.
  window->application()->onBeforeCreateForm = {};
  const DialogSeen seen = openAndClose();
  EXPECT_NE(seen.screen, nullptr) << "the flag stayed false, so the next call creates the screen";
  EXPECT_NE(seen.dialog, nullptr);
}

// Leaving the host closes every open screen through its own close handler:
// a screen that would drop what the user typed asks, and No keeps the host
// open with everything in place.
class LeaveHost : public Launch {
 protected:
  void TearDown() override {
    // One test kills the server, which the whole suite shares, so it is started again before the
    // window closes and before the next test.
    if (!server->running()) server->start();
    Launch::TearDown();
  }

  // IniProc, with the filter confirmed over every date: the screen shows rows.
  toolkit::Form* openWithRows() {
    runWhen([] { return visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
            [] {
              QWidget* dialog = visibleWindow(QStringLiteral("frmFiltroContResc"));
              // Typed without separators, these give the range 01/01/1900 to 31/12/2199.
              for (auto [name, digits] : {std::pair{"depDtRescIni", "01011900"}, std::pair{"depDtRescFin", "31122199"}}) {
                auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
                edit->setFocus();
                // Whatever date the dialog opened with is selected and deleted first, so that the
                // digits do not mix with it.
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Backspace);
                QTest::keyClicks(edit, QString::fromLatin1(digits));
              }
              dialog->findChild<QToolButton*>(QStringLiteral("sbtConfirma"))->click();
            },
            10000, [] {
              if (QWidget* d = visibleWindow(QStringLiteral("frmFiltroContResc"))) d->hide();
            });
    window->openModule();
    return inquiryScreen();
  }

  // The service tab's reason memo, with `text` typed at its end.
  toolkit::DataMemo* typeReason(toolkit::Form* screen, const QString& text) {
    // The tab has to be in front before its memo can take the focus, so the menu action comes
    // first and the window is made active before focusControl.
    screen->findChild<QAction*>(QStringLiteral("mnuServico"))->trigger();
    auto* memo = screen->findChild<toolkit::DataMemo*>(QStringLiteral("dbmMotResServ"));
    toolkit::activateNow(window.get());
    screen->focusControl(memo);
    QApplication::processEvents();
    memo->moveCursor(QTextCursor::End);
    // Each character is sent as the event's text without a key code, so letters such as "ç" and
    // "ã" arrive as written.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
    return memo;
  }

  // Takes the expected question from the screen's own message table, so the tests compare with the
  // wording the module carries.
  static QString message(toolkit::Form* screen, const char* table, const char* key) {
    return screen->findChild<TMessages*>(QString::fromLatin1(table))->Msg(QString::fromLatin1(key));
  }

 public:
  // Módulos › Sair, and the window's own close (its button, Alt+F4).
  void leaveBySair() { window->findChild<QAction*>(QStringLiteral("mnuSair"))->trigger(); }
  // Both ways out are public because the tests take their addresses as &LeaveHost::leaveBySair and
  // &LeaveHost::leaveByClose. C++ refuses that form for protected members when it is used from a
  // derived class.
  void leaveByClose() { window->close(); }

 protected:
  // Carries out pending events and then posted deletions, so a screen that did close is really
  // gone before the checks.
  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // No keeps the host, the screen and the memo's text; so does Enter, whose
  // default is No.
  void expectNoKeepsEverything(void (LeaveHost::*leave)(), toolkit::Form* screen, toolkit::DataMemo* memo,
                               const QString& question) {
    for (bool byEnter : {false, true}) {
      SCOPED_TRACE(byEnter ? "Enter" : "Não");
      // A refused leave puts everything back as it was, so the second round can start from the
      // same screen and memo.
      expectNoKeepsEverything(leave, screen, memo, question, byEnter);
    }
  }
  void expectNoKeepsEverything(void (LeaveHost::*leave)(), toolkit::Form* screen, toolkit::DataMemo* memo,
                               const QString& question, bool byEnter) {
    const QString text = memo->toPlainText();
    QString asked;
    // The answer is arranged before leaving, because the message box blocks inside the call that
    // raises it. The question it showed is copied to asked.
    if (byEnter)
      testsupport::pressInMessageBox(Qt::Key_Return, &asked);
    else
      testsupport::answerMessageBox(QStringLiteral("Não"), &asked);
    (this->*leave)();
    settle();
    EXPECT_EQ(asked, question);
    EXPECT_TRUE(window->isVisible());
    // The same object must still be there; the next lines use the pointer, so the helper returns
    // here if it is not.
    ASSERT_EQ(inquiryScreen(), screen);
    EXPECT_TRUE(screen->subWindow()->isVisible());
    EXPECT_EQ(memo->toPlainText(), text);
  }
};

TEST_F(LeaveHost, WithAReasonBeingEditedItAsksAndNoKeepsTheHostOpen) {
  toolkit::Form* screen = openWithRows();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  toolkit::DataMemo* memo = typeReason(screen, QStringLiteral(" ainda em edição"));
  // Typing alone has put the data set into Edit, the state that makes the host ask the SairEdit
  // question.
  ASSERT_EQ(memo->dataSource()->state(), toolkit::DataSetState::Edit);
  // The question speaks of leaving the program.
  const QString question = message(screen, "msgMensagensPadroes", "SairEdit");
  EXPECT_TRUE(question.contains(QStringLiteral("sair do programa"))) << question.toStdString();
  // Two ways out with two ways of saying No make four refusals in a row, and the edit must survive
  // each of them.
  for (auto leave : {&LeaveHost::leaveBySair, &LeaveHost::leaveByClose}) {
    expectNoKeepsEverything(leave, screen, memo, question);
    EXPECT_EQ(memo->dataSource()->state(), toolkit::DataSetState::Edit);
  }

  QPointer<toolkit::Form> closing = screen;
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  // Yes lets the close go through: close() returns true, the window hides, and the screen's
  // pointer turns null after settle.
  EXPECT_TRUE(window->close());
  settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(closing.isNull());
}

TEST_F(LeaveHost, WithAReasonWhoseStoreFailedItAsksAndNoKeepsTheHostOpen) {
  toolkit::Form* screen = openWithRows();
  ASSERT_NE(screen, nullptr);
  toolkit::DataMemo* memo = typeReason(screen, QStringLiteral(" sem servidor"));
  // Killed after typing and before confirming, so the rows could still be loaded but the store has
  // no server to reach.
  server->kill();
  screen->findChild<QAction*>(QStringLiteral("mnuConfirmar"))->trigger();
  ASSERT_EQ(errors.size(), 1);
  // The failed store leaves the data set in Browse, so its state no longer tells that text is
  // unsaved. The host must still ask, here with the SairPend question from the screen's own table.
  ASSERT_EQ(memo->dataSource()->state(), toolkit::DataSetState::Browse);
  const QString question = message(screen, "msgConsContResc", "SairPend");
  EXPECT_TRUE(question.contains(QStringLiteral("sair do programa"))) << question.toStdString();
  for (auto leave : {&LeaveHost::leaveBySair, &LeaveHost::leaveByClose})
    expectNoKeepsEverything(leave, screen, memo, question);

  QPointer<toolkit::Form> closing = screen;
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  leaveBySair();
  settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(closing.isNull());
}

TEST(ModuleLoader, MissingLibraryOrEntryNamesPathAndReason) {
  ModuleLoader loader;
  try {
    loader.load(QStringLiteral("/nao/existe/libmodulo.so"));
    FAIL() << "a missing library must raise";
  } catch (const toolkit::Error& e) {
    // Checks the words up to the colon; the reason after it comes from the system's loader and may
    // differ between machines.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível carregar o módulo \"/nao/existe/libmodulo.so\": ")))
        << e.what();
  }
  try {
    // This library does load but exports just IniProcedure, so the lookup of the exact name
    // IniProc is what fails. The message has to give both the routine and the file.
    loader.load(QStringLiteral(MRV_NOT_A_MODULE));
    FAIL() << "a library without IniProc must raise";
  } catch (const toolkit::Error& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("não exporta a rotina IniProc"))) << e.what();
    EXPECT_TRUE(e.message().contains(QStringLiteral(MRV_NOT_A_MODULE))) << e.what();
  }
  // Neither failed attempt may leave the loader looking as if a module were in place.
  EXPECT_FALSE(loader.loaded());
}

TEST(HostProgram, MissingModuleExitsNonZeroWithTheReason) {
  QProcess host;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the program start on a machine without a display, so that the
  // missing module is what stops it.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  host.setProcessEnvironment(env);
  host.start(QStringLiteral(MRV_HOST_EXE), {QStringLiteral("--module"), QStringLiteral("/nao/existe/libmrv.so")});
  // Waits at most 30 seconds, so a host that stays open fails the test instead of blocking it.
  ASSERT_TRUE(host.waitForFinished(30000));
  EXPECT_EQ(host.exitCode(), 1);
  EXPECT_TRUE(QString::fromLocal8Bit(host.readAllStandardError()).contains(QStringLiteral("/nao/existe/libmrv.so")));
}

TEST(HostProgram, HelpListsTheSettings) {
  QProcess host;
  // No platform is forced here, so on a machine without a display the help must still come out,
  // with exit code 0.
  host.start(QStringLiteral(MRV_HOST_EXE), {QStringLiteral("--help")});
  ASSERT_TRUE(host.waitForFinished(30000));
  EXPECT_EQ(host.exitCode(), 0);
  const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
  // The limits and the locale appear under each of their names: the option, the environment
  // variable and the ini entry.
  for (const char* option : {"--web-url", "--web-port", "--module", "--db-name", "WebURL", "WebPort",
                             "--connect-timeout-ms", "--read-timeout-ms", "TempoConexaoMs", "TempoRespostaMs",
                             "MRV_CONNECT_TIMEOUT_MS", "MRV_READ_TIMEOUT_MS", "--locale", "MRV_LOCALE",
                             "Regional/Localidade"})
    EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
}

TEST(HostOptions, CommandLineOverridesEnvironmentOverridesIni) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("mrv-host.ini"));
  {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Servidor]\nWebURL=ini.example\nWebPort=1111\n[BancoLocal]\nNome=/ini/db.sqlite\n");
  }
  qputenv("MRV_WEB_PORT", "2222");
  const HostOptions o = readHostOptions({QStringLiteral("mrv-host"), QStringLiteral("--web-url"), QStringLiteral("10.0.0.9")}, ini);
  // The variable belongs to the whole process, so it is removed right after the read; otherwise
  // later tests would see port 2222.
  qunsetenv("MRV_WEB_PORT");
  EXPECT_EQ(o.settings.webUrl, QStringLiteral("10.0.0.9"));
  EXPECT_EQ(o.settings.webPort, QStringLiteral("2222"));
  EXPECT_EQ(o.settings.dbName, QStringLiteral("/ini/db.sqlite"));
  EXPECT_TRUE(o.error.isEmpty());
}

}  // namespace

namespace {

TEST(HostOptions, TimeLimitsTakeTheSamePrecedenceAndRefuseWhatIsNoLimit) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("mrv-host.ini"));
  // Rewrites the whole file each time, so nothing of an earlier case stays. The file closes when
  // the lambda ends, before the options are read.
  auto writeIni = [&](const QByteArray& text) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  const QStringList bare{QStringLiteral("mrv-host")};
  {
    // No ini file has been written yet, so these are the built-in limits in milliseconds.
    const HostOptions o = readHostOptions(bare, ini);
    EXPECT_EQ(o.settings.connectTimeoutMs, 5000);
    EXPECT_EQ(o.settings.readTimeoutMs, 120000);
  }
  writeIni("[Servidor]\nTempoConexaoMs=1100\nTempoRespostaMs=2200\n");
  {
    const HostOptions o = readHostOptions(bare, ini);
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.settings.connectTimeoutMs, 1100);
    EXPECT_EQ(o.settings.readTimeoutMs, 2200);
  }
  qputenv("MRV_CONNECT_TIMEOUT_MS", "1300");
  qputenv("MRV_READ_TIMEOUT_MS", "2400");
  {
    // All three sources are present for the read limit: 2200 in the file, 2400 in the environment
    // and 2600 on the command line, which wins. The connect limit has no option here and takes
    // 1300 from the environment.
    const HostOptions o = readHostOptions(bare + QStringList{QStringLiteral("--read-timeout-ms"), QStringLiteral("2600")}, ini);
    EXPECT_EQ(o.settings.connectTimeoutMs, 1300);
    EXPECT_EQ(o.settings.readTimeoutMs, 2600);
  }
  // Left in place, these would override the ini values of the cases below and hide their errors.
  qunsetenv("MRV_CONNECT_TIMEOUT_MS");
  qunsetenv("MRV_READ_TIMEOUT_MS");

  // Zero, a negative, a word or a fraction would leave a connection without
  // a limit, or with another than meant: each is refused, naming its source.
  struct Bad {
    const char* where;
    QByteArray ini;
    const char* env;
    QStringList arguments;
  };
  const Bad bad[] = {
      {"Servidor/TempoConexaoMs", "[Servidor]\nTempoConexaoMs=0\n", nullptr, {}},
      {"Servidor/TempoRespostaMs", "[Servidor]\nTempoRespostaMs=dez\n", nullptr, {}},
      {"MRV_READ_TIMEOUT_MS", {}, "-5", {}},
      {"--connect-timeout-ms", {}, nullptr, {QStringLiteral("--connect-timeout-ms"), QStringLiteral("1.5")}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.where);
    writeIni(b.ini);
    if (b.env) qputenv("MRV_READ_TIMEOUT_MS", b.env);
    const HostOptions o = readHostOptions(bare + b.arguments, ini);
    // Cleared in every round, so the "-5" does not reach the case after it.
    qunsetenv("MRV_READ_TIMEOUT_MS");
    EXPECT_TRUE(o.error.startsWith(QStringLiteral("Valor inválido em %1").arg(QLatin1String(b.where))))
        << o.error.toStdString();
  }
}

TEST(HostProgram, AWrongTimeLimitStopsTheHostWithTheReason) {
  QProcess host;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  host.setProcessEnvironment(env);
  host.start(QStringLiteral(MRV_HOST_EXE), {QStringLiteral("--read-timeout-ms"), QStringLiteral("0")});
  ASSERT_TRUE(host.waitForFinished(30000));
  // Wrong settings end with 2, while a module that cannot be loaded ends with 1, so a caller can
  // tell the two apart.
  EXPECT_EQ(host.exitCode(), 2);
  EXPECT_TRUE(QString::fromLocal8Bit(host.readAllStandardError()).contains(QStringLiteral("--read-timeout-ms")));
}

}  // namespace

namespace {

TEST(HostProgram, WithoutADisplayTheHostSaysHowToRun) {
  QProcess host;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With the platform and both display variables gone, Qt has nothing to open a window on,
  // whatever machine runs the test.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
  host.setProcessEnvironment(env);
  host.start(QStringLiteral(MRV_HOST_EXE), QStringList{});
  ASSERT_TRUE(host.waitForFinished(30000));
  EXPECT_EQ(host.exitCode(), 2);
  // Trimmed so that the line end after the message does not get in the way of the endsWith check.
  const QString err = QString::fromLocal8Bit(host.readAllStandardError()).trimmed();
  EXPECT_TRUE(err.startsWith(QStringLiteral("mrv-host: Nenhum display gráfico encontrado"))) << err.toStdString();
  EXPECT_TRUE(err.endsWith(QStringLiteral("QT_QPA_PLATFORM=offscreen."))) << err.toStdString();
}

}  // namespace
