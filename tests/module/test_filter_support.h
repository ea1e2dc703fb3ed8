// Shared set-up of the filter dialog's tests: the host's objects, a real
// mrv-server over a demo database, the local database on the same file, and a
// fresh inquiry screen with its filter dialog for every test.
#pragma once

#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/localdb/dtmDBGeral.h"
#include "framework/lookup/PesquisaLista.h"
#include "framework/messages/Routines.h"
#include "framework/widgets/BusyIndicator.h"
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
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace filtertest {

inline QString date(int day, int month, int year) {
  return QStringLiteral("%1/%2/%3")
      .arg(day, 2, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(year, 4, 10, QLatin1Char('0'));
}

class FilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    config_ = new QTemporaryDir;
    // Saved options go to the user's config folder: a private one here.
    qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
    server_ = new testsupport::ServerProcess;
    host_ = std::make_unique<testsupport::HostStandIn>(QSize{1000, 700});
    main_ = host_->main;
    area_ = host_->area;
    app_ = host_->app;
    app_ = new TApplication(main_, area_);
    framework::hostSettings().userName = QStringLiteral("teste");
    dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), server_->dbPath());
  }
  static void TearDownTestSuite() {
    host_.reset();
    delete server_;
    delete config_;
  }

  void SetUp() override {
    reports.clear();
    toolkit::setErrorReporter([this](const QString& m) { reports << m; });
    pointAt(*server_);
    // No saved options left by an earlier test.
    QDir(config_->path()).removeRecursively();
    QDir().mkpath(config_->path());
    Cli_mrv52801::initialization();
    Cli_mrv52800::initialization();
    Application()->CreateForm<TfrmConsContResc>(Cli_mrv52800::frmConsContResc);
    Cli_mrv52800::boIdCriado = true;
    // Its own before-connect takes the same settings, where it has one.
    screen()->netConsContResc->setHost(framework::hostSettings().webUrl);
    screen()->netConsContResc->setPort(framework::hostSettings().webPort.toInt());
    screen()->Show();
    Application()->CreateForm<TfrmFiltroContResc>(Cli_mrv52801::frmFiltroContResc);
    screen()->boFiltroCriado = true;
  }

  void TearDown() override {
    if (TfrmFiltroContResc* d = Cli_mrv52801::frmFiltroContResc) {
      d->hide();
      delete d;
    }
    if (TfrmConsContResc* s = Cli_mrv52800::frmConsContResc) {
      if (QMdiSubWindow* sub = s->subWindow())
        delete sub;
      else
        delete s;
    }
    toolkit::setErrorReporter({});
  }

  static void pointAt(const testsupport::ServerProcess& server) {
    framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
    framework::hostSettings().webPort = server.portText();
  }

  static TfrmFiltroContResc* dlg() { return Cli_mrv52801::frmFiltroContResc; }
  static TfrmConsContResc* screen() { return Cli_mrv52800::frmConsContResc; }

  // Shows the dialog modally and runs `inside` once it is the active window;
  // closes it afterwards (through the base's close) unless `inside` did.
  void showDialog(const std::function<void()>& inside) {
    TfrmFiltroContResc* d = dlg();
    testsupport::runWhen([d] { return d->isVisible() && QApplication::activeWindow() == d; },
                         [d, inside] {
                           inside();
                           if (d->isVisible()) d->sbtFechar->click();
                         },
                         10000, [d] { d->Close(); });
    d->ShowModal();
  }

  // The visible pick list, once it is there.
  static framework::TfrmPesquisaLista* pickList() {
    return qobject_cast<framework::TfrmPesquisaLista*>(testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")));
  }
  // Schedules what happens inside the next pick list.
  static void whenPickList(const std::function<void(framework::TfrmPesquisaLista*)>& inside) {
    testsupport::runWhen([] { return pickList() != nullptr; }, [inside] { inside(pickList()); });
  }

  // Types a date into a date edit as a person would.
  static void typeDate(TDateEditPlus* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString(text).remove(QLatin1Char('/')));
  }

  // Clicks the button and answers the warning it shows; the warning's text.
  static QString clickExpectingWarning(QAbstractButton* button) {
    QString text;
    testsupport::answerMessageBox(QStringLiteral("OK"), &text);
    button->click();
    QApplication::processEvents();
    return text;
  }

  QStringList reports;

  static inline QTemporaryDir* config_ = nullptr;
  static inline testsupport::ServerProcess* server_ = nullptr;
  static inline std::unique_ptr<testsupport::HostStandIn> host_;
  static inline QMainWindow* main_ = nullptr;
  static inline QMdiArea* area_ = nullptr;
  static inline TApplication* app_ = nullptr;
};

}  // namespace filtertest
