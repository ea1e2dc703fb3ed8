// The menu of a grid's column on a base grid screen, opened by the mouse and
// by the keyboard, and the sort it gives.
#include "fixtures/grid_screen.h"
#include "framework/widgets/TfrmAtalhos.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

using gridtest::Screen;

namespace {

using S = std::string;
using SortOrder = toolkit::RecordSet::SortOrder;

// Opens the menu of the grid's current column (or of `column`) the way
// given; returns the menu that popped up.
enum class Opener { MenuKey, ShiftF10, KeyboardEvent, RightClickCell, RightClickTitle };
QMenu* openMenu(toolkit::DataGrid* grid, Opener how, int column) {
  const QModelIndex cell = grid->model()->index(1, column);
  switch (how) {
    case Opener::MenuKey: QTest::keyClick(grid, Qt::Key_Menu); break;
    case Opener::ShiftF10: QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier); break;
    case Opener::KeyboardEvent: {
      // What the platform sends for the Menu key that no widget took.
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), grid->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(grid, &event);
      break;
    }
    case Opener::RightClickCell: {
      const QPoint at = grid->visualRect(cell).center();
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
      QApplication::sendEvent(grid->viewport(), &event);
      break;
    }
    case Opener::RightClickTitle: {
      QHeaderView* header = grid->horizontalHeader();
      const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
      emit header->customContextMenuRequested(at);
      break;
    }
  }
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST(GridColumnMenu, EveryWayToOpenItSortsTheColumnItIsFor) {
  Screen screen;
  screen.load(gridtest::packet({{S("001"), S("Suporte"), S("H"), 30.0, 1.0},
                                {S("002"), S("Análise"), S("F"), 10.0, 2.0},
                                {S("003"), S("Treino"), S("H"), 20.0, 3.0}}));
  toolkit::DataGrid* grid = screen.form->dbgPadrao;
  screen.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.form.get()));
  grid->setFocus();
  struct Case {
    Opener how;
    Qt::Key pick;  // the item's access key
    SortOrder expected;
  } cases[] = {
      {Opener::MenuKey, Qt::Key_C, {"VRHORA", false}},
      {Opener::ShiftF10, Qt::Key_D, {"VRHORA", true}},
      {Opener::KeyboardEvent, Qt::Key_C, {"VRHORA", false}},
      {Opener::MenuKey, Qt::Key_S, {}},
      {Opener::RightClickCell, Qt::Key_D, {"VRHORA", true}},
      {Opener::RightClickTitle, Qt::Key_C, {"VRHORA", false}},
      {Opener::RightClickTitle, Qt::Key_S, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.how));
    // The current cell is on "Vr.Hora" (column 2).
    grid->setCurrentIndex(grid->model()->index(1, 2));
    QMenu* menu = openMenu(grid, c.how, 2);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("mnuColunaGrade"));
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"Ordenar &crescente", "Ordenar &decrescente", "Ordem do &servidor"}));
    QTest::keyClick(menu, c.pick);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(screen.set->sortOrder(), c.expected);
    EXPECT_EQ(grid->sortColumn(), c.expected.sorted() ? 2 : -1);
  }

  // The order in force is checked; Esc leaves it.
  screen.set->setSortOrder({"NMSERV", true});
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QMenu* menu = openMenu(grid, Opener::ShiftF10, 0);
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->actions()[0]->isChecked());
  EXPECT_TRUE(menu->actions()[1]->isChecked());
  EXPECT_FALSE(menu->actions()[2]->isChecked());
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_EQ(screen.set->sortOrder(), (SortOrder{"NMSERV", true}));
}

TEST(GridColumnMenu, ItsKeysAreOnTheAtalhosPage) {
  Screen screen;
  const auto keys = framework::TfrmAtalhos::shortcutsOf(screen.form.get());
  EXPECT_TRUE(keys.contains(qMakePair(QStringLiteral("Menu da coluna da grade (ordenar)"), QStringLiteral("Menu / Shift+F10"))));
}

}  // namespace

namespace {

// The titles the grid shows, left to right.
QStringList shownTitles(toolkit::DataGrid* grid) {
  QStringList titles;
  for (int c : grid->visibleColumns()) titles << grid->columnTitle(c);
  return titles;
}

// Toggles the chooser's item of `field` in the title menu of column 0.
void toggleColumn(toolkit::DataGrid* grid, const char* field) {
  QMenu* menu = openMenu(grid, Opener::RightClickTitle, 0);
  ASSERT_TRUE(menu);
  auto* columns = menu->findChild<QMenu*>(QStringLiteral("mnuColunas"));
  ASSERT_TRUE(columns);
  QAction* item = columns->findChild<QAction*>(QStringLiteral("mnuColuna_%1").arg(QString::fromLatin1(field)));
  ASSERT_TRUE(item) << field;
  item->trigger();
  menu->close();
  QApplication::processEvents();
}

}  // namespace

// "Colunas" lists every field of the set, those the screen keeps out of the
// grid too; what the user shows or hides survives a reload and a new screen;
// "Restaurar colunas" gives back the screen's own columns exactly.
TEST(GridColumnChooser, ShowsAndHidesAnyFieldKeptPerUserUntilRestored) {
  gridtest::ConfigHome home;
  const QStringList declared{"Serviço", "Modalidade", "Vr.Hora", "Qt.Horas"};
  {
    Screen s;
    s.load();
    toolkit::DataGrid* grid = s.form->dbgPadrao;
    s.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.form.get()));
    QMenu* menu = openMenu(grid, Opener::RightClickTitle, 0);
    ASSERT_TRUE(menu);
    auto* columns = menu->findChild<QMenu*>(QStringLiteral("mnuColunas"));
    ASSERT_TRUE(columns);
    QStringList items, checked;
    for (QAction* a : columns->actions()) {
      items << a->text();
      if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(items, (QStringList{"NRSERV", "Serviço", "Modalidade", "Vr.Hora", "Qt.Horas"}));
    EXPECT_EQ(checked, declared);
    menu->close();

    toggleColumn(grid, "NRSERV");  // a field no column showed
    toggleColumn(grid, "IDTIPO");  // a column hidden
    const QStringList chosen{"Serviço", "Vr.Hora", "Qt.Horas", "NRSERV"};
    EXPECT_EQ(shownTitles(grid), chosen);
    s.load();
    EXPECT_EQ(shownTitles(grid), chosen) << "a reload keeps them";
    toolkit::CloseAction action = toolkit::CloseAction::None;
    s.form->FormClose(s.form.get(), action);
  }
  Screen again;
  again.load();
  EXPECT_EQ(shownTitles(again.form->dbgPadrao), (QStringList{"Serviço", "Vr.Hora", "Qt.Horas", "NRSERV"}))
      << "kept for the next screen";
  again.form->mnuRestaurarColunas->trigger();
  EXPECT_EQ(shownTitles(again.form->dbgPadrao), declared);
  EXPECT_EQ(again.form->dbgPadrao->columnCountDeclared(), 4);
  EXPECT_TRUE(again.form->dbgPadrao->layoutIsDeclared());
  Screen afterRestore;
  EXPECT_EQ(shownTitles(afterRestore.form->dbgPadrao), declared) << "the restore was kept";
}
