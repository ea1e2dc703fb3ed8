// The data grid's cells through the real widgets: each grid is painted beside
// a twin that paints with Qt's own item delegate, and the two faces must be
// the same pixels (alignment, selection, focus, the service grid's tooltip
// colour, elided texts, the words a handler gives for codes); an elided cell,
// and only such a cell, shows its full text as a tooltip; a resized column
// lays its texts out again.
#include "recordset_support.h"

#include "toolkit/DataGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>

#include <set>

using namespace toolkit;

namespace {

// Words for the service codes, as a screen's display-text handler gives them.
QString wordsFor(const QString& code) {
  if (code == "001") return "Suporte técnico";
  if (code == "002") return "Treinamento de usuários avançados";
  return "Consultoria";
}

class GridCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::declareServiceFields(set);
    set.fieldByName("NRSERV").onGetText = [](Field& f, QString& text, bool) { text = wordsFor(f.asString()); };
    source.setDataSet(&set);
    window.resize(1000, 260);
    for (DataGrid* g : {&grid, &twin}) {
      g->setParent(&window);
      g->setDataSource(&source);
      g->addColumn("NRSERV", 70, "Tipo");                     // words for codes, some elided
      g->addColumn("NMSERV", 110);                            // left
      g->addColumn("VRHORA", 80, "Vr.Hora", Qt::AlignRight);  // right
      g->addColumn("VRHORA", 38, "Curto", Qt::AlignRight);    // a number wider than its cell
      g->addColumn("DSMOTIVO", 90);                           // long texts and nulls
    }
    twin.setItemDelegate(new QStyledItemDelegate(&twin));
    grid.setGeometry(0, 0, 480, 200);
    twin.setGeometry(500, 0, 480, 200);
    set.loadPacket(testsupport::servicePacket({
        {std::string("001"), std::string("Suporte"), std::monostate{}, 150.0},
        {std::string("002"), std::string("Treinamento"), std::string("Um motivo longo demais para a coluna"), 99.5},
        {std::string("003"), std::string("Consultoria"), std::string("Curto"), -1234.567},
        {std::string("002"), std::string("Implantação em várias filiais"), std::monostate{}, 1234567.8},
    }));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
  }

  // Each grid painted with the focus on it, as the user sees it.
  QImage face(DataGrid& g) {
    g.setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    return g.grab().toImage();
  }

  // Both faces the same, pixel for pixel; says where they differ when not.
  void expectSameFace(const char* what) {
    const QImage mine = face(grid), qts = face(twin);
    ASSERT_EQ(mine.size(), qts.size()) << what;
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < mine.height(); ++y)
      for (int x = 0; x < mine.width(); ++x)
        if (mine.pixel(x, y) != qts.pixel(x, y) && differing++ == 0) first = QPoint(x, y);
    if (differing == 0) return;
    // Both faces kept for a look.
    const QString stem = QDir::temp().filePath(QString("grid-cells-%1").arg(QCoreApplication::applicationPid()));
    mine.save(stem + "-grid.png");
    qts.save(stem + "-qt.png");
    ADD_FAILURE() << what << ": " << differing << " pixels differ, the first at " << first.x() << "," << first.y()
                  << "; both faces in " << stem.toStdString() << "-*.png";
  }

  void bothGrids(const std::function<void(DataGrid&)>& change) {
    change(grid);
    change(twin);
    QApplication::processEvents();  // the views lay themselves out again (scroll bars) later
  }

  // The tooltip the grid shows over a cell (empty: none).
  QString toolTipOver(int row, int column) {
    QToolTip::hideText();
    // A hidden tip goes on its own timer.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    const QPoint at = grid.visualRect(grid.model()->index(row, column)).center();
    QHelpEvent event(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  RecordSet set;
  DataSource source;
  QWidget window;
  DataGrid grid, twin;
};

}  // namespace

TEST_F(GridCellsTest, FaceIsTheStylesCellForCell) {
  struct Case {
    const char* what;
    std::function<void(DataGrid&)> change;
  };
  const std::vector<Case> cases = {
      {"as loaded, the cursor on the first row", [](DataGrid&) {}},
      {"a current cell on a number",
       [](DataGrid& g) { g.setCurrentIndex(g.model()->index(2, 2)); }},
      {"a block of cells selected",
       [](DataGrid& g) {
         g.setCurrentIndex(g.model()->index(1, 0));
         g.selectionModel()->select(QItemSelection(g.model()->index(1, 0), g.model()->index(3, 3)),
                                    QItemSelectionModel::ClearAndSelect);
       }},
      {"whole rows selected",
       [](DataGrid& g) {
         g.setRowSelect(true);
         g.selectRow(3);
       }},
      {"the service grid's tooltip colour",
       [](DataGrid& g) {
         QPalette palette = g.palette();
         palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
         g.setPalette(palette);
       }},
      {"a larger face", [](DataGrid& g) { g.setFont(QFont(g.font().family(), g.font().pointSize() + 3)); }},
  };
  for (const Case& c : cases) {
    bothGrids(c.change);
    expectSameFace(c.what);
  }
  // The words for codes are what both show.
  EXPECT_EQ(grid.cellText(1, 0), "Treinamento de usuários avançados");
}

TEST_F(GridCellsTest, ElidedCellAloneShowsItsFullTextAsTooltip) {
  struct Case {
    int row, column;
    QString tip;  // empty: the text fits, no tooltip
  };
  const std::vector<Case> cases = {
      {0, 1, {}},                                        // "Suporte" fits
      {0, 2, {}},                                        // "150,00" fits, right-aligned
      {1, 0, "Treinamento de usuários avançados"},       // the words for a code, elided
      {1, 4, "Um motivo longo demais para a coluna"},    // a long reason
      {3, 3, "1.234.567,80"},                            // a number wider than its cell
      {2, 4, {}},                                        // "Curto" fits
      {0, 4, {}},                                        // a null reason: nothing to show
  };
  for (const Case& c : cases) EXPECT_EQ(toolTipOver(c.row, c.column), c.tip) << c.row << "," << c.column;
}

TEST_F(GridCellsTest, ResizedColumnLaysItsTextsOutAgain) {
  face(grid);
  face(grid);  // a second paint shapes nothing new
  std::vector<int> kept;
  for (int c = 0; c < grid.columnCountDeclared(); ++c) {
    std::set<QString> distinct;
    for (int row = 0; row < set.recordCount(); ++row)
      if (!grid.cellText(row, c).isEmpty()) distinct.insert(grid.cellText(row, c));
    EXPECT_EQ(grid.keptCellTexts(c), int(distinct.size())) << "column " << c;
    kept.push_back(grid.keptCellTexts(c));
  }
  bothGrids([](DataGrid& g) { g.horizontalHeader()->resizeSection(1, 40); });
  EXPECT_EQ(grid.keptCellTexts(1), 0);
  EXPECT_EQ(grid.keptCellTexts(0), kept[0]);  // the others keep theirs
  EXPECT_EQ(grid.keptCellTexts(4), kept[4]);
  expectSameFace("a name column narrowed");
  EXPECT_EQ(toolTipOver(3, 1), "Implantação em várias filiais");  // now elided
  EXPECT_EQ(grid.keptCellTexts(1), kept[1]);
  bothGrids([](DataGrid& g) { g.horizontalHeader()->resizeSection(1, 260); });
  expectSameFace("a name column widened");
  EXPECT_EQ(toolTipOver(3, 1), QString());
  grid.setFont(QFont(grid.font().family(), grid.font().pointSize() + 1));
  for (int c = 0; c < grid.columnCountDeclared(); ++c) EXPECT_EQ(grid.keptCellTexts(c), 0) << "column " << c;
}
