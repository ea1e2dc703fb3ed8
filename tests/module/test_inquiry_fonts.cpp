// The inquiry grids over the demo data as scripts/demo makes it: every
// declared column shows its whole title and its widest text at the declared
// width, in the layout's face ("MS Sans Serif" 8 pt, drawn in Tahoma).
#include "host_stand_in.h"
#include "test_inquiry_fixture.h"

#include "toolkit/DataGrid.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

#include <set>

using namespace inquirytest;

namespace {

class DemoFonts : public InquiryTest {
 protected:
  // The default demo (no size options), which scripts/demo shows.
  static void SetUpTestSuite() {
    server = std::make_unique<testsupport::ServerProcess>(QStringList{});
    host = std::make_unique<testsupport::HostStandIn>();
    main = host->main;
    area = host->area;
    app = host->app;
  }
};

// Free texts longer than their column in any face, the layout's own included
// (in the layout face the demo's longest reference takes 352 px where the
// column leaves 280 on the product lines and 274 on the services, the longest
// service location 128 px where it leaves 53): the user widens the column or
// reads them elsewhere. Their titles fit all the same.
const std::set<QString> kLongTexts{QStringLiteral("DSREFEPROPOSFAS"), QStringLiteral("DSLOCALCONT")};

// The width a title has for its text: the header's label rectangle, as the
// style lays it out (QHeaderView elides to that width).
int titleRoom(const toolkit::DataGrid& grid, int column) {
  QStyleOptionHeader option;
  option.initFrom(grid.horizontalHeader());
  option.rect = QRect(0, 0, grid.columnWidth(column), grid.horizontalHeader()->height());
  option.section = column;
  return grid.style()->subElementRect(QStyle::SE_HeaderLabel, &option, grid.horizontalHeader()).width();
}

// The width a cell has for its text: the column less the grid line, less the
// text margin on both sides that the style keeps inside an item.
int cellRoom(const toolkit::DataGrid& grid, int column) {
  const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
  return grid.columnWidth(column) - (grid.showGrid() ? 1 : 0) - 2 * margin;
}

// What does not fit, with the figures.
QStringList clipped(const toolkit::DataGrid& grid) {
  QStringList found;
  const QFontMetrics titleMetrics(grid.horizontalHeader()->font());
  const QFontMetrics cellMetrics(grid.font());
  auto check = [&](const QFontMetrics& metrics, int c, const QString& what, const QString& text, int room) {
    if (metrics.elidedText(text, Qt::ElideRight, room) == text) return;
    found << QStringLiteral("%1.%2 %3 \"%4\": %5 px in %6 px")
                 .arg(grid.objectName(), grid.columnFieldName(c), what, text)
                 .arg(metrics.horizontalAdvance(text))
                 .arg(room);
  };
  const int rows = grid.model()->rowCount();
  for (int c = 0; c < grid.columnCountDeclared(); ++c) {
    check(titleMetrics, c, QStringLiteral("title"), grid.columnTitle(c), titleRoom(grid, c));
    if (kLongTexts.count(grid.columnFieldName(c))) continue;
    QString widest;
    for (int r = 0; r < rows; ++r) {
      const QString text = grid.cellText(r, c);
      if (cellMetrics.horizontalAdvance(text) > cellMetrics.horizontalAdvance(widest)) widest = text;
    }
    check(cellMetrics, c, QStringLiteral("text"), widest, cellRoom(grid, c));
  }
  return found;
}

}  // namespace

TEST_F(DemoFonts, TheLayoutFaceIsDrawnInAFaceOfItsMetrics) {
  for (const QFont& font : {screen->dbgPadrao->font(), screen->dbgPadrao->horizontalHeader()->font(),
                            screen->dbgServico->font(), screen->dbgServico->horizontalHeader()->font(),
                            screen->dbmMotResLinPro->font()}) {
    EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Tahoma"));
  }
  // Rows as high as the face's lines, on both grids.
  for (const toolkit::DataGrid* grid : {screen->dbgPadrao, screen->dbgServico})
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), QFontMetrics(grid->font()).height() + 4)
        << grid->objectName().toStdString();
}

TEST_F(DemoFonts, EveryDeclaredColumnShowsItsWholeTitleAndWidestDemoText) {
  loadBoth();
  ASSERT_GT(screen->cdsLinhaProduto->recordCount(), 1000);
  ASSERT_GT(screen->cdsServico->recordCount(), 1000);
  for (const toolkit::DataGrid* grid : {screen->dbgPadrao, screen->dbgServico}) {
    ASSERT_EQ(grid->model()->rowCount(), grid->dataSource()->dataSet()->recordCount());
    const QStringList found = clipped(*grid);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  }
}
