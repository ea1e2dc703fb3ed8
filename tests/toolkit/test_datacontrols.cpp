#include "recordset_support.h"

#include "toolkit/DataGrid.h"
#include "toolkit/DataMemo.h"
#include "toolkit/DataNavigator.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QTest>

using namespace toolkit;
using Nav = DataNavigator::NavButton;

namespace {

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::declareServiceFields(set);
    source.setDataSet(&set);
    setErrorReporter([this](const QString& message) { reported << message; });
  }
  void TearDown() override { setErrorReporter(nullptr); }
  Field& reason() { return set.fieldByName("DSMOTIVO"); }

  RecordSet set;
  DataSource source;
  QStringList reported;
};

}  // namespace

TEST_F(ControlsTest, GridShowsDeclaredColumnsThroughDisplayText) {
  DataGrid grid;
  grid.setDataSource(&source);
  grid.addColumn("NMSERV", 120);
  grid.addColumn("VRHORA", -1, "Vr.Hora", Qt::AlignRight);
  grid.addColumn("NRSERV", 40, "Código");
  int handlerCalls = 0;
  set.fieldByName("NRSERV").onGetText = [&](Field& f, QString& text, bool) {
    ++handlerCalls;
    text = "#" + f.asString();
  };
  EXPECT_EQ(grid.model()->rowCount(), 0);  // closed: titles only
  set.loadPacket(testsupport::threeServices());
  ASSERT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.columnCountDeclared(), 3);
  EXPECT_EQ(grid.columnTitle(0), "Serviço");  // the field's label
  EXPECT_EQ(grid.columnTitle(1), "Vr.Hora");
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
  EXPECT_EQ(grid.columnWidthPixels(0), 120);
  EXPECT_EQ(grid.columnWidthPixels(1), 10 * grid.fontMetrics().averageCharWidth() + 6);
  EXPECT_EQ(grid.cellText(2, 1), "-1.234,57");
  EXPECT_EQ(grid.cellText(1, 2), "#002");  // the handler ran for row 2 ...
  EXPECT_EQ(set.recNo(), 0);               // ... without moving the cursor
  EXPECT_GT(handlerCalls, 0);
  EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(ControlsTest, GridCurrentRowFollowsTheCursorBothWays) {
  DataGrid grid;
  grid.setDataSource(&source);
  grid.addColumn("NMSERV", 120);
  grid.addColumn("VRHORA", 80);
  grid.resize(400, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  set.loadPacket(testsupport::threeServices());
  EXPECT_EQ(grid.currentIndex().row(), 0);
  set.last();
  EXPECT_EQ(grid.currentIndex().row(), 2);

  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(set.recNo(), 1);
  const QRect cell = grid.visualRect(grid.model()->index(0, 1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(set.recNo(), 0);

  // a move that posts an edit whose afterPost raises: reported, grid snaps back
  set.afterPost = [](RecordSet&) { throw Error("Falha ao gravar."); };
  set.edit();
  reason().setAsString("x");
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(reported, QStringList{"Falha ao gravar."});
  EXPECT_EQ(set.recNo(), 0);
  EXPECT_EQ(grid.currentIndex().row(), 0);
  EXPECT_EQ(set.changeCount(), 1);
}

TEST_F(ControlsTest, MemoEditsAutomaticallyOnTheFirstKeystroke) {
  DataMemo memo;
  memo.setDataSource(&source);
  memo.setDataField("DSMOTIVO");
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  EXPECT_EQ(memo.toPlainText(), "");  // closed
  set.loadPacket(testsupport::threeServices());
  set.next();
  EXPECT_EQ(memo.toPlainText(), "Antigo motivo");
  memo.setFocus();
  memo.moveCursor(QTextCursor::End);

  QTest::keyClick(&memo, Qt::Key_Right);  // moves, changes nothing: still browsing
  EXPECT_EQ(set.state(), DataSetState::Browse);
  QTest::keyClicks(&memo, "!!");
  EXPECT_EQ(set.state(), DataSetState::Edit);
  EXPECT_EQ(memo.toPlainText(), "Antigo motivo!!");
  EXPECT_EQ(reason().asString(), "Antigo motivo!!");  // written as it is typed

  set.cancel();
  EXPECT_EQ(memo.toPlainText(), "Antigo motivo");
  set.edit();
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, " novo");
  set.next();  // posts
  EXPECT_EQ(memo.toPlainText(), "");
  set.prior();
  EXPECT_EQ(memo.toPlainText(), "Antigo motivo novo");
  EXPECT_EQ(set.changeCount(), 1);
}

TEST_F(ControlsTest, MemoRefusesTypingWithoutAutoEditAndStopsAtMaxLength) {
  DataMemo memo;
  memo.setDataSource(&source);
  memo.setDataField("DSMOTIVO");
  memo.setMaxLength(5);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  set.loadPacket(testsupport::threeServices());
  source.setAutoEdit(false);
  memo.setFocus();
  QTest::keyClicks(&memo, "abc");
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(memo.toPlainText(), "");
  set.edit();
  QTest::keyClicks(&memo, "abcdefgh");
  EXPECT_EQ(memo.toPlainText(), "abcde");
  EXPECT_EQ(reason().asString(), "abcde");
}

TEST_F(ControlsTest, FocusControlReachesTheMemoShowingTheField) {
  QWidget window;
  auto* grid = new DataGrid(&window);
  auto* memo = new DataMemo(&window);
  grid->setDataSource(&source);
  grid->addColumn("NMSERV");
  memo->setDataSource(&source);
  memo->setDataField("DSMOTIVO");
  grid->move(0, 0);
  memo->move(0, 200);
  window.resize(400, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::setActiveWindow(&window);
  set.loadPacket(testsupport::threeServices());
  grid->setFocus();
  reason().focusControl();
  EXPECT_TRUE(memo->hasFocus());
  set.fieldByName("NMSERV").focusControl();
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(ControlsTest, NavigatorButtonsFollowTheState) {
  DataNavigator nav;
  nav.setDataSource(&source);
  auto enabled = [&](Nav b) { return nav.button(b)->isEnabled(); };
  EXPECT_FALSE(enabled(Nav::First));
  EXPECT_FALSE(enabled(Nav::Edit));
  set.loadPacket(testsupport::threeServices());
  EXPECT_FALSE(enabled(Nav::Prior));  // on the first row
  EXPECT_TRUE(enabled(Nav::Next));
  EXPECT_TRUE(enabled(Nav::Edit));
  EXPECT_FALSE(enabled(Nav::Post));
  set.edit();
  EXPECT_FALSE(enabled(Nav::Edit));
  EXPECT_TRUE(enabled(Nav::Post));
  EXPECT_TRUE(enabled(Nav::Cancel));
  set.cancel();
  set.last();
  EXPECT_FALSE(enabled(Nav::Next));
  EXPECT_TRUE(enabled(Nav::First));
  set.setReadOnly(true);
  set.first();
  EXPECT_FALSE(enabled(Nav::Edit));
}

TEST_F(ControlsTest, NavigatorActsThenNotifiesAndCanBeRetargeted) {
  RecordSet other;
  testsupport::declareServiceFields(other);
  DataSource otherSource;
  otherSource.setDataSet(&other);
  set.loadPacket(testsupport::threeServices());
  other.loadPacket(testsupport::threeServices());

  DataNavigator nav;
  nav.setDataSource(&source);
  std::vector<std::string> log;
  set.afterPost = [&](RecordSet&) { log.push_back("afterPost"); };
  nav.onClick = [&](QObject* sender, Nav b) {
    EXPECT_EQ(sender, &nav);
    log.push_back("onClick " + std::to_string(int(b)) + " row " + std::to_string(set.recNo()));
    nav.setDataSource(&otherSource);  // the click handler retargets the navigator
  };
  set.edit();
  reason().setAsString("y");
  QTest::mouseClick(nav.button(Nav::Post), Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"afterPost", "onClick 7 row 0"}));
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(nav.dataSource(), &otherSource);

  QTest::mouseClick(nav.button(Nav::Next), Qt::LeftButton);  // acts on the new target
  EXPECT_EQ(other.recNo(), 1);
  EXPECT_EQ(set.recNo(), 0);

  // a failing action is reported and its notification does not run
  log.clear();
  nav.onClick = [&](QObject*, Nav) { log.push_back("onClick"); };
  nav.click(Nav::Delete);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains(QString::fromUtf8("Exclusão")));
}
