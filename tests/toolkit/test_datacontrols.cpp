/*
 * Drives the data-bound controls (grid, memo and navigator) against an in-memory record set and
 * checks that each one follows the set and acts back on it. A control is bound to a data source,
 * the source to the set, and loading a packet opens the set with three service rows, numbered from
 * 0. The tests then move the cursor, edit, post or cancel from either side and compare what the
 * control shows with what the set holds. Errors raised inside a control's own event handling do
 * not reach the test; they go to an error reporter that the fixture replaces with a list.
 */
#include "recordset_support.h"

#include "toolkit/DataGrid.h"
#include "toolkit/DataMemo.h"
#include "toolkit/DataNavigator.h"
#include "toolkit/ErrorReport.h"
#include "wire/changeset.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTextBoundaryFinder>
#include <QHeaderView>
#include <QTest>

using namespace toolkit;
using Nav = DataNavigator::NavButton;

namespace {

// The shared footing of these tests: one set, one source bound to it, and the messages the
// controls reported. The set starts closed, with its fields declared but no rows, so a test can
// look at a control before and after it loads the packet. Controls are locals of each test and so
// are destroyed before the source and the set they point at.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fields are declared before any row is loaded, so a test can hang handlers on them, or
    // bind columns to them, while the set is still closed.
    testsupport::declareServiceFields(set);
    source.setDataSet(&set);
    setErrorReporter([this](const QString& message) { reported << message; });
  }
  // The reporter captures this fixture, so it must be taken away before the fixture dies; left in
  // place, a later error would write into a destroyed list.
  void TearDown() override { setErrorReporter(nullptr); }
  Field& reason() { return set.fieldByName("DSMOTIVO"); }

  // Members are destroyed in reverse order, so the source goes before the set it refers to. Keep
  // the set declared first.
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
  // Overrides the text shown for this field alone; the counter proves that the grid asks through
  // the handler and does not read the raw value.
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
  // The mask leaves out other alignment flags, so a vertical flag in the same value does not fail
  // the comparison.
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
  EXPECT_EQ(grid.columnWidthPixels(0), 120);
  // A declared width of -1 leaves the width to the grid: room for ten average characters plus 6
  // pixels, where 120 above was taken as it stands.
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
  // First direction: the set moves and the grid's current row follows. The key and the mouse click
  // below go the other way.
  set.last();
  EXPECT_EQ(grid.currentIndex().row(), 2);

  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(set.recNo(), 1);
  // The click lands in the second column of row 0, so it shows that any cell of a row moves the
  // cursor, not just the first.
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
  // The post had already taken effect when afterPost raised: the change stays recorded although
  // the move was abandoned and the cursor is still on row 0.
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

  // Cancelling drops the typed marks from the field, and the memo must reread it instead of
  // keeping its own text.
  set.cancel();
  EXPECT_EQ(memo.toPlainText(), "Antigo motivo");
  set.edit();
  memo.moveCursor(QTextCursor::End);
  QTest::keyClicks(&memo, " novo");
  set.next();  // posts
  EXPECT_EQ(memo.toPlainText(), "");
  set.prior();
  EXPECT_EQ(memo.toPlainText(), "Antigo motivo novo");
  // Two edits were made on this row, but the first was cancelled, so one change remains.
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
  // With automatic editing off, keys typed while browsing must neither start an edit nor leave
  // text in the memo; an explicit edit() then opens it to typing.
  source.setAutoEdit(false);
  memo.setFocus();
  QTest::keyClicks(&memo, "abc");
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(memo.toPlainText(), "");
  set.edit();
  // Eight keys against a limit of 5: a to e go in, f to h are refused one by one, and the field
  // holds the same five.
  QTest::keyClicks(&memo, "abcdefgh");
  EXPECT_EQ(memo.toPlainText(), "abcde");
  EXPECT_EQ(reason().asString(), "abcde");
}

// A reason at its limit of 1000 characters, as a person may type or paste it:
// the memo, the field and the change set keep the same whole characters, and
// what does not fit is left out whole.
TEST_F(ControlsTest, MemoAndFieldCountCharactersAndNeverCutOneInTwo) {
  DataMemo memo;
  memo.setDataSource(&source);
  memo.setDataField("DSMOTIVO");
  memo.setMaxLength(1000);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  memo.setFocus();

  // The limit counts code points, so a unit's cost can differ both from the one character a reader
  // sees and from its UTF-16 length: the plain emoji is two UTF-16 units but costs 1, the accented
  // e costs 2.
  struct Unit {
    const char* name;
    QString text;  // one character as a reader sees it, `characters` code points
    int characters;
  };
  const Unit units[] = {
      {"ASCII", QStringLiteral("b"), 1},
      {"precomposed accent", QString::fromUtf8("\u00e9"), 1},
      {"combining accent", QString::fromUtf8("e\u0301"), 2},
      {"emoji", QString::fromUtf8("\U0001F600"), 1},
      {"emoji with skin tone", QString::fromUtf8("\U0001F44D\U0001F3FD"), 2},
  };
  struct Case {
    std::string name;
    QString before;  // pasted first (it fits)
    QString last;    // then pasted, typed as one key, or committed by an input method
    QString kept;
  };
  std::vector<Case> cases;
  for (const Unit& u : units)
    for (int total : {999, 1000, 1001}) {
      // Filler that makes the unit end exactly at the total. For the combining accent at 1000 it
      // is 998 letters plus 2 code points, which fits; at 1001 it is 999 letters, only one place
      // is left, and the whole pair is dropped, not just its accent.
      const QString before(total - u.characters, u'a');
      cases.push_back({std::string(u.name) + " ending at " + std::to_string(total), before, u.text,
                       total <= 1000 ? before + u.text : before});
    }
  const QString smile = QString::fromUtf8("\U0001F600");
  // The emoji takes the 1000th place and the letter after it is left out. A limit counted in
  // UTF-16 units would have had no room for the emoji.
  cases.push_back({"999 letters, an emoji and a letter", QString(), QString(999, u'a') + smile + "b",
                   QString(999, u'a') + smile});
  // 600 emoji are 1200 UTF-16 units but 600 code points, so all of them stay.
  cases.push_back({"600 emoji", QString(), smile.repeated(600), smile.repeated(600)});
  cases.push_back({"1001 emoji", QString(), smile.repeated(1001), smile.repeated(1000)});
  // 501 pairs are 1002 code points; 500 pairs fill the limit exactly.
  cases.push_back({"501 letters with combining accents", QString(), QString::fromUtf8("e\u0301").repeated(501),
                   QString::fromUtf8("e\u0301").repeated(500)});

  // The ways text can arrive: three pass through the memo, the last sets the field directly, and
  // all must keep the same text.
  enum Road { Pasted, Typed, InputMethod, FieldItself };
  const std::pair<Road, const char*> roads[] = {
      {Pasted, "pasted"}, {Typed, "typed"}, {InputMethod, "input method"}, {FieldItself, "field"}};
  auto paste = [&](const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
  };
  for (const Case& c : cases)
    for (auto [road, roadName] : roads) {
      SCOPED_TRACE(c.name + ", " + roadName);
      set.loadPacket(testsupport::threeServices());
      set.edit();
      // Each round starts from an empty reason, so nothing but the case's own text counts towards
      // the limit.
      reason().clear();
      if (road == FieldItself) {
        reason().setAsString(c.before + c.last);
      } else {
        if (!c.before.isEmpty()) paste(c.before);
        ASSERT_EQ(memo.toPlainText(), c.before);
        if (road == Pasted) {
          paste(c.last);
        } else if (road == Typed) {
          // One key per character a reader sees, as an emoji picker or a
          // compose key sends it.
          QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, c.last);
          // toNextBoundary() gives -1 past the last cluster, which ends the loop. Each key carries
          // a whole cluster, so a letter and its combining accent arrive together.
          for (qsizetype from = 0, to = clusters.toNextBoundary(); to > 0; from = to, to = clusters.toNextBoundary())
            QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, c.last.mid(from, to - from), Qt::NoModifier);
        } else {
          QInputMethodEvent commit;
          commit.setCommitString(c.last);
          QApplication::sendEvent(&memo, &commit);
        }
        // A key's text that does not fit goes in whole or not at all; a
        // paste or a commit keeps what fits of it.
        EXPECT_EQ(memo.toPlainText(), c.kept);
      }
      EXPECT_EQ(reason().asString(), c.kept);
      set.post();
      // Decoding the change set shows that the stored value was not cut either: one changed row,
      // one changed field, holding the kept text as UTF-8.
      const wire::ChangeSet changes = wire::decodeChangeSet(set.changeSet());
      ASSERT_EQ(changes.changes.size(), 1u);
      ASSERT_EQ(changes.changes[0].newValues.size(), 1u);
      EXPECT_EQ(changes.changes[0].newValues[0].value, wire::Value(c.kept.toUtf8().toStdString()));
    }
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
  // A widget has the focus only while its window is the active one, so the window is activated
  // before hasFocus() is asked.
  QApplication::setActiveWindow(&window);
  set.loadPacket(testsupport::threeServices());
  // The focus starts in the grid, so finding it in the memo proves that the call moved it.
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

// Each button shows the style's own icon, read at the size it draws: the same
// pixels as the style's standard icon when enabled; disabled, the same shape
// grey and faint, told from the enabled one at a glance (the style's own
// disabled folder and bin still read as enabled).
TEST_F(ControlsTest, NavigatorIconsAreTheStylesAtTheirSize) {
  DataNavigator nav;
  const std::vector<std::pair<Nav, QStyle::StandardPixmap>> looks = {
      {Nav::First, QStyle::SP_MediaSkipBackward},     {Nav::Prior, QStyle::SP_MediaSeekBackward},
      {Nav::Next, QStyle::SP_MediaSeekForward},       {Nav::Last, QStyle::SP_MediaSkipForward},
      {Nav::Insert, QStyle::SP_FileDialogNewFolder},  {Nav::Delete, QStyle::SP_TrashIcon},
      {Nav::Edit, QStyle::SP_FileDialogDetailedView}, {Nav::Post, QStyle::SP_DialogApplyButton},
      {Nav::Cancel, QStyle::SP_DialogCancelButton},   {Nav::Refresh, QStyle::SP_BrowserReload},
  };
  for (const auto& [which, standard] : looks) {
    QAbstractButton* b = nav.button(which);
    const std::string name = b->objectName().toStdString();
    const QIcon styles = b->style()->standardIcon(standard, nullptr, b);
    const QImage normal = b->icon().pixmap(b->iconSize(), QIcon::Normal).toImage();
    EXPECT_EQ(normal, styles.pixmap(b->iconSize(), QIcon::Normal).toImage()) << name << " enabled";
    const QImage disabled = b->icon().pixmap(b->iconSize(), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    // The loop below reads both images at the same coordinates, so their sizes must agree first.
    ASSERT_EQ(disabled.size(), normal.size()) << name;
    // Ink is the sum of the alpha of all pixels, a measure of how strongly the icon is drawn.
    long long normalInk = 0, disabledInk = 0;
    bool grey = true;
    const QImage n = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < n.height(); ++y)
      for (int x = 0; x < n.width(); ++x) {
        normalInk += qAlpha(n.pixel(x, y));
        const QRgb d = disabled.pixel(x, y);
        disabledInk += qAlpha(d);
        // Fully transparent pixels are passed over, since their colour is not seen; any other must
        // have equal red, green and blue.
        if (qAlpha(d) > 0 && (qRed(d) != qGreen(d) || qGreen(d) != qBlue(d))) grey = false;
      }
    EXPECT_TRUE(grey) << name << " disabled: no colour left";
    EXPECT_GT(normalInk, 0) << name;
    // The disabled icon may carry at most 40% of the enabled one's ink: 1000 against 400 passes,
    // 401 fails.
    EXPECT_LE(disabledInk * 100, normalInk * 40) << name << " disabled: faint";
  }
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
    // Retargeting from inside the notification is allowed because the action has already run on
    // the old set; the next click goes to the new one.
    nav.setDataSource(&otherSource);  // the click handler retargets the navigator
  };
  set.edit();
  reason().setAsString("y");
  QTest::mouseClick(nav.button(Nav::Post), Qt::LeftButton);
  // The order matters: the post is complete before onClick hears of it. The 7 is the numeric value
  // of Nav::Post, and the row is still 0 because posting does not move the cursor.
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
  // onClick runs only after an action that succeeded, so the refused deletion leaves the log empty
  // and a single message with the reporter.
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains(QString::fromUtf8("Exclusão")));
}
