// The inquiry screen against a real mrv-server that fails under it: killed,
// frozen, its database locked or restarted. Connections get short timeouts so
// that every bound is checked in seconds; errors reported to the user are
// collected; stored reasons are read back through the server's own reads.
#pragma once

#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/localdb/dtmDBGeral.h"
#include "framework/net/CheckResultServ.h"
#include "framework/widgets/BusyIndicator.h"
#include "host_stand_in.h"
#include "module/Cli_mrv52800.h"
#include "module/Cli_mrv52801.h"
#include "support/ModalHelpers.h"
#include "support/ServerProcess.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

namespace faulttest {

// The timeouts every connection of these tests runs with.
constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;
// What a failed call may take at most: a connect, then a read, and slack for
// a loaded machine running sanitizers.
constexpr int kCallBoundMs = kConnectTimeoutMs + kReadTimeoutMs + 3000;

inline const QVariantList kEverything{QStringLiteral(" "), QStringLiteral("T"), QStringLiteral(" "),
                                      QStringLiteral("T"), 0.0, 200000.0};

inline void shortTimeouts(TNetConnection* net) {
  // Timeouts are taken when the connection opens.
  net->setConnected(false);
  net->setConnectTimeoutMs(kConnectTimeoutMs);
  net->setReadTimeoutMs(kReadTimeoutMs);
}

// Key fields of the two record sets, as the server names its rows.
inline QStringList keyFields(bool service) {
  return service ? QStringList{QStringLiteral("NRPROPOSFAS"), QStringLiteral("NRVERPROPFAS"),
                               QStringLiteral("CDTIPOSERV"), QStringLiteral("NRSERVCONT")}
                 : QStringList{QStringLiteral("CDCLIENTE"), QStringLiteral("CDLINPCLIE")};
}

inline QString reasonField(bool service) {
  return service ? QStringLiteral("DSCONTSERVRESC") : QStringLiteral("DSCONTLINPRESC");
}

inline QStringList keyOf(const toolkit::RecordSet& set, int row, bool service) {
  toolkit::RecordSet::RowScope scope(set, row);
  QStringList key;
  for (const QString& f : keyFields(service)) key << set.fieldByName(f).asString();
  return key;
}

// The reason the server behind `probe` holds for the row with `key`, read
// through its own read method.
inline QString reasonOnServer(TNetConnection& probe, bool service, const QStringList& key) {
  toolkit::RecordSet rows;
  wire::Payload packet = CheckResultServ(
      probe.AppServer().call(service ? QStringLiteral("GetServico") : QStringLiteral("GetLinhaProduto"), kEverything),
      true, 0);
  rows.loadPacket(std::move(packet));
  for (int r = 0; r < rows.recordCount(); ++r)
    if (keyOf(rows, r, service) == key) {
      toolkit::RecordSet::RowScope scope(rows, r);
      return rows.fieldByName(reasonField(service)).asString();
    }
  ADD_FAILURE() << "row " << key.join(',').toStdString() << " not found on the server";
  return {};
}

// A second writer on the SQLite file, holding its write lock until released.
class SqliteWriteLock {
 public:
  explicit SqliteWriteLock(const QString& path) {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
      db.setDatabaseName(path);
      if (!db.open()) throw std::runtime_error("lock: database did not open");
      QSqlQuery q(db);
      if (!q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        throw std::runtime_error("lock: " + q.lastError().text().toStdString());
    }
  }
  ~SqliteWriteLock() { release(); }
  void release() {
    if (!QSqlDatabase::contains(name_)) return;
    {
      QSqlDatabase db = QSqlDatabase::database(name_);
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }

 private:
  QString name_ = QStringLiteral("fault-lock");
};

// The user's way: the tab, the row, the memo, the edit command, the text typed
// over the old one, the confirm command (whose post stores). Answers how long
// the confirm command took; `beforeConfirm` runs just before it.
inline qint64 typeReason(TfrmConsContResc* screen, QMainWindow* main, bool service, int row, const QString& text,
                         const std::function<void()>& beforeConfirm = {}) {
  if (service)
    screen->mnuServicoClick(screen->mnuServico);
  else
    screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  toolkit::DataMemo* memo = service ? screen->dbmMotResServ : screen->dbmMotResLinPro;
  (service ? screen->cdsServico : screen->cdsLinhaProduto)->moveTo(row);
  toolkit::activateNow(main);
  screen->focusControl(memo);
  QApplication::processEvents();
  screen->sbtAlterar->click();
  memo->selectAll();
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
  if (beforeConfirm) beforeConfirm();
  QElapsedTimer clock;
  clock.start();
  screen->sbtConfirmar->click();
  return clock.elapsed();
}

class FaultTest : public ::testing::Test {
 protected:
  static void startSuite(const testsupport::ServerOptions& options) {
    server = std::make_unique<testsupport::ServerProcess>(options);
    host = std::make_unique<testsupport::HostStandIn>();
    main = host->main;
    area = host->area;
    app = host->app;
    if (!server->dbPath().isEmpty()) dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), server->dbPath());
  }
  static void TearDownTestSuite() {
    host.reset();
    server.reset();
  }

  void SetUp() override {
    framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
    framework::hostSettings().webPort = server->portText();
    errors.clear();
    toolkit::setErrorReporter([this](const QString& m) { errors << m; });
    Cli_mrv52801::initialization();
    Cli_mrv52800::initialization();
    Application()->CreateForm<TfrmConsContResc>(Cli_mrv52800::frmConsContResc);
    Cli_mrv52800::boIdCriado = true;
    screen = Cli_mrv52800::frmConsContResc;
    shortTimeouts(screen->netConsContResc);
    screen->Show();
    screen->setWindowStateTo(toolkit::WindowState::Maximized);
    toolkit::activateNow(main);
    QApplication::processEvents();
  }

  void TearDown() override {
    if (server) {  // a skipped test has none
      server->resume();
      if (!server->running()) server->start();
    }
    if (screen) {
      // What a test left open or unstored goes without the close's questions.
      screen->cdsLinhaProduto->cancel();
      screen->cdsServico->cancel();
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

  // The filter dialog as the refresh reads it, with every criterion "all".
  TfrmFiltroContResc* filterDialog() {
    if (!Cli_mrv52801::frmFiltroContResc) {
      Application()->CreateForm<TfrmFiltroContResc>(Cli_mrv52801::frmFiltroContResc);
      screen->boFiltroCriado = true;
    }
    TfrmFiltroContResc* f = Cli_mrv52801::frmFiltroContResc;
    shortTimeouts(f->netFiltroContResc);
    f->stLCliente = f->stLProduto = f->stLServico = QStringLiteral(" ");
    f->stTCliente = f->stTProduto = f->stTServico = QStringLiteral("T");
    f->dtRescIni = 0;
    f->dtRescFin = 200000;
    return f;
  }

  // Both sets, as the filter's confirmation loads them.
  void loadBoth() {
    for (bool service : {false, true}) {
      wire::Payload packet = CheckResultServ(
          screen->netConsContResc->AppServer().call(
              service ? QStringLiteral("GetServico") : QStringLiteral("GetLinhaProduto"), kEverything),
          true, 0);
      (service ? screen->cdsServico : screen->cdsLinhaProduto)->loadPacket(std::move(packet));
    }
  }

  toolkit::RecordSet* setOf(bool service) const { return service ? screen->cdsServico : screen->cdsLinhaProduto; }

  qint64 typeReason(bool service, int row, const QString& text, const std::function<void()>& beforeConfirm = {}) {
    return faulttest::typeReason(screen, main, service, row, text, beforeConfirm);
  }

  // The row's text in the screen's set, wherever the cursor is.
  QString reasonInRow(bool service, int row) const {
    toolkit::RecordSet::RowScope scope(*setOf(service), row);
    return setOf(service)->fieldByName(reasonField(service)).asString();
  }

  // The reason the server holds for the row, read back through its own read
  // method on a connection of its own.
  static QString storedReason(bool service, const QStringList& key) {
    TNetConnection probe;
    probe.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
    probe.setHost(QStringLiteral("127.0.0.1"));
    probe.setPort(server->port());
    shortTimeouts(&probe);
    return reasonOnServer(probe, service, key);
  }
  QString storedReason(bool service, int row) const { return storedReason(service, keyOf(*setOf(service), row, service)); }

  // The one error the user saw; it is Portuguese text that names `problem`.
  void expectOneError(const QString& problem) {
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.first().contains(problem, Qt::CaseInsensitive))
        << errors.first().toStdString() << "\n  does not name: " << problem.toStdString();
  }

  // What users trust: the text is still in its row, posted and pending.
  void expectPending(bool service, int row, const QString& text) {
    EXPECT_FALSE(framework::BusyIndicatorShown());
    EXPECT_EQ(setOf(service)->state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(reasonInRow(service, row), text);
    EXPECT_GE(setOf(service)->changeCount(), 1);
    EXPECT_TRUE(service ? screen->boServicoNaoGravado : screen->boLinhaProdutoNaoGravado);
  }

  static inline std::unique_ptr<testsupport::ServerProcess> server;
  static inline std::unique_ptr<testsupport::HostStandIn> host;
  static inline QMainWindow* main = nullptr;
  static inline QMdiArea* area = nullptr;
  static inline TApplication* app = nullptr;

  QPointer<TfrmConsContResc> screen;
  QStringList errors;
};

}  // namespace faulttest
