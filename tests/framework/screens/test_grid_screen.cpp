// What the base grid screen gives every grid screen: totals beside the
// navigator, Ctrl+C in the grid, the remembered layout, the export and layout
// commands among the base items, and the "Atalhos" page.
#include "fixtures/grid_screen.h"
#include "framework/grid/GridPreferences.h"
#include "framework/widgets/TfrmAtalhos.h"
#include "support/ModalHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

using gridtest::ConfigHome;
using gridtest::Screen;

namespace {

TEST(GridTotals, CountAndValueSumsFollowLoadsAndTheSetClosing) {
  Screen s;
  EXPECT_EQ(s.form->lblTotais->text(), QString()) << "nothing loaded yet";
  s.load();
  // Only the formatted number is a value column; the coded text and the bare
  // quantity are not summed. The null counts as zero.
  EXPECT_EQ(s.form->lblTotais->text(), QStringLiteral("Registros: 3    Vr.Hora: 1.234,00"));
  std::vector<std::vector<wire::Value>> rows;
  for (int i = 0; i < 1500; ++i) rows.push_back({std::to_string(i), std::string("x"), std::string("H"), 0.01, 1.0});
  s.load(gridtest::packet(rows));
  EXPECT_EQ(s.form->lblTotais->text(), QStringLiteral("Registros: 1.500    Vr.Hora: 15,00")) << "to the cent";
  s.form->setTotalFields(s.form->dbgPadrao, {QStringLiteral("QTHORAS")});
  EXPECT_EQ(s.form->lblTotais->text(), QStringLiteral("Registros: 1.500    Qt.Horas: 1500"));
  s.set->close();
  EXPECT_EQ(s.form->lblTotais->text(), QString());
}

TEST(GridCopy, CurrentRowOrSelectedCellsAsTabSeparatedDisplayTexts) {
  Screen s;
  s.load();
  s.form->show();
  toolkit::DataGrid* grid = s.form->dbgPadrao;
  grid->setFocus();
  s.set->moveTo(2);
  QApplication::processEvents();
  QApplication::clipboard()->clear();
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Consultoria\tVr. Hora\t-0,50\t"));

  // A block from the second column of the first row to the third of the
  // second, in the order the user sees the columns.
  grid->horizontalHeader()->moveSection(2, 1);  // value before the type
  grid->setCurrentIndex(grid->model()->index(0, 1));
  grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 1), grid->model()->index(1, 2)),
                                 QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1.234,50\tVr. Hora\n\tVr. Fixo"));

  // Texts that would break a spreadsheet cell are kept in one cell.
  using S = std::string;
  s.load(gridtest::packet({{S("1"), S("a\tb\nc"), S("H"), 1.0, 1.0}}));
  grid->clearSelection();
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a b c\t1,00\tVr. Hora\t1"));
}

TEST(GridPreferences, WidthsOrderAndTabSurviveANewScreenAndRestoreGoesBack) {
  ConfigHome home;
  {
    Screen s;
    s.load();
    QHeaderView* header = s.form->dbgPadrao->horizontalHeader();
    header->resizeSection(0, 222);
    header->moveSection(3, 0);
    // A reload resets Qt's header: what the user set stays.
    s.load();
    EXPECT_EQ(s.form->dbgPadrao->columnWidthPixels(0), 222);
    EXPECT_EQ(header->logicalIndex(0), 3);
    toolkit::CloseAction action = toolkit::CloseAction::None;
    s.form->FormClose(s.form.get(), action);
  }
  EXPECT_TRUE(QFileInfo::exists(framework::GridPreferences::layoutPath(QStringLiteral("TST001"))));
  {
    Screen other(QStringLiteral("TST002"));  // another screen code keeps its own
    EXPECT_EQ(other.form->dbgPadrao->columnWidthPixels(0), 120);
  }
  Screen again;
  QHeaderView* header = again.form->dbgPadrao->horizontalHeader();
  EXPECT_EQ(again.form->dbgPadrao->columnWidthPixels(0), 222);
  EXPECT_EQ(header->logicalIndex(0), 3);
  EXPECT_EQ(header->logicalIndex(1), 0);
  again.form->mnuRestaurarColunas->trigger();
  EXPECT_EQ(again.form->dbgPadrao->columnWidthPixels(0), 120);
  EXPECT_EQ(header->logicalIndex(0), 0);
  EXPECT_TRUE(again.form->dbgPadrao->layoutIsDeclared());
  Screen afterRestore;
  EXPECT_EQ(afterRestore.form->dbgPadrao->columnWidthPixels(0), 120) << "the restore was kept";
}

TEST(GridCommands, ExportSummaryAndRestoreAmongTheBaseItemsWithoutToolbarButtons) {
  Screen s;
  const QList<QAction*> man = s.form->mnuManutencao->actions();
  const int cancel = man.indexOf(s.form->mnuCancelar);
  ASSERT_GE(cancel, 0);
  EXPECT_TRUE(man.value(cancel + 1)->isSeparator());
  EXPECT_EQ(man.value(cancel + 2), s.form->mnuExportar);
  EXPECT_EQ(man.value(cancel + 3), s.form->mnuResumo);
  EXPECT_EQ(man.value(cancel + 4), s.form->mnuTabelaDinamica);
  EXPECT_EQ(man.value(cancel + 5), s.form->mnuRestaurarColunas);
  EXPECT_EQ(man.value(cancel + 6), s.form->mnuLinhaBase);
  EXPECT_EQ(s.form->mnuExportar->text(), QStringLiteral("E&xportar..."));
  EXPECT_EQ(s.form->mnuExportar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(s.form->mnuResumo->text(), QStringLiteral("Re&sumo..."));
  EXPECT_EQ(s.form->mnuResumo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(s.form->mnuTabelaDinamica->text(), QStringLiteral("&Tabela dinâmica..."));
  EXPECT_EQ(s.form->mnuTabelaDinamica->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(s.form->mnuRestaurarColunas->text(), QStringLiteral("&Restaurar colunas"));
  EXPECT_EQ(s.form->panTool->findChildren<TButtonFlat*>().size(), 10) << "the toolbar keeps its buttons";
}

TEST(Atalhos, ListsTheScreensShortcutsFromItsCommands) {
  Screen s;
  const auto list = framework::TfrmAtalhos::shortcutsOf(s.form.get());
  auto keyOf = [&](const QString& command) {
    for (const auto& [c, k] : list)
      if (c == command) return k;
    return QString();
  };
  EXPECT_EQ(keyOf(QStringLiteral("Exportar")), QStringLiteral("Ctrl+E"));
  EXPECT_EQ(keyOf(QStringLiteral("Resumo")), QStringLiteral("Ctrl+R"));
  EXPECT_EQ(keyOf(QStringLiteral("Verificar")), QStringLiteral("F5"));
  EXPECT_EQ(keyOf(QStringLiteral("Atalhos")), QStringLiteral("F1"));
  EXPECT_EQ(keyOf(QStringLiteral("Menu Manutenção")), QStringLiteral("Alt+M"));
  EXPECT_EQ(keyOf(QStringLiteral("Copiar a linha ou as células selecionadas da grade")), QStringLiteral("Ctrl+C"));
  // A shortcut changed on the screen shows as it is now.
  s.form->mnuVerificar->setShortcut(QKeySequence(Qt::Key_F6));
  EXPECT_EQ(framework::TfrmAtalhos::shortcutsOf(s.form.get()).size(), list.size());
  bool f6 = false;
  for (const auto& [c, k] : framework::TfrmAtalhos::shortcutsOf(s.form.get())) f6 = f6 || (c == "Verificar" && k == "F6");
  EXPECT_TRUE(f6);

  // F1 opens the page modally; Esc leaves it.
  s.form->show();
  toolkit::activateNow(s.form.get());
  s.form->dbgPadrao->setFocus();
  int rows = -1;
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmAtalhos")) != nullptr; }, [&] {
    QWidget* page = testsupport::visibleWindow(QStringLiteral("frmAtalhos"));
    rows = page->findChild<QTableWidget*>(QStringLiteral("grdAtalhos"))->rowCount();
    QTest::keyClick(page->focusWidget() ? page->focusWidget() : page, Qt::Key_Escape);
  });
  QTest::keyClick(s.form->dbgPadrao, Qt::Key_F1);
  // The page adds the keys of the cells and the tabs (PageKeys): cells, tabs
  // by Ctrl+PgDn and by Ctrl+Tab on this screen, whose tab has no memo.
  EXPECT_EQ(rows, int(list.size()) + 3);
  EXPECT_EQ(testsupport::visibleWindow(QStringLiteral("frmAtalhos")), nullptr);
}

}  // namespace
