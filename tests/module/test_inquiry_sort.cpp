// The inquiry's grids sorted by a title over a real server: the cursor and its
// bookmark through a sort and a refresh, the search in the shown order, and
// the Resumo window over the shown tab with the screen's totals.
#include "test_inquiry_fixture.h"

#include "framework/grid/GridTotals.h"
#include "framework/lookup/Procura.h"
#include "framework/summary/TfrmResumo.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

using namespace inquirytest;

namespace {

void clickTitle(toolkit::DataGrid* grid, int column) {
  QHeaderView* header = grid->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The date a "Rescisão" text begins with, as yyyymmdd.
int dateOf(const QString& rescisao) {
  return rescisao.mid(6, 4).toInt() * 10000 + rescisao.mid(3, 2).toInt() * 100 + rescisao.left(2).toInt();
}

}  // namespace

using SortTest = InquiryTest;

TEST_F(SortTest, TheRowAndItsBookmarkSurviveASortAndARefresh) {
  filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  toolkit::RecordSet* set = screen->cdsServico;
  ASSERT_GT(set->recordCount(), 5);
  set->moveTo(3);
  auto keyNow = [&] {
    return screen->cdsServicoNRPROPOSFAS->asString() + "/" + screen->cdsServicoNRVERPROPFAS->asString() + "/" +
           screen->cdsServicoCDTIPOSERV->asString() + "/" + screen->cdsServicoNRSERVCONT->asString();
  };
  const QString key = keyNow();

  clickTitle(screen->dbgServico, 2);  // "Rescisão" up, by its date
  clickTitle(screen->dbgServico, 2);  // down
  EXPECT_EQ(set->recNo(), 3);
  EXPECT_EQ(screen->dbgServico->currentIndex().row(), set->positionOf(3));
  for (int at = 1; at < set->recordCount(); ++at)
    EXPECT_GE(dateOf(screen->dbgServico->cellText(at - 1, 2)), dateOf(screen->dbgServico->cellText(at, 2))) << at;

  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(keyNow(), key);  // back on the bookmarked row
  EXPECT_EQ(screen->dbgServico->currentIndex().row(), set->positionOf(set->recNo()));
  EXPECT_EQ(set->sortOrder().fieldName, "RESCISAO");  // the sort was kept
  EXPECT_TRUE(set->sortOrder().descending);
  EXPECT_EQ(screen->dbgServico->horizontalHeader()->sortIndicatorSection(), 2);
  for (int at = 1; at < set->recordCount(); ++at)
    EXPECT_GE(dateOf(screen->dbgServico->cellText(at - 1, 2)), dateOf(screen->dbgServico->cellText(at, 2))) << at;
}

TEST_F(SortTest, SearchGoesDownTheShownOrder) {
  filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  clickTitle(screen->dbgServico, 0);  // "Cliente" up
  clickTitle(screen->dbgServico, 0);  // down
  toolkit::RecordSet* set = screen->cdsServico;
  ASSERT_NE(set->rowAt(0), 0) << "the sort must show another row first for this test";
  ASSERT_NE(set->rowAt(1), 1);
  set->moveTo(set->rowAt(5));
  // Every rescission holds a "/": the first and the next found are the first
  // two rows shown.
  std::vector<int> found;
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmProcura")) != nullptr; }, [&] {
    auto* dlg = static_cast<framework::TfrmProcura*>(testsupport::visibleWindow(QStringLiteral("frmProcura")));
    dlg->cbxCampo->setCurrentIndex(dlg->cbxCampo->findData(screen->cdsServicoRESCISAO->index()));
    dlg->edtValor->setText(QStringLiteral("/"));
    dlg->btnPrimeiro->click();
    found.push_back(set->recNo());
    dlg->btnProximo->click();
    found.push_back(set->recNo());
    dlg->Close();
  });
  screen->sbtProcurar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(found, (std::vector<int>{set->rowAt(0), set->rowAt(1)}));
  EXPECT_EQ(screen->dbgServico->currentIndex().row(), 1);
}

TEST_F(SortTest, ResumoSumsTheTabsTotalFieldsAndItsTotalsAreTheScreens) {
  filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  bool shown = false;
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmResumo")) != nullptr; }, [&] {
    shown = true;
    auto* window = static_cast<framework::TfrmResumo*>(testsupport::visibleWindow(QStringLiteral("frmResumo")));
    EXPECT_EQ(window->caption(), QStringLiteral("Resumo - Serviço"));
    // The service tab's totals sum the hourly value to bill and the excess,
    // not the factor nor the contractual rate.
    EXPECT_EQ(window->summary().sumFields, (std::vector<QString>{"VRDEHORACONT", "VREXCEDCONT"}));
    EXPECT_GE(window->cbxAgrupar->findText(QStringLiteral("Rescisão (mês)")), 0);
    EXPECT_GE(window->cbxAgrupar->findText(QStringLiteral("Modalidade")), 0);
    // Its totals row reads as the screen's totals.
    const QString totals = screen->lblTotais->text();
    EXPECT_EQ(totals, QStringLiteral("Registros: %1    Vr.Hora Faturar: %2    Vr.Excedente: %3")
                          .arg(window->dbgTotal->cellText(0, 1), window->dbgTotal->cellText(0, 2),
                               window->dbgTotal->cellText(0, 3)));
    int counted = 0;
    for (const auto& g : window->summary().groups) counted += g.count;
    EXPECT_EQ(counted, screen->cdsServico->recordCount());
    // By the words of the billing mode, never its codes.
    window->cbxAgrupar->setCurrentIndex(window->cbxAgrupar->findText(QStringLiteral("Modalidade")));
    for (const auto& g : window->summary().groups)
      EXPECT_TRUE(g.null || g.text.startsWith(QStringLiteral("Vr. "))) << g.text.toStdString();
    window->btnFechar->click();
  });
  QTest::keyClick(screen, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The filter's days reach the summary: by month, its chart runs from the
// filter's first month to its last, wider than the rows, the empty months at
// zero.
TEST_F(SortTest, ResumoByMonthRunsOverTheFiltersPeriod) {
  TfrmFiltroContResc* f = filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  int first = 99999999, last = 0;
  for (int at = 0; at < screen->cdsServico->recordCount(); ++at) {
    const int d = dateOf(screen->dbgServico->cellText(at, 2));
    if (d == 0) continue;
    first = std::min(first, d);
    last = std::max(last, d);
  }
  ASSERT_LE(first, last);
  // Two months before the first row's and three after the last's.
  const QDate from = QDate(first / 10000, first / 100 % 100, 1).addMonths(-2);
  const QDate to = QDate(last / 10000, last / 100 % 100, 1).addMonths(3);
  const QDate origin(1899, 12, 30);
  f->dtRescIni = double(origin.daysTo(from));
  f->dtRescFin = double(origin.daysTo(to));
  bool shown = false;
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmResumo")) != nullptr; }, [&] {
    shown = true;
    auto* window = static_cast<framework::TfrmResumo*>(testsupport::visibleWindow(QStringLiteral("frmResumo")));
    window->cbxAgrupar->setCurrentIndex(window->cbxAgrupar->findText(QStringLiteral("Rescisão (mês)")));
    const auto& bars = window->chartBars();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front().label, from.toString(QStringLiteral("MM/yyyy")));
    EXPECT_EQ(bars.back().label, to.toString(QStringLiteral("MM/yyyy")));
    for (std::size_t i : {std::size_t(0), std::size_t(1), bars.size() - 3, bars.size() - 2, bars.size() - 1})
      EXPECT_EQ(bars[i].value, 0) << bars[i].label.toStdString();
    EXPECT_TRUE(window->chtResumo->chart()->title().contains(
        QStringLiteral("Rescisão de %1 a %2").arg(from.toString("dd/MM/yyyy"), to.toString("dd/MM/yyyy"))));
    window->btnFechar->click();
  });
  QTest::keyClick(screen, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(SortTest, ResumoOfATabWithNothingLoadedSaysSo) {
  screen->mnuResumo->trigger();
  EXPECT_EQ(errors, QStringList{QStringLiteral("Não há dados para resumir nesta aba.")});
}
