// The inquiry screen over a real mrv-server, for the inquiry tests: a host
// main window with its MDI area and application object, the screen created
// and shown as the launch does (without the filter dialog's modal showing),
// and the reported errors collected.
#pragma once

#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/net/CheckResultServ.h"
#include "host_stand_in.h"
#include "module/Cli_mrv52800.h"
#include "module/Cli_mrv52801.h"
#include "support/ModalHelpers.h"
#include "support/ServerProcess.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace inquirytest {

inline const QVariantList kAllProductLines{QStringLiteral(" "), QStringLiteral("T"), QStringLiteral(" "),
                                           QStringLiteral("T"), 0.0, 200000.0};

class InquiryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<testsupport::ServerProcess>();
    host = std::make_unique<testsupport::HostStandIn>();
    main = host->main;
    area = host->area;
    app = host->app;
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
    screen->Show();
    screen->setWindowStateTo(toolkit::WindowState::Maximized);
    toolkit::activateNow(main);
    QApplication::processEvents();
  }

  void TearDown() override {
    if (screen) {
      // What a test left open or unstored goes without the close's questions.
      screen->cdsLinhaProduto->cancel();
      screen->cdsServico->cancel();
      screen->boLinhaProdutoNaoGravado = screen->boServicoNaoGravado = false;
      screen->Close();
    }
    if (Cli_mrv52801::frmFiltroContResc) delete Cli_mrv52801::frmFiltroContResc.data();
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
    f->stLCliente = f->stLProduto = f->stLServico = QStringLiteral(" ");
    f->stTCliente = f->stTProduto = f->stTServico = QStringLiteral("T");
    f->dtRescIni = 0;
    f->dtRescFin = 200000;
    return f;
  }

  wire::Payload fetch(const QString& method, const QVariantList& args = kAllProductLines) {
    return CheckResultServ(screen->netConsContResc->AppServer().call(method, args), true, 0);
  }
  void loadProductLines() { screen->cdsLinhaProduto->loadPacket(fetch(QStringLiteral("GetLinhaProduto"))); }
  void loadServices() { screen->cdsServico->loadPacket(fetch(QStringLiteral("GetServico"))); }
  // Both sets, as the filter's confirmation loads them.
  void loadBoth() {
    loadProductLines();
    loadServices();
  }

  // The stored reason of a row, read from the server's database.
  static QString storedServiceReason(const toolkit::RecordSet& set, int row) {
    toolkit::RecordSet::RowScope scope(set, row);
    return queryText(QStringLiteral("SELECT DSCONTSERVRESC FROM RESCSERV WHERE NRPROPOSFAS=? AND NRVERPROPFAS=? AND "
                                    "CDTIPOSERV=? AND NRSERVCONT=?"),
                     {set.fieldByName(QStringLiteral("NRPROPOSFAS")).asString(),
                      set.fieldByName(QStringLiteral("NRVERPROPFAS")).asString(),
                      set.fieldByName(QStringLiteral("CDTIPOSERV")).asString(),
                      set.fieldByName(QStringLiteral("NRSERVCONT")).asString()});
  }
  static QString storedProductLineReason(const toolkit::RecordSet& set, int row) {
    toolkit::RecordSet::RowScope scope(set, row);
    return queryText(QStringLiteral("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE=? AND CDLINPCLIE=?"),
                     {set.fieldByName(QStringLiteral("CDCLIENTE")).asString(),
                      set.fieldByName(QStringLiteral("CDLINPCLIE")).asString()});
  }
  static QString queryText(const QString& sql, const QVariantList& params) {
    const QString name = QStringLiteral("inquiry-check");
    QString result;
    {
      QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      db.setDatabaseName(server->dbPath());
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
      if (!db.isOpen() && !db.open()) ADD_FAILURE() << "database did not open";
      QSqlQuery q(db);
      q.prepare(sql);
      for (const QVariant& p : params) q.addBindValue(p);
      if (!q.exec()) ADD_FAILURE() << "query failed";
      if (q.next()) result = q.value(0).toString();
    }
    return result;
  }

  // Puts the focus on a control of the screen as the user would.
  void focus(QWidget* w) {
    toolkit::activateNow(main);
    screen->focusControl(w);
    QApplication::processEvents();
  }
  // Types text into a memo (the first key puts an auto-editing set into edit).
  // (Key events carry the character as text, so accented letters type too.)
  static void type(QWidget* w, const QString& text) {
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }

  static inline std::unique_ptr<testsupport::ServerProcess> server;
  static inline std::unique_ptr<testsupport::HostStandIn> host;
  static inline QMainWindow* main = nullptr;
  static inline QMdiArea* area = nullptr;
  static inline TApplication* app = nullptr;

  QPointer<TfrmConsContResc> screen;
  QStringList errors;
};

}  // namespace inquirytest
