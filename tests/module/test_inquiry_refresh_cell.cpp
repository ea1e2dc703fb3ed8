// F5 on either tab, as the user presses it with a cell of the grid current:
// the same row and the same column are current after the reload.
#include "test_inquiry_fixture.h"

#include "toolkit/DataGrid.h"

using namespace inquirytest;

using RefreshCellTest = InquiryTest;

TEST_F(RefreshCellTest, F5KeepsTheCurrentCellsRowAndColumnOnBothTabs) {
  filterDialog();
  loadBoth();
  struct Tab {
    TMenuItem* menu;
    toolkit::DataGrid* grid;
    toolkit::RecordSet* set;
  };
  for (const Tab& tab : {Tab{screen->mnuLinhaProduto, screen->dbgPadrao, screen->cdsLinhaProduto},
                         Tab{screen->mnuServico, screen->dbgServico, screen->cdsServico}}) {
    SCOPED_TRACE(tab.grid->objectName().toStdString());
    tab.menu->trigger();
    focus(tab.grid);
    const QModelIndex cell = tab.grid->model()->index(3, 4);
    tab.grid->scrollTo(cell);
    QTest::mouseClick(tab.grid->viewport(), Qt::LeftButton, {}, tab.grid->visualRect(cell).center());
    ASSERT_EQ(tab.grid->currentIndex(), cell);
    ASSERT_EQ(tab.set->recNo(), 3);
    ASSERT_TRUE(screen->mnuVerificar->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(tab.set->recNo(), 3);
    EXPECT_EQ(tab.grid->currentIndex().row(), 3);
    EXPECT_EQ(tab.grid->currentIndex().column(), 4);
    EXPECT_EQ(QApplication::focusWidget(), tab.grid);
  }
}
