// Every menu the user reaches with Alt in the host's main window, the host's
// own and the inquiry screen's, answers to a letter of its own.
#include "framework/app/Settings.h"
#include "host/HostWindow.h"
#include "support/ModalHelpers.h"
#include "support/ServerProcess.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolButton>

using host::HostWindow;

namespace {

TEST(AccessKeys, TheHostsMenusAndTheInquirysMenusClaimDifferentLetters) {
  // Declared before the window, so the server is still there while the window closes. Its address
  // must be in the settings before the module's screen opens.
  testsupport::ServerProcess server;
  framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
  framework::hostSettings().webPort = server.portText();
  QStringList errors;
  toolkit::setErrorReporter([&](const QString& m) { errors << m; });
  {
    // The window lives in an inner block so that it is destroyed while the reporter is still
    // collecting; an error raised on closing fails the test too.
    HostWindow window;
    window.show();
    toolkit::activateNow(&window);
    window.loader().load(QStringLiteral(MRV_MODULE_FILE));
    // Arranged before openModule, which does not return while the filter dialog is up. The
    // dialog's own close button ends it and leaves the inquiry screen open.
    testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
                         [] {
                           testsupport::visibleWindow(QStringLiteral("frmFiltroContResc"))
                               ->findChild<QToolButton*>(QStringLiteral("sbtFechar"))
                               ->click();
                         });
    window.openModule();

    // One bar: the host's menus, then the active screen's, whose own bar is
    // hidden.
    QStringList menus;
    for (QAction* top : window.menuBar()->actions()) menus << top->text();
    EXPECT_EQ(menus, QStringList({QStringLiteral("Mó&dulos"), QStringLiteral("&Operação"), QStringLiteral("&Manutenção")}));
    for (QMdiSubWindow* sub : window.mdiArea()->subWindowList())
      for (QMenuBar* own : sub->widget()->findChildren<QMenuBar*>()) EXPECT_FALSE(own->isVisible());
    QMap<QKeySequence, QString> claimed;
    for (QMenuBar* bar : {window.menuBar()})
      for (QAction* top : bar->actions()) {
        // The key comes from the letter after the ampersand: "Mó&dulos" gives Alt+D, "&Operação"
        // Alt+O and "&Manutenção" Alt+M. A text without an ampersand gives an empty key and stops
        // the test.
        const QKeySequence key = QKeySequence::mnemonic(top->text());
        ASSERT_FALSE(key.isEmpty()) << top->text().toStdString();
        EXPECT_FALSE(claimed.contains(key)) << key.toString().toStdString() << ": " << claimed.value(key).toStdString()
                                            << " and " << top->text().toStdString();
        claimed.insert(key, top->text());
      }
    EXPECT_TRUE(claimed.contains(QKeySequence(Qt::ALT | Qt::Key_M)));  // the module's "Manutenção" keeps its own
    EXPECT_EQ(claimed.value(QKeySequence(Qt::ALT | Qt::Key_M)), QStringLiteral("&Manutenção"));
  }
  // Lets events left over from the window run before the reporter, which refers to the local list,
  // is removed.
  QApplication::processEvents();
  toolkit::setErrorReporter({});
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
