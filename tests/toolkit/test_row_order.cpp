// The shown order of a record set: values sorted as a person reads them, the
// cursor, walks, bookmarks and reloads through a sort, and the grid's titles.
#include "toolkit/DataGrid.h"
#include "toolkit/DataNavigator.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "toolkit/RowOrder.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QTest>

#include <optional>

using namespace toolkit;

namespace {

using Cell = std::optional<std::string>;  // nullopt: null
using Number = std::optional<double>;

// Rows keyed by ID ("1", "2", ...), one text column TEXTO and one number
// column VALOR; the column a case does not use is null.
std::string packetOf(const std::vector<Cell>& texts, const std::vector<Number>& numbers = {}) {
  wire::Packet p;
  p.fields = {{"ID", wire::FieldKind::String, 5, true},
              {"TEXTO", wire::FieldKind::String, 80, false},
              {"VALOR", wire::FieldKind::Float, 0, false}};
  // The longer list sets the row count, and the shorter one is filled up with nulls: texts {"b",
  // "a"} with no numbers give the rows ("1", "b", null) and ("2", "a", null).
  const std::size_t rows = std::max(texts.size(), numbers.size());
  for (std::size_t r = 0; r < rows; ++r) {
    // Values must be pushed in the order of p.fields: ID, TEXTO, VALOR. IDs count from 1 while
    // recNo, rowAt and positionOf count from 0, so the row with ID 3 is row 2 in the tests below.
    std::vector<wire::Value> row{std::to_string(r + 1)};
    // An entry that is present but empty goes in as an empty text, not as a null. The two stay
    // distinct in the packet, although the sort puts both at the end.
    if (r < texts.size() && texts[r])
      row.push_back(*texts[r]);
    else
      row.push_back(std::monostate{});
    if (r < numbers.size() && numbers[r])
      row.push_back(*numbers[r]);
    else
      row.push_back(std::monostate{});
    p.rows.push_back(row);
  }
  return wire::encodePacket(p);
}

void declare(RecordSet& set) {
  set.addField("ID", wire::FieldKind::String, 5);
  set.addField("TEXTO", wire::FieldKind::String, 80);
  // The display format is what makes 1.0 read as "1,00" in the grid's VALOR column.
  set.addField("VALOR", wire::FieldKind::Float).setDisplayFormat("###,##0.00");
}

// The IDs of the rows as shown ("3 1 2").
std::string shownIds(const RecordSet& set) {
  // Goes through shown positions and lets rowAt turn each into a row. The RowScope aims the field
  // reads at that row for one pass of the loop, so the set can stay const and the cursor need not
  // be moved.
  std::string out;
  for (int at = 0; at < set.recordCount(); ++at) {
    RecordSet::RowScope scope(set, set.rowAt(at));
    if (at) out += ' ';
    out += set.fieldByName("ID").asString().toStdString();
  }
  return out;
}

// One set of rows with the order expected both ways. A case fills either texts or numbers, and the
// other column then comes out null.
struct OrderCase {
  const char* what;
  const char* field;
  std::vector<Cell> texts;
  std::vector<Number> numbers;
  bool words;  // TEXTO shows words for codes (A, B, C)
  // IDs in shown order, parted by single spaces exactly as shownIds joins them.
  const char* up;
  // Not simply the reverse of up: in the number case the two 9.0 rows read "4 6" in both
  // directions, and the null row 2 is last in both.
  const char* down;
};

class RowOrderCases : public ::testing::TestWithParam<OrderCase> {};

}  // namespace

// Sorts the same loaded set up, then down, then not at all, so each step also shows that nothing
// of the order before it is left. In the accent case up gives acao, Acao, ação, Ação, acessar:
// case decides only where the accents are equal, and accents only where the letters are.
TEST_P(RowOrderCases, UpAndDown) {
  const OrderCase& c = GetParam();
  RecordSet set;
  declare(set);
  // Set before the sort, since the order is built from the words. With A, B, C, X, B the words are
  // Zebra, Abelha, Macaco, none, Abelha, hence "2 5 3 1 4" going up. A code without a word gets no
  // text here and ends up last both ways.
  if (c.words)
    set.fieldByName("TEXTO").onGetText = [](Field& f, QString& text, bool) {
      const QString code = f.asString();
      if (code == "A") text = "Zebra";
      if (code == "B") text = "Abelha";
      if (code == "C") text = "Macaco";
    };
  set.loadPacket(packetOf(c.texts, c.numbers));
  set.setSortOrder({c.field, false});
  EXPECT_EQ(shownIds(set), c.up) << c.what;
  set.setSortOrder({c.field, true});
  EXPECT_EQ(shownIds(set), c.down) << c.what;
  // An order without a field name takes the sort away, and the rows must read 1, 2, 3 and so on
  // again.
  set.setSortOrder({});
  std::string asCame;
  for (int r = 1; r <= set.recordCount(); ++r) asCame += (r > 1 ? " " : "") + std::to_string(r);
  EXPECT_EQ(shownIds(set), asCame) << c.what;
}

// Ties keep the order the rows came in, also sorting down; nulls and empty
// texts come last both ways.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RowOrderCases,
    ::testing::Values(
        OrderCase{"acentos e caixa: letras, depois acentos, depois caixa",
                  "TEXTO",
                  {"acessar", "Ação", "acao", "ação", "Acao", "Água", "agua", "Zé", "zeca", "Éder"},
                  {},
                  false,
                  "3 5 4 2 1 7 6 10 8 9",
                  "9 8 10 6 7 1 2 4 5 3"},
        OrderCase{"números dentro do texto, como se leem",
                  "TEXTO",
                  {"Linha 10", "Linha 2", "10/01", "9/01", "Linha 2"},
                  {},
                  false,
                  "4 3 2 5 1",
                  "1 2 5 3 4"},
        OrderCase{"datas no começo do texto, pela data; depois os textos sem data",
                  "TEXTO",
                  {"02/01/2021 - Rescisão", "31/12/2020 - Rescisão", "Sem data", "15/03/2019", "01/2021", "02/01/2021 - Acordo",
                   "32/01/2020 texto"},
                  {},
                  false,
                  "4 2 5 6 1 7 3",
                  "3 7 1 6 5 2 4"},
        OrderCase{"palavras dos códigos, não os códigos; código sem palavra no fim",
                  "TEXTO",
                  {"A", "B", "C", "X", "B"},
                  {},
                  true,
                  "2 5 3 1 4",
                  "1 3 2 5 4"},
        OrderCase{"números como números; nulos no fim",
                  "VALOR",
                  {},
                  {10.0, std::nullopt, -2.5, 9.0, 100.0, 9.0, 0.0},
                  false,
                  "3 7 4 6 1 5 2",
                  "5 1 4 6 7 3 2"},
        OrderCase{"nulos e textos vazios no fim, nos dois sentidos",
                  "TEXTO",
                  {std::nullopt, "b", "", "a", std::nullopt},
                  {},
                  false,
                  "4 2 1 3 5",
                  "2 4 1 3 5"}));

// A date counts only when it opens the text, with two-digit day and month and a four-digit year
// that no further digit follows.
TEST(LeadingDate, DaysMonthsAndWhatIsNoDate) {
  struct Case {
    const char* text;
    // length is the number of characters the date takes up, 10 for dd/mm/yyyy and 7 for mm/yyyy. A
    // month without a day has day 0, and a length of 0 with the rest 0 means no date was found.
    int year, month, day, length;
  } cases[] = {
      {"02/01/2021 - Rescisão", 2021, 1, 2, 10}, {"29/02/2020", 2020, 2, 29, 10}, {"03/2021", 2021, 3, 0, 7},
      {"29/02/2021", 0, 0, 0, 0},  // no such day
      {"13/2021", 0, 0, 0, 0},     // no such month
      {"02/01/20211", 0, 0, 0, 0}, // a longer number
      {"2/01/2021", 0, 0, 0, 0},   {"", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const LeadingDate d = leadingDate(QString::fromUtf8(c.text));
    EXPECT_EQ(d.length, c.length) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.day, c.day) << c.text;
  }
}

// recNo names the row as it came, positionOf the place where it is shown. Sorting c, a, b upwards
// shows rows 1, 2, 0, so row 2 ("b") stays current and moves to position 1.
TEST(RowOrder, CursorKeepsItsRowAndWalksGoTheShownWay) {
  RecordSet set;
  declare(set);
  set.loadPacket(packetOf({"c", "a", "b"}));
  set.moveTo(2);  // "b"
  int moves = 0, orders = 0;
  // Connected after moveTo, so the counters see only what the sort itself emits.
  QObject::connect(&set, &RecordSet::cursorMoved, [&] { ++moves; });
  QObject::connect(&set, &RecordSet::orderChanged, [&] { ++orders; });
  set.setSortOrder({"TEXTO", false});
  EXPECT_EQ(set.recNo(), 2);
  EXPECT_EQ(set.positionOf(2), 1);
  // The cursor is still on the same record, so a sort tells of a changed order but not of a moved
  // cursor.
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(orders, 1);
  set.next();
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "c");
  // Standing on the last shown row is not yet eof; only a further next() sets it. The loop below
  // relies on this to visit the last row.
  EXPECT_FALSE(set.eof());
  set.next();
  EXPECT_TRUE(set.eof());
  set.first();
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "a");
  set.prior();
  EXPECT_TRUE(set.bof());
  set.last();
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "c");
  // A record loop visits every row, in the shown order.
  std::string seen;
  // last() left the cursor on "c"; without going back to the first shown row the loop would miss
  // "a" and "b".
  set.first();
  while (!set.eof()) {
    seen += set.fieldByName("TEXTO").asString().toStdString();
    set.next();
  }
  EXPECT_EQ(seen, "abc");
}

TEST(RowOrder, BookmarkAndSortSurviveARefresh) {
  RecordSet set;
  declare(set);
  set.loadPacket(packetOf({"c", "a", "b", "d"}));
  set.setSortOrder({"TEXTO", true});  // d c b a
  set.moveTo(2);                      // ID 3, "b", shown third
  Bookmark mark = set.getBookmark();
  // The reload comes in another order, with one row fewer and one more.
  set.loadPacket(packetOf({"c", "a", "b", "e"}));
  EXPECT_EQ(set.sortOrder().fieldName, "TEXTO");
  EXPECT_EQ(shownIds(set), "4 1 3 2");                  // e c b a
  // A load puts the cursor on shown position 0, which here is the fourth row of the packet and not
  // its first.
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "e");  // the first shown row
  ASSERT_TRUE(set.bookmarkValid(mark));
  set.gotoBookmark(mark);
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "b");
  // Of e, c, b, a the marked "b" stands at position 2, counted from 0.
  EXPECT_EQ(set.positionOf(set.recNo()), 2);
  // A bookmark belongs to whoever asked for it and is given back here after its last use.
  set.freeBookmark(mark);
  // Closed and loaded again (a new filter), still sorted.
  set.close();
  set.loadPacket(packetOf({"y", "x"}));
  EXPECT_EQ(shownIds(set), "1 2");
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "y");
}

TEST(RowOrder, PendingChangesAndPostsStayOnTheirRows) {
  RecordSet set;
  declare(set);
  set.loadPacket(packetOf({"b", "a"}, {1.0, 2.0}));
  set.moveTo(0);
  set.edit();
  set.fieldByName("VALOR").setAsFloat(5);
  set.post();
  set.setSortOrder({"TEXTO", false});
  // Shown as a, b, the edited row is now second, yet the cursor, the one pending change and the
  // posted 5 are still found on row 0.
  EXPECT_EQ(set.recNo(), 0);
  EXPECT_EQ(set.changeCount(), 1);
  EXPECT_EQ(set.fieldByName("VALOR").asFloat(), 5.0);
  // Sorted by the value just posted: the order is taken now.
  set.setSortOrder({"VALOR", false});
  // The values are now 5 and 2, so ID 2 comes first; the 1.0 from the packet would have given "1
  // 2".
  EXPECT_EQ(shownIds(set), "2 1");
}

TEST(RowOrder, UnknownFieldIsRefusedAndTheOrderStays) {
  RecordSet set;
  declare(set);
  set.loadPacket(packetOf({"b", "a"}));
  set.setSortOrder({"TEXTO", false});
  // The throw must come before the old order is touched: a, b is still shown afterwards, as IDs "2
  // 1".
  EXPECT_THROW(set.setSortOrder({"NADA", false}), Error);
  EXPECT_EQ(shownIds(set), "2 1");
}

TEST(RowOrder, AHandlerThatRaisesDuringALoadLeavesTheRowsAsTheyCame) {
  RecordSet set;
  declare(set);
  QStringList reported;
  std::vector<DataSetState> whenReported;
  // The reporter holds references to this test's locals, so it has to be taken out again before
  // they go out of scope.
  setErrorReporter([&](const QString& m) {
    reported << m;
    whenReported.push_back(set.state());
  });
  // Loaded and sorted before the handler is attached, so the only sort that can raise is the one
  // done by the second load.
  set.loadPacket(packetOf({"b", "a"}));
  set.setSortOrder({"TEXTO", false});
  set.fieldByName("TEXTO").onGetText = [](Field&, QString&, bool) { throw Error("falhou"); };
  // The error does not leave loadPacket; it reaches the reporter, and the set opens with the new
  // rows and its sort dropped.
  set.loadPacket(packetOf({"d", "c"}));
  setErrorReporter(nullptr);
  // With the sort still in force "d", "c" would show as "2 1". Reading the IDs does not run the
  // raising handler, which sits on TEXTO alone.
  EXPECT_EQ(shownIds(set), "1 2");
  EXPECT_FALSE(set.sortOrder().sorted());
  EXPECT_EQ(reported, QStringList{"falhou"});
  // The state is noted at the moment of the report, so a single Browse entry proves both that it
  // came once and that the set was already open.
  EXPECT_EQ(whenReported, std::vector<DataSetState>{DataSetState::Browse}) << "told once the set is open";
  EXPECT_EQ(set.state(), DataSetState::Browse);
}

// ---------------------------------------------------------------- the grid

namespace {

// Wires set, source and grid together and shows the grid, because the tests click on real header
// and cell positions. The order of the addColumn calls gives the column numbers used throughout: 0
// for ID, 1 for TEXTO, 2 for VALOR.
class GridSortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declare(set);
    source.setDataSet(&set);
    grid.setDataSource(&source);
    grid.addColumn("ID", 40);
    grid.addColumn("TEXTO", 120);
    grid.addColumn("VALOR", 80);
    // Wide enough for the three columns, 240 in all, so that no title has to be scrolled into view
    // before it is clicked.
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  }
  // Clicks the middle of the title, away from the section edges where a press would start a
  // resize. The event goes to the header's viewport, since that is the widget whose coordinates
  // sectionViewportPosition gives.
  void clickTitle(int column) {
    QHeaderView* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  QStringList column(int c) const {
    QStringList out;
    for (int r = 0; r < grid.model()->rowCount(); ++r) out << grid.cellText(r, c);
    return out;
  }

  // Members are destroyed in reverse order, so the grid goes before the source it reads from, and
  // the source before the set.
  RecordSet set;
  DataSource source;
  DataGrid grid;
};

}  // namespace

// The arrow in a sorted title as drawn: for each row of its pixels, how many
// are ink; an arrow up widens downwards, one down narrows.
std::vector<int> arrowRows(QHeaderView* header, int section) {
  const QImage image = header->grab().toImage();
  const int right = header->sectionViewportPosition(section) + header->sectionSize(section);
  const int left = right - header->height() * 2;  // the arrow stands at the title's right end
  // Rows without ink are left out, so front() and back() are the top and bottom rows of the arrow
  // itself.
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    int ink = 0;
    // The comparison adds 1 for each dark pixel. The lower bound of 0 keeps x inside the image
    // when the strip, two header heights wide, would begin left of it.
    for (int x = std::max(0, left); x < right; ++x) ink += qGray(image.pixel(x, y)) < 110;
    if (ink > 0) rows.push_back(ink);
  }
  return rows;
}

TEST_F(GridSortTest, TheTitlesArrowPointsTheWayTheColumnSortsAndIsSeen) {
  set.loadPacket(packetOf({"c", "a", "b"}, {1.0, 3.0, 2.0}));
  grid.resize(400, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // The order of the two passes matters: the first click on a title sorts up, the second down, and
  // nothing resets the grid in between.
  for (bool up : {true, false}) {
    clickTitle(1);
    const std::vector<int> rows = arrowRows(grid.horizontalHeader(), 1);
    // Also guards front() and back() below, which must not be called on an empty list.
    ASSERT_GE(rows.size(), 5u) << (up ? "up" : "down") << ": an arrow a person sees";
    if (up)
      EXPECT_LT(rows.front(), rows.back()) << "the arrow of an ascending column points up";
    else
      EXPECT_GT(rows.front(), rows.back()) << "the arrow of a descending column points down";
  }
}

// Follows one title through its three states, up, down and unsorted, checking after each click
// that the cells, the arrow and the current row agree.
TEST_F(GridSortTest, TitleClicksSortUpDownAndBackWithTheArrow) {
  set.loadPacket(packetOf({"c", "a", "b"}, {1.0, 3.0, 2.0}));
  set.moveTo(2);  // "b"
  QHeaderView* header = grid.horizontalHeader();
  EXPECT_FALSE(header->isSortIndicatorShown());

  clickTitle(1);
  EXPECT_EQ(column(1), (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  // The cursor kept its row; the grid's current row is where that row is shown.
  EXPECT_EQ(set.recNo(), 2);
  EXPECT_EQ(grid.currentIndex().row(), 1);

  clickTitle(1);
  EXPECT_EQ(column(1), (QStringList{"c", "b", "a"}));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // "b" is in the middle both ways, so the grid's row stays 1; in the unsorted c, a, b it goes
  // back to 2.
  EXPECT_EQ(grid.currentIndex().row(), 1);

  clickTitle(1);
  EXPECT_EQ(column(1), (QStringList{"c", "a", "b"}));
  EXPECT_FALSE(header->isSortIndicatorShown());
  EXPECT_EQ(grid.currentIndex().row(), 2);
  EXPECT_EQ(set.recNo(), 2);

  // Another column starts up again.
  clickTitle(1);
  // TEXTO is sorted up at this point, so a click that merely carried on the cycle would sort VALOR
  // down.
  clickTitle(2);
  EXPECT_EQ(column(2), (QStringList{"1,00", "2,00", "3,00"}));
  EXPECT_EQ(header->sortIndicatorSection(), 2);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(GridSortTest, ClickingShownRowsMovesTheCursorToThatRow) {
  set.loadPacket(packetOf({"c", "a", "b"}));
  clickTitle(1);  // a b c
  grid.setFocus();
  // Row 2 of the grid's model is a shown position: it holds "c", which came first and is therefore
  // recNo 0.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(2, 1)).center());
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "c");
  EXPECT_EQ(set.recNo(), 0);
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "b");
  // Copy takes the rows as shown.
  grid.selectAll();
  // Cells are parted by tabs and rows by line breaks, with none after the last row. VALOR is null
  // in these rows, which leaves the bare tab at each end.
  EXPECT_EQ(grid.copyText(), "2\ta\t\n3\tb\t\n1\tc\t");
}

TEST_F(GridSortTest, TheSortAndItsArrowStayAcrossAReload) {
  set.loadPacket(packetOf({"c", "a", "b"}));
  clickTitle(1);
  clickTitle(1);  // down: c b a
  set.loadPacket(packetOf({"x", "z", "y"}));
  EXPECT_EQ(column(1), (QStringList{"z", "y", "x"}));
  EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), 1);
  EXPECT_EQ(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  // The cursor starts the new rows on the first one shown, "z", although it came second.
  EXPECT_EQ(grid.currentIndex().row(), 0);
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "z");
}

// Grid and navigator share one source, so a button press moves the grid's current row too.
TEST_F(GridSortTest, TheNavigatorWalksTheShownOrder) {
  DataNavigator navigator;
  navigator.setDataSource(&source);
  set.loadPacket(packetOf({"c", "a", "b"}));
  clickTitle(1);
  navigator.button(DataNavigator::NavButton::First)->click();
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "a");
  navigator.button(DataNavigator::NavButton::Next)->click();
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "b");
  EXPECT_EQ(grid.currentIndex().row(), 1);
  navigator.button(DataNavigator::NavButton::Last)->click();
  EXPECT_EQ(set.fieldByName("TEXTO").asString(), "c");
  // "c" is row 0 as it came but the last one shown, so the button must go by the shown position.
  EXPECT_FALSE(navigator.button(DataNavigator::NavButton::Next)->isEnabled());
}

// Several keys: each orders what the keys before it leave equal; nulls last
// in every key; equal in all keys, as the rows came.
TEST(RowOrderKeys, EachKeyOrdersWhatTheOnesBeforeLeaveEqual) {
  // No fields are declared here: the set takes them from the packet, which is why the Field
  // references are fetched only after the load.
  wire::Packet p;
  p.fields = {{"K", wire::FieldKind::String, 1, true}, {"A", wire::FieldKind::String, 10, false},
              {"B", wire::FieldKind::Float, 0, false}};
  using S = std::string;
  const wire::Value null = std::monostate{};
  // K repeats the row's index, so the numbers in the expected lists can be looked up here
  // directly.
  p.rows = {{S("0"), S("b"), 2.0}, {S("1"), S("a"), 2.0}, {S("2"), S("b"), 1.0},
            {S("3"), null, 1.0},   {S("4"), S("a"), null}, {S("5"), S("b"), 2.0}};
  toolkit::RecordSet set;
  set.loadPacket(wire::encodePacket(p));
  const toolkit::Field& a = set.fieldByName("A");
  const toolkit::Field& b = set.fieldByName("B");
  struct Case {
    // Keys in order of weight, the bool being true for down.
    std::vector<std::pair<const toolkit::Field*, bool>> keys;
    // Rows counted from 0. For A up, B up: the "a" rows are 1 (2.0) and 4 (null), the "b" rows 2
    // (1.0), then 0 and 5 (both 2.0, as they came), and row 3 is last for its null A.
    std::vector<int> rows;
  } cases[] = {
      {{{&a, false}, {&b, false}}, {1, 4, 2, 0, 5, 3}},
      {{{&a, false}, {&b, true}}, {1, 4, 0, 5, 2, 3}},
      {{{&a, true}, {&b, false}}, {2, 0, 5, 1, 4, 3}},
      {{{&b, false}, {&a, false}}, {2, 3, 1, 0, 5, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::sortedRowsBy(set, c.keys), c.rows);
  // The same order through the set itself, further keys following in the third member. A up, B
  // down gives 1, 4, 0, 5, 2, 3, of which three positions are checked.
  set.setSortOrder({"A", false, {{"B", true}}});
  EXPECT_EQ(set.rowAt(0), 1);
  EXPECT_EQ(set.rowAt(2), 0);
  EXPECT_EQ(set.rowAt(4), 2);
}
