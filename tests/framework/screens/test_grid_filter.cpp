// Filters by value on a base grid screen: from the column menu (the keyboard's
// and the mouse's), shown on the line above the pages, followed by the totals,
// the summary, the search and the export, kept through a reload, and hiding
// rows without dropping them (a pending change stays).
#include "fixtures/grid_screen.h"
#include "fixtures/written_file.h"
#include "framework/grid/GridFilterBar.h"
#include "framework/grid/RowFilter.h"
#include "framework/grid/TfrmFiltroColuna.h"
#include "framework/summary/GridSummary.h"
#include "support/ModalHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using gridtest::Screen;

namespace {

using S = std::string;
using Op = framework::FilterCondition::Op;

std::string fiveRows() {
  return gridtest::packet({{S("001"), S("Suporte remoto"), S("H"), 30.0, 1.0},
                           {S("002"), S("Análise"), S("F"), 10.0, 2.0},
                           {S("003"), S("Treino"), S("H"), std::monostate{}, 3.0},
                           {S("004"), S("auditoria"), S("F"), 20.0, 4.0},
                           {S("005"), S("Suporte local"), S("H"), 1000.0, 5.0}});
}

// The names the grid shows, top to bottom.
QStringList shownNames(const Screen& s) {
  QStringList names;
  for (int at = 0; at < s.set->shownCount(); ++at) {
    toolkit::RecordSet::RowScope scope(*s.set, s.set->rowAt(at));
    names << s.set->fieldByName("NMSERV").displayText();
  }
  return names;
}

class GridFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.load(fiveRows());
    screen.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.form.get()));
    grid()->setFocus();
  }
  toolkit::DataGrid* grid() { return screen.form->dbgPadrao; }
  // The current cell on (row, column), the column menu by the keyboard, its
  // item `name` picked.
  void pick(int row, int column, const char* name) {
    grid()->setCurrentIndex(grid()->model()->index(row, column));
    QTest::keyClick(grid(), Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_TRUE(item) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
  }
  QString totals() const { return screen.form->lblTotais->text(); }
  Screen screen;
};

TEST_F(GridFilterTest, ACellsValueFiltersAndExcludesAndTheLineTellsIt) {
  auto* bar = screen.form->findChild<framework::GridFilterBar*>("panFiltros");
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->isVisible()) << "no filter, no line";
  EXPECT_TRUE(totals().startsWith("Registros: 5"));

  pick(0, 1, "mnuFiltrarValor");  // Modalidade = Vr. Hora
  EXPECT_EQ(shownNames(screen), (QStringList{"Suporte remoto", "Treino", "Suporte local"}));
  EXPECT_TRUE(totals().startsWith("3 de 5 registros")) << totals().toStdString();
  EXPECT_TRUE(totals().contains("1.030,00")) << "the sums follow the rows shown: " << totals().toStdString();
  EXPECT_TRUE(bar->isVisible());

  pick(0, 0, "mnuExcluirValor");  // Serviço ≠ Suporte remoto
  EXPECT_EQ(shownNames(screen), (QStringList{"Treino", "Suporte local"}));
  EXPECT_TRUE(totals().startsWith("2 de 5 registros"));
  QApplication::processEvents();
  auto* first = bar->findChild<QToolButton*>("btnFiltro1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(), "Modalidade = Vr. Hora  ✕");
  ASSERT_TRUE(bar->findChild<QToolButton*>("btnFiltro2"));
  EXPECT_EQ(bar->findChild<QToolButton*>("btnFiltro2")->text(), "Serviço ≠ Suporte remoto  ✕");

  // Removed one by one: the first goes, the second stays.
  QTest::mouseClick(first, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(shownNames(screen), (QStringList{"Análise", "Treino", "auditoria", "Suporte local"}));
  // The sort works over the rows shown, and the filter over the sort.
  screen.set->setSortOrder({"NMSERV", false});
  EXPECT_EQ(shownNames(screen), (QStringList{"Análise", "auditoria", "Suporte local", "Treino"}));

  auto* clear = bar->findChild<QToolButton*>("btnLimparFiltros");
  ASSERT_TRUE(clear);
  QTest::mouseClick(clear, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(screen.set->shownCount(), 5);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(totals().startsWith("Registros: 5"));
}

// "Filtrar coluna...": contains for texts (accents and case aside), between
// for numbers.
TEST_F(GridFilterTest, TheColumnDialogFiltersByContainsAndBetween) {
  struct Case {
    int column;
    const char* op;
    const char* from;
    const char* to;
    QStringList shown;
  } cases[] = {
      {0, "contém", "SUPORTE", "", {"Suporte remoto", "Suporte local"}},
      {0, "contém", "analise", "", {"Análise"}},
      {0, "igual a", "Treino", "", {"Treino"}},
      {2, "entre", "10", "30", {"Suporte remoto", "Análise", "auditoria"}},
      {2, "entre", "1.000,00", "20", {"Suporte remoto", "auditoria", "Suporte local"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    screen.form->rowFilters().clear(screen.set);
    bool seen = false;
    testsupport::runWhen([] { return QApplication::activeModalWidget() != nullptr; }, [&] {
      auto* dialog = qobject_cast<framework::TfrmFiltroColuna*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      seen = true;
      dialog->cbxOperacao->setCurrentIndex(dialog->cbxOperacao->findText(QString::fromUtf8(c.op)));
      dialog->edtValor->setText(QString::fromUtf8(c.from));
      dialog->edtAte->setText(QString::fromUtf8(c.to));
      QTest::keyClick(dialog->edtValor, Qt::Key_Return);
    });
    pick(0, c.column, "mnuFiltrarColuna");
    EXPECT_TRUE(seen);
    EXPECT_EQ(shownNames(screen), c.shown);
  }
}

// A reload keeps the filter (and the sort); the summary, the search and the
// export see only the rows shown; a pending change on a row the filter hides
// stays, and comes back with the row.
TEST_F(GridFilterTest, TheFilterOutlivesAReloadAndEverythingFollowsIt) {
  screen.form->rowFilters().add(screen.set, {"IDTIPO", "Modalidade", Op::Equals, "Vr. Fixo"});
  EXPECT_EQ(shownNames(screen), (QStringList{"Análise", "auditoria"}));

  // A change on a shown row, then that row hidden: still pending, with its value.
  screen.set->moveTo(screen.set->rowAt(0));
  screen.set->edit();
  screen.set->fieldByName("NMSERV").setAsString("Análise nova");
  screen.form->rowFilters().add(screen.set, {"NMSERV", "Serviço", Op::Contains, "audit"});
  EXPECT_EQ(screen.set->state(), toolkit::DataSetState::Browse) << "the edit was posted before the filter applied";
  EXPECT_EQ(shownNames(screen), (QStringList{"auditoria"}));
  EXPECT_EQ(screen.set->changeCount(), 1);
  EXPECT_EQ(screen.set->positionOf(1), -1);
  {
    toolkit::RecordSet::RowScope scope(*screen.set, 1);
    EXPECT_EQ(screen.set->fieldByName("NMSERV").displayText(), "Análise nova");
  }
  EXPECT_EQ(screen.set->recNo(), 3) << "the cursor left the hidden row for the first shown";
  screen.form->rowFilters().remove(screen.set, 1);
  EXPECT_EQ(shownNames(screen), (QStringList{"Análise nova", "auditoria"}));

  // The summary and the export see the two rows.
  const framework::Summary summary = framework::summarize(*grid(), framework::groupingsOf(*grid())[0], {2});
  EXPECT_EQ(summary.totalCount, 2);
  ASSERT_EQ(summary.totalSums.size(), 1u);
  EXPECT_EQ(summary.totalSums[0], 30.0);
  QTemporaryDir dir;
  screen.form->exportActiveGrid(dir.filePath("f.csv"), framework::ExportFormat::Csv);
  const QStringList lines = QString::fromUtf8(gridtest::readFile(dir.filePath("f.csv")).mid(3)).split("\r\n");
  EXPECT_EQ(lines, (QStringList{"Serviço;Modalidade;Vr.Hora;Qt.Horas", "Análise nova;Vr. Fixo;10,00;2",
                                "auditoria;Vr. Fixo;20,00;4", ""}));

  // A PDF says which filter it shows.
  screen.form->exportActiveGrid(dir.filePath("f.pdf"), framework::ExportFormat::Pdf);
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {dir.filePath("f.pdf"), QStringLiteral("-")});
  text.waitForFinished(30000);
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(pdf.contains(QStringLiteral("Filtros: Modalidade = Vr. Fixo"))) << pdf.toStdString();
  EXPECT_TRUE(pdf.contains(QStringLiteral("2 de 5 registros"))) << "the totals of the rows written";

  // A reload (F5's) shows the new rows through the same filter.
  screen.load(fiveRows());
  EXPECT_EQ(shownNames(screen), (QStringList{"Análise", "auditoria"}));
  EXPECT_TRUE(totals().startsWith("2 de 5 registros")) << totals().toStdString();
  EXPECT_EQ(screen.set->recNo(), 1) << "on the first row shown";
  // The navigator's moves walk the rows shown.
  screen.set->last();
  EXPECT_EQ(screen.set->recNo(), 3);
  screen.set->prior();
  EXPECT_EQ(screen.set->recNo(), 1);
  EXPECT_EQ(grid()->model()->rowCount(), 2);
}

}  // namespace
