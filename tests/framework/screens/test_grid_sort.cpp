// A base grid screen sorted by a title: search and export follow the shown
// order, the totals do not change.
#include "fixtures/grid_screen.h"

#include "framework/export/GridExport.h"
#include "framework/lookup/Procura.h"
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using gridtest::Screen;

namespace {

using S = std::string;

// Rows of code, name, kind, value and quantity. The null value shows where blanks sort, "Análise"
// and "auditoria" test accents and case, and the quantities 1 to 4 identify each row in the
// export.
std::string fourRows() {
  return gridtest::packet({{S("001"), S("Suporte"), S("H"), 30.0, 1.0},
                           {S("002"), S("Análise"), S("F"), 10.0, 2.0},
                           {S("003"), S("Treino"), S("H"), std::monostate{}, 3.0},
                           {S("004"), S("auditoria"), S("F"), 20.0, 4.0}});
}

// Takes the column's logical index and clicks the middle of its title, away from the edges where a
// drag would resize it. The header's viewport is what receives the mouse.
void clickTitle(toolkit::DataGrid* grid, int column) {
  QHeaderView* header = grid->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

class GridSortScreenTest : public ::testing::Test {
 protected:
  // The wait gives the header its real geometry, which clickTitle() measures. If it fails, the
  // ASSERT ends the set-up and the test body does not run.
  void SetUp() override {
    screen.load(fourRows());
    screen.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.form.get()));
  }
  // Reads the set's current row, so it tells where a search left the cursor.
  QString name() const { return screen.set->fieldByName("NMSERV").asString(); }

  gridtest::ConfigHome home;
  Screen screen;
};

}  // namespace

// The shown order is Análise, auditoria, Suporte, Treino. In load order the first match would be
// Suporte, so starting at auditoria proves that the search follows the sort. Treino matches by its
// capital T: case is ignored.
TEST_F(GridSortScreenTest, SearchFindsFirstAndNextInTheShownOrder) {
  clickTitle(screen.form->dbgPadrao, 2);  // Vr.Hora up: 10, 20, 30, then the empty one
  framework::TfrmProcura dialog(screen.set);
  dialog.cbxCampo->setCurrentIndex(dialog.cbxCampo->findText("Serviço"));
  dialog.edtValor->setText("t");  // in every name but "Análise"
  ASSERT_TRUE(dialog.findFirst());
  EXPECT_EQ(name(), "auditoria");
  ASSERT_TRUE(dialog.findNext());
  EXPECT_EQ(name(), "Suporte");
  ASSERT_TRUE(dialog.findNext());
  EXPECT_EQ(name(), "Treino");
  // A search past the last match tells the user and fails. It does not wrap around, and the cursor
  // stays on Treino.
  QString told;
  testsupport::answerMessageBox(QStringLiteral("OK"), &told);
  EXPECT_FALSE(dialog.findNext());
  EXPECT_EQ(told, QStringLiteral("Nenhum registro encontrado."));
  EXPECT_EQ(name(), "Treino");
}

TEST_F(GridSortScreenTest, ExportWritesTheRowsInTheShownOrderAndTheTotalsStay) {
  QTemporaryDir dir;
  const QString totals = screen.form->lblTotais->text();
  ASSERT_FALSE(totals.isEmpty());
  clickTitle(screen.form->dbgPadrao, 0);  // Serviço up, as a Brazilian reads it
  EXPECT_EQ(screen.form->lblTotais->text(), totals);
  const QString path = dir.filePath("grade.csv");
  screen.form->exportActiveGrid(path, framework::ExportFormat::Csv);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The first three bytes are dropped before the text is split. Each line ends in "\r\n", so the
  // split leaves an empty last entry, the "" expected below.
  const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
  EXPECT_EQ(lines, (QStringList{"Serviço;Modalidade;Vr.Hora;Qt.Horas", "Análise;Vr. Fixo;10,00;2",
                                "auditoria;Vr. Fixo;20,00;4", "Suporte;Vr. Hora;30,00;1", "Treino;Vr. Hora;;3", ""}));

  clickTitle(screen.form->dbgPadrao, 1);  // Modalidade, by its words: Vr. Fixo before Vr. Hora
  clickTitle(screen.form->dbgPadrao, 1);  // down
  screen.form->exportActiveGrid(path, framework::ExportFormat::Csv);
  // The file is still open from the first read, and QFile refuses to open twice, so it is closed
  // before the new export is read.
  file.close();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList down = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
  // The title line, four rows and the empty last entry.
  ASSERT_EQ(down.size(), 6);
  // Down is not the upward order reversed: the kinds swap places, but rows of the same kind keep
  // their order, Suporte still before Treino.
  EXPECT_EQ(down.mid(1, 4), (QStringList{"Suporte;Vr. Hora;30,00;1", "Treino;Vr. Hora;;3", "Análise;Vr. Fixo;10,00;2",
                                         "auditoria;Vr. Fixo;20,00;4"}));
}

namespace {

// Sorted by several columns: Shift+click adds a title to the sort (up, then
// down, then out), its rank in the title; a plain click sorts by one again.
TEST(GridMultiSort, ShiftClickAddsColumnsToTheSortWithTheirRanks) {
  // Values repeat on purpose: two rows have 10 and two have 30, so a further sort column or the
  // load order has to decide between them.
  Screen screen;
  screen.load(gridtest::packet({{S("001"), S("Suporte"), S("H"), 30.0, 1.0},
                                {S("002"), S("Análise"), S("F"), 10.0, 2.0},
                                {S("003"), S("Treino"), S("H"), 10.0, 3.0},
                                {S("004"), S("auditoria"), S("F"), 20.0, 4.0},
                                {S("005"), S("Banco"), S("H"), 30.0, 5.0}}));
  toolkit::DataGrid* grid = screen.form->dbgPadrao;
  screen.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.form.get()));
  QHeaderView* header = grid->horizontalHeader();
  auto click = [&](int column, Qt::KeyboardModifiers modifiers) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
  };
  // Reads the names through the grid, row by row as shown, not in the order the set was loaded.
  auto names = [&] {
    QStringList out;
    for (int at = 0; at < screen.set->shownCount(); ++at) out << grid->cellText(at, 0);
    return out;
  };
  auto title = [&](int column) { return grid->model()->headerData(column, Qt::Horizontal).toString(); };
  // The steps are one session: each click acts on the sort the previous one left, so they can't be
  // reordered or run alone.
  struct Step {
    int column;
    bool shift;
    QStringList names;
    const char* modalidadeTitle;  // column 1
    const char* valueTitle;       // column 2
  } steps[] = {
      {1, false, {"Análise", "auditoria", "Suporte", "Treino", "Banco"}, "Modalidade", "Vr.Hora"},  // by words: Vr. Fixo first
      {2, true, {"Análise", "auditoria", "Treino", "Suporte", "Banco"}, "Modalidade (1 ↑)", "Vr.Hora (2 ↑)"},
      {2, true, {"auditoria", "Análise", "Suporte", "Banco", "Treino"}, "Modalidade (1 ↑)", "Vr.Hora (2 ↓)"},
      {0, true, {"auditoria", "Análise", "Banco", "Suporte", "Treino"}, "Modalidade (1 ↑)", "Vr.Hora (2 ↓)"},
      {2, true, {"Análise", "auditoria", "Banco", "Suporte", "Treino"}, "Modalidade (1 ↑)", "Vr.Hora"},  // out
      {2, false, {"Análise", "Treino", "auditoria", "Suporte", "Banco"}, "Modalidade", "Vr.Hora"},  // one column again
  };
  // In the second step, value up within kind, Treino (10) comes before Suporte and Banco (both
  // 30), which keep their load order. The fourth step adds the name as third column and puts Banco
  // before Suporte. Ranks appear only while several columns sort.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.names.join(",").toStdString());
    click(step.column, step.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(names(), step.names);
    EXPECT_EQ(title(1), QString::fromUtf8(step.modalidadeTitle));
    EXPECT_EQ(title(2), QString::fromUtf8(step.valueTitle));
    EXPECT_EQ(grid->columnTitle(1), "Modalidade") << "the title itself, for export and search";
  }
  // The plain click also took the name column out of the sort, so its title carries no rank.
  EXPECT_EQ(title(0), "Serviço");
}

}  // namespace
