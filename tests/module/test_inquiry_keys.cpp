// The inquiry by the keyboard alone, with real key events over the real
// screen: from the filter's confirmation the user lands on the first row of
// the grid shown, moves between the grid and the tab's reason, between the
// tabs, and stores a reason with Ctrl+S, each step of the path checked for
// where the focus is, which tab is shown and on which row.
#include "test_inquiry_fixture.h"

#include "framework/screens/ShortcutsCommand.h"

#include <QMdiSubWindow>
#include <QTabBar>
#include <QTableWidget>

using inquirytest::InquiryTest;

namespace {

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Another program takes the focus and gives it back, as an X platform tells
// the application: no window of it active and the application inactive, then
// the host's window active and the application active again (the MDI area
// hears the application's state).
void switchToAnotherProgramAndBack(QWidget* host) {
  QApplication::setActiveWindow(nullptr);
  QEvent away(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &away);
  QApplication::processEvents();
  QApplication::setActiveWindow(host);
  QEvent back(QEvent::ApplicationActivate);
  QCoreApplication::sendEvent(qApp, &back);
  QApplication::processEvents();
}

void typeHere(const QString& text) {
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// One step of a path: a key (or text typed), then where the user is.
struct Step {
  const char* what;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* typed;  // typed instead of the key when given
  const char* focus;  // object name of the control with the focus
  const char* tab;    // the tab shown
  int row;            // the current row of the tab's grid (-1: not looked at)
};

class InquiryKeys : public InquiryTest {
 protected:
  // The launch's road: the screen, then the filter over it, confirmed by
  // typing both dates and Enter.
  void launchAndConfirm() {
    filterDialog();
    TfrmFiltroContResc* d = Cli_mrv52801::frmFiltroContResc;
    testsupport::runWhen(
        [d] { return d->isVisible() && QApplication::activeWindow() == d; },
        [d] {
          // The first showing starts on the first criterion; Tab walks them.
          EXPECT_EQ(QApplication::focusWidget(), d->rbtTCliente);
          press(Qt::Key_Tab);
          press(Qt::Key_Tab);
          EXPECT_EQ(QApplication::focusWidget(), d->depDtRescIni);
          typeHere(QStringLiteral("01011990"));
          press(Qt::Key_Tab);
          typeHere(QStringLiteral("31122030"));
          press(Qt::Key_Return);
        },
        10000, [d] { d->Close(); });
    Cli_mrv52800::CriaConsContResc();
    QApplication::processEvents();
  }

  QString shownTab() const { return screen->pgcPadrao->currentWidget()->objectName(); }
  int currentRow(toolkit::DataGrid* grid) const { return grid->currentIndex().row(); }

  void walk(const std::vector<Step>& path) {
    for (const Step& s : path) {
      SCOPED_TRACE(s.what);
      if (s.typed)
        typeHere(QString::fromUtf8(s.typed));
      else if (s.key != Qt::Key_unknown)
        press(s.key, s.modifiers);
      QApplication::processEvents();
      ASSERT_TRUE(QApplication::focusWidget());
      EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(s.focus));
      EXPECT_EQ(shownTab(), QLatin1String(s.tab));
      toolkit::DataGrid* grid = screen->activePage().grid;
      if (s.row >= 0) {
        EXPECT_EQ(currentRow(grid), s.row);
      }
      EXPECT_EQ(screen->mnuServico->isChecked(), shownTab() == QLatin1String("tshServico")) << "the tab items' handler ran";
    }
  }
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

TEST_F(InquiryKeys, FromTheFilterToAStoredReasonOnTheSecondTabByTheKeyboardAlone) {
  launchAndConfirm();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_GT(screen->cdsServico->recordCount(), 3);
  ASSERT_GT(screen->cdsLinhaProduto->recordCount(), 3);

  const QString reason = QStringLiteral("Cliente trocou de fornecedor, pão quente");
  walk({
      {"the confirmed filter leaves the user on the first row", Qt::Key_unknown, kNone, nullptr, "dbgPadrao", "tshPadrao", 0},
      {"Down moves at once", Qt::Key_Down, kNone, nullptr, "dbgPadrao", "tshPadrao", 1},
      {"Tab moves cell by cell in the grid", Qt::Key_Tab, kNone, nullptr, "dbgPadrao", "tshPadrao", 1},
      {"Ctrl+PgDn: the service tab", Qt::Key_PageDown, kCtrl, nullptr, "dbgServico", "tshServico", 0},
      {"Down", Qt::Key_Down, kNone, nullptr, "dbgServico", "tshServico", 1},
      {"Enter: into the reason", Qt::Key_Return, kNone, nullptr, "dbmMotResServ", "tshServico", 1},
  });
  EXPECT_TRUE(screen->mnuAlterar->isEnabled()) << "the memo's enter handler ran the rule";
  walk({{"typing the reason", Qt::Key_unknown, kNone, "Cliente trocou de fornecedor, pão quente", "dbmMotResServ",
         "tshServico", 1}});
  EXPECT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Edit);
  walk({{"Ctrl+S stores it", Qt::Key_S, kCtrl, nullptr, "dbmMotResServ", "tshServico", 1}});
  EXPECT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Browse);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, screen->cdsServico->recNo()), reason);
  walk({
      {"Ctrl+Tab: back to the grid, same row", Qt::Key_Tab, kCtrl, nullptr, "dbgServico", "tshServico", 1},
      {"Down: the next row", Qt::Key_Down, kNone, nullptr, "dbgServico", "tshServico", 2},
      {"Ctrl+Tab: into its reason", Qt::Key_Tab, kCtrl, nullptr, "dbmMotResServ", "tshServico", 2},
      {"Ctrl+Shift+Tab: back", Qt::Key_Backtab, kCtrlShift, nullptr, "dbgServico", "tshServico", 2},
      {"Ctrl+PgUp: the product-line tab, its row kept", Qt::Key_PageUp, kCtrl, nullptr, "dbgPadrao", "tshPadrao", 1},
      {"Ctrl+PgUp wraps round", Qt::Key_PageUp, kCtrl, nullptr, "dbgServico", "tshServico", 2},
      {"Ctrl+PgDn wraps round", Qt::Key_PageDown, kCtrl, nullptr, "dbgPadrao", "tshPadrao", 1},
      {"Enter: the product-line reason", Qt::Key_Enter, kNone, nullptr, "dbmMotResLinPro", "tshPadrao", 1},
      {"Ctrl+PgDn from the memo too", Qt::Key_PageDown, kCtrl, nullptr, "dbgServico", "tshServico", 2},
  });
  // Another program and back: the screen's activation is long past (the
  // launch's showing), so the tab stays.
  switchToAnotherProgramAndBack(main);
  EXPECT_EQ(shownTab(), QStringLiteral("tshServico"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(InquiryKeys, CtrlTabChangesTheTabFromAControlItDoesNotLeave) {
  loadBoth();
  QTabBar* bar = screen->pgcPadrao->tabBar();
  focus(bar);
  ASSERT_EQ(QApplication::focusWidget(), bar);
  walk({
      {"Ctrl+Tab on the tab bar", Qt::Key_Tab, kCtrl, nullptr, bar->objectName().toUtf8().constData(), "tshServico", -1},
  });
  press(Qt::Key_Backtab, kCtrlShift);
  EXPECT_EQ(shownTab(), QStringLiteral("tshPadrao"));
  EXPECT_EQ(QApplication::focusWidget(), bar) << "a focus outside the tabs stays where it is";
}

TEST_F(InquiryKeys, TheAtalhosPageListsTheKeysOfThePath) {
  QStringList rows;
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmAtalhos")) != nullptr; }, [&] {
    auto* grid = testsupport::visibleWindow(QStringLiteral("frmAtalhos"))->findChild<QTableWidget*>(QStringLiteral("grdAtalhos"));
    for (int r = 0; r < grid->rowCount(); ++r) rows << grid->item(r, 1)->text();
    QTest::keyClick(grid, Qt::Key_Escape);
  });
  focus(screen->dbgPadrao);
  press(Qt::Key_F1);
  const QString all = rows.join('|');
  for (const char* key : {"Enter / Ctrl+Tab", "Ctrl+Tab / Ctrl+Shift+Tab", "Ctrl+PgDown / Ctrl+PgUp", "Ctrl+S", "F2"})
    EXPECT_TRUE(rows.contains(QLatin1String(key))) << key << " in " << all.toStdString();
}

}  // namespace

namespace {


TEST_F(InquiryKeys, AProgramSwitchKeepsTheTabAndTheTypedReasonWhereTheUserLeftThem) {
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  focus(screen->dbmMotResServ);
  typeHere(QStringLiteral("pendente"));
  ASSERT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Edit);
  int activations = 0;
  auto previous = screen->onActivate;
  screen->onActivate = [&, previous](QObject* s) {
    ++activations;
    previous(s);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    switchToAnotherProgramAndBack(main);
    EXPECT_EQ(activations, 0) << "the program regaining the focus is no activation";
    EXPECT_EQ(shownTab(), QStringLiteral("tshServico"));
    EXPECT_EQ(QApplication::focusWidget(), screen->dbmMotResServ);
    EXPECT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Edit);
    EXPECT_TRUE(screen->dbmMotResServ->toPlainText().endsWith(QStringLiteral("pendente")));
  }
  // Activation among the host's own windows stays: another screen's window
  // activated, then this one again, shows the product-line tab.
  QMdiSubWindow* other = area->addSubWindow(new QWidget);
  other->show();
  area->setActiveSubWindow(other);
  area->setActiveSubWindow(screen->subWindow());
  QApplication::processEvents();
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(shownTab(), QStringLiteral("tshPadrao"));
  delete other;
  screen->onActivate = previous;
}

}  // namespace

namespace {

TEST_F(InquiryKeys, TypingPastTheReasonsLimitSaysSoInALineUnderTheMemo) {
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  toolkit::DataMemo* memo = screen->dbmMotResServ;
  focus(memo);
  memo->selectAll();
  typeHere(QStringLiteral("x"));  // the first key puts the set into edit
  ASSERT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Edit);
  memo->moveCursor(QTextCursor::End);
  memo->insertPlainText(QString(memo->maxLength() - 2, QLatin1Char('a')));
  auto* limit = screen->findChild<QLabel*>(QStringLiteral("lblLimiteMotResServ"));
  ASSERT_NE(limit, nullptr);
  struct Step {
    const char* what;
    Qt::Key key;
    const char* typed;
    int length;
    bool said;
  };
  for (const Step& s : std::vector<Step>{{"the last character that fits", Qt::Key_unknown, "b", 1000, false},
                                         {"one past the limit", Qt::Key_unknown, "c", 1000, true},
                                         {"typing goes on, still refused", Qt::Key_unknown, "d", 1000, true},
                                         {"Backspace makes room", Qt::Key_Backspace, nullptr, 999, false}}) {
    SCOPED_TRACE(s.what);
    if (s.typed)
      typeHere(QString::fromLatin1(s.typed));
    else
      press(s.key);
    EXPECT_EQ(memo->toPlainText().size(), s.length);
    EXPECT_EQ(limit->isVisible(), s.said);
    EXPECT_EQ(testsupport::visibleMessageBox(), nullptr) << "no box";
  }
  EXPECT_TRUE(limit->text().contains(QStringLiteral("1000")));
}

}  // namespace
