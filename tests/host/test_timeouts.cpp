// The host's time limits reach every connection the screens make: the real
// mrv-host program against a frozen mrv-server (SIGSTOP) and against a
// listener that never accepts, and the real host window with the real module
// against a server frozen in the middle of the session. Each limit is set far
// below the one that would apply otherwise, and the message names it.
#include "framework/app/Settings.h"
#include "framework/widgets/TDateEditPlus.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "support/ModalHelpers.h"
#include "support/ServerProcess.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"
#include "toolkit/RadioButton.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using host::HostOptions;
using host::readHostOptions;
using host::HostWindow;

using testsupport::runWhen;
using testsupport::visibleWindow;

namespace {

// What a run may take at most, start-up included, on a loaded machine with
// sanitizers; the limits these tests configure are far below it, the ones
// that would apply otherwise far above it.
constexpr int kBoundMs = 30000;

// mrv-host on the offscreen platform with a configuration folder of its own.
class HostRun {
 public:
  HostRun(const QStringList& arguments, const QMap<QString, QString>& environment, const QByteArray& ini = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    for (const char* name : {"MRV_WEB_URL", "MRV_WEB_PORT", "MRV_CONNECT_TIMEOUT_MS", "MRV_READ_TIMEOUT_MS"})
      env.remove(QString::fromLatin1(name));
    for (auto it = environment.begin(); it != environment.end(); ++it) env.insert(it.key(), it.value());
    if (!ini.isEmpty()) {
      QDir().mkpath(config_.filePath(QStringLiteral("mrv-host")));
      QFile f(config_.filePath(QStringLiteral("mrv-host/mrv-host.ini")));
      if (f.open(QIODevice::WriteOnly)) f.write(ini);
    }
    host_.setProcessEnvironment(env);
    clock_.start();
    host_.start(QStringLiteral(MRV_HOST_EXE), QStringList{QStringLiteral("--module"), QStringLiteral(MRV_MODULE_FILE)} + arguments);
  }
  ~HostRun() {
    host_.kill();
    host_.waitForFinished(10000);
  }

  // The first line of the host's error output that holds `text`; the
  // milliseconds since the start go to `elapsed`. Empty when none came.
  QString waitForError(const QString& text, qint64& elapsed) {
    while (clock_.elapsed() < 3 * kBoundMs) {
      host_.waitForReadyRead(100);
      err_ += QString::fromLocal8Bit(host_.readAllStandardError());
      for (const QString& line : err_.split(QLatin1Char('\n')))
        if (line.contains(text)) {
          elapsed = clock_.elapsed();
          return line;
        }
      if (host_.state() == QProcess::NotRunning) break;
    }
    ADD_FAILURE() << "no such message; the host wrote:\n" << err_.toStdString();
    return {};
  }

 private:
  QTemporaryDir config_;
  QProcess host_;
  QElapsedTimer clock_;
  QString err_;
};

TEST(HostTimeouts, AFrozenServerIsReportedWithinTheConfiguredLimitFromEverySource) {
  testsupport::ServerProcess server;
  server.suspend();
  const QStringList at{QStringLiteral("--web-url"), QStringLiteral("127.0.0.1"), QStringLiteral("--web-port"),
                       server.portText()};
  // The answer's limit is short and the connect's long: the health check the
  // screen makes when it connects waits for the shorter one.
  struct Case {
    const char* source;
    QStringList arguments;
    QMap<QString, QString> environment;
    QByteArray ini;
  };
  const Case cases[] = {
      {"command line",
       {QStringLiteral("--read-timeout-ms"), QStringLiteral("1500"), QStringLiteral("--connect-timeout-ms"),
        QStringLiteral("90000")},
       {},
       {}},
      {"environment",
       {},
       {{QStringLiteral("MRV_READ_TIMEOUT_MS"), QStringLiteral("1500")},
        {QStringLiteral("MRV_CONNECT_TIMEOUT_MS"), QStringLiteral("90000")}},
       {}},
      {"settings file", {}, {}, "[Servidor]\nTempoRespostaMs=1500\nTempoConexaoMs=90000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    HostRun host(at + c.arguments, c.environment, c.ini);
    qint64 elapsed = -1;
    const QString line = host.waitForError(QStringLiteral("não respondeu"), elapsed);
    EXPECT_TRUE(line.contains(QStringLiteral("127.0.0.1:%1").arg(server.port()))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("(limite de 1,5 s)"))) << line.toStdString();
    EXPECT_LT(elapsed, kBoundMs);
  }
}

TEST(HostTimeouts, AListenerThatNeverAcceptsIsGivenUpWithinTheConnectLimit) {
  // The system completes the handshake for a listening socket; nobody ever
  // accepts, reads or answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ASSERT_EQ(::listen(fd, 16), 0);
  const int port = ntohs(a.sin_port);
  {
    HostRun host({QStringLiteral("--web-url"), QStringLiteral("127.0.0.1"), QStringLiteral("--web-port"),
                  QString::number(port), QStringLiteral("--connect-timeout-ms"), QStringLiteral("1000"),
                  QStringLiteral("--read-timeout-ms"), QStringLiteral("90000")},
                 {});
    qint64 elapsed = -1;
    const QString line = host.waitForError(QStringLiteral("a tempo"), elapsed);
    EXPECT_TRUE(line.contains(QStringLiteral("127.0.0.1:%1").arg(port))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("(limite de 1 s)"))) << line.toStdString();
    EXPECT_LT(elapsed, kBoundMs);
  }
  ::close(fd);
}

// The real host window and module, with the settings read from a command
// line as the program reads them.
TEST(HostTimeouts, CallsOfTheInquiryAndOfTheDialogToAFrozenServerEndWithinTheReadLimit) {
  testsupport::ServerProcess server;
  QTemporaryDir config;
  const HostOptions options = readHostOptions(
      {QStringLiteral("mrv-host"), QStringLiteral("--web-url"), QStringLiteral("127.0.0.1"), QStringLiteral("--web-port"),
       server.portText(), QStringLiteral("--read-timeout-ms"), QStringLiteral("1500"),
       QStringLiteral("--connect-timeout-ms"), QStringLiteral("90000")},
      config.filePath(QStringLiteral("mrv-host.ini")));
  ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
  const framework::HostSettings before = framework::hostSettings();
  framework::hostSettings() = options.settings;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

  QStringList errors;
  toolkit::setErrorReporter([&](const QString& m) { errors << m; });
  auto window = std::make_unique<HostWindow>();
  window->show();
  toolkit::activateNow(window.get());
  window->loader().load(QStringLiteral(MRV_MODULE_FILE));

  struct Call {
    QString name;
    qint64 took = -1;
  };
  std::vector<Call> calls{{QStringLiteral("GetLinhaProduto")}, {QStringLiteral("GetPesqLinhaProd")}};
  bool shown = false;
  runWhen([] { return visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
          [&] {
            shown = true;
            QWidget* d = visibleWindow(QStringLiteral("frmFiltroContResc"));
            auto button = [d](const char* name) { return d->findChild<QToolButton*>(QString::fromLatin1(name)); };
            // Loading options opens the dialog's own connection while the
            // server still answers; the inquiry's opened when it activated.
            button("btfLoadOpc")->click();
            d->findChild<TDateEditPlus*>(QStringLiteral("depDtRescIni"))->SetDate(36526);  // 01/01/2000
            d->findChild<TDateEditPlus*>(QStringLiteral("depDtRescFin"))->SetDate(73050);  // 31/12/2099
            server.suspend();
            QElapsedTimer clock;
            clock.start();
            button("sbtConfirma")->click();  // the inquiry screen's connection
            calls[0].took = clock.elapsed();
            d->findChild<toolkit::RadioButton*>(QStringLiteral("rbtLLinhaProd"))->setChecked(true);
            clock.restart();
            button("btpLinhaProduto")->click();  // the dialog's own
            calls[1].took = clock.elapsed();
            server.resume();
            button("sbtFechar")->click();
          },
          10000, [] {
            if (QWidget* d = visibleWindow(QStringLiteral("frmFiltroContResc"))) d->hide();
          });
  window->openModule();
  window.reset();
  QApplication::processEvents();
  toolkit::setErrorReporter({});
  framework::hostSettings() = before;

  ASSERT_TRUE(shown);
  ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].name.toStdString());
    EXPECT_TRUE(errors[int(i)].contains(QStringLiteral("não respondeu à chamada %1 a tempo (limite de 1,5 s)")
                                            .arg(calls[i].name)))
        << errors[int(i)].toStdString();
    EXPECT_LT(calls[i].took, kBoundMs);
  }
}

}  // namespace
