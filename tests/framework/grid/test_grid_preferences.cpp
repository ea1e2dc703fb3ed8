// The remembered layout part on its own, over two pages: restored from one
// entry point, a user's drag written once it has settled, the tab shown kept,
// "Restaurar colunas" on the page shown only.
#include "fixtures/two_pages.h"
#include "framework/grid/GridPreferences.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTest>

using gridtest::ConfigHome;
using gridtest::TwoPages;

namespace {

const QString kCode = QStringLiteral("TST010");

QString code() { return kCode; }

// An entry such as NMSERV:180 is a column's name and width; a grid with nothing stored gives an
// empty list.
QStringList keptColumns(const QString& grid) {
  QSettings settings(framework::GridPreferences::layoutPath(kCode), QSettings::IniFormat);
  return settings.value(grid + QStringLiteral("/colunas")).toStringList();
}

TEST(GridLayoutPart, RestoreIsTheOneEntryAndADragIsWrittenOnceItSettles) {
  // Made before any layout, so that the path is taken from an empty config folder of the test's
  // own.
  ConfigHome home;
  {
    TwoPages two;
    framework::GridPreferences layout(two.pages, code);
    // Before the screen's layout is whole, a change is none of the user's.
    two.first.grid->horizontalHeader()->resizeSection(0, 150);
    EXPECT_FALSE(layout.saveScheduled());
    layout.restore();
    // Three steps of one drag: the file must end with the last width alone, 180.
    for (int width : {160, 170, 180}) two.first.grid->horizontalHeader()->resizeSection(0, width);
    EXPECT_TRUE(layout.saveScheduled());
    EXPECT_FALSE(QFileInfo::exists(framework::GridPreferences::layoutPath(kCode))) << "not while the drag goes on";
    // Lets the event loop run until the write is no longer pending, for at most 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!layout.saveScheduled(), 10000);
    EXPECT_EQ(keptColumns(QStringLiteral("dbgPrimeira")).value(0), QStringLiteral("NMSERV:180"));
    EXPECT_TRUE(keptColumns(QStringLiteral("dbgSegunda")).isEmpty()) << "a grid as declared keeps nothing";
  }
  // New grids start at the declared 120, so the 180 seen after the restore can only have come from
  // what was stored.
  TwoPages again;
  framework::GridPreferences layout(again.pages, code);
  EXPECT_EQ(again.first.grid->columnWidthPixels(0), 120) << "nothing applied before the restore";
  layout.restore();
  EXPECT_EQ(again.first.grid->columnWidthPixels(0), 180);
  EXPECT_EQ(again.second.grid->columnWidthPixels(0), 120);
  EXPECT_FALSE(layout.saveScheduled()) << "the restore itself is no change to write";
}

TEST(GridLayoutPart, TheTabShownIsKeptAndRestaurarColunasActsOnThePageShown) {
  ConfigHome home;
  {
    TwoPages two;
    framework::GridPreferences layout(two.pages, code);
    layout.restore();
    // The first page gets a new order, its VRHORA column (logical 2) moved to the front; the
    // second gets a new width, IDTIPO from 70 to 99.
    two.first.grid->horizontalHeader()->moveSection(2, 0);
    two.second.grid->horizontalHeader()->resizeSection(1, 99);
    two.control->setCurrentWidget(two.second.sheet);
    layout.save();
    EXPECT_FALSE(layout.saveScheduled()) << "a save now takes the place of one to come";
  }
  {
    TwoPages two;
    framework::GridPreferences layout(two.pages, code);
    layout.restore();
    EXPECT_EQ(two.control->currentWidget(), two.second.sheet);
    EXPECT_EQ(two.first.grid->horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(two.second.grid->columnWidthPixels(1), 99);
    // The restore has left the second tab shown, so that page alone goes back to its declared
    // columns.
    layout.restoreDeclared();
    EXPECT_TRUE(two.second.grid->layoutIsDeclared());
    EXPECT_FALSE(two.first.grid->layoutIsDeclared()) << "the page not shown keeps its columns";
  }
  TwoPages last;
  framework::GridPreferences layout(last.pages, code);
  layout.restore();
  // No save is called after restoreDeclared, so 70 instead of 99 shows that its result was stored,
  // while the first page's order stayed there.
  EXPECT_EQ(last.second.grid->columnWidthPixels(1), 70) << "the declared widths were kept";
  EXPECT_EQ(last.first.grid->horizontalHeader()->logicalIndex(0), 2);
}

}  // namespace
