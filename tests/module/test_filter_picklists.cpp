// The filter dialog's pick lists as a person meets them over the demo data:
// the focus on the current row, Space marking that row only, typing finding a
// name in any column, and columns wide enough for their titles and values.
#include "test_filter_support.h"

#include "framework/lookup/Procura.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

using filtertest::FilterTest;

namespace {

class FilterPickLists : public FilterTest {
 protected:
  // Opens the lookup of `button` (after selecting its "Lista" radio) with the
  // keyboard, as a person does: F9 on the radio.
  void openByKeyboard(toolkit::RadioButton* lista, const std::function<void(framework::TfrmPesquisaLista*)>& inside) {
    QTest::mouseClick(lista, Qt::LeftButton);
    // Once the list is the active window, as the user finds it.
    testsupport::runWhen([] { return pickList() && QApplication::activeWindow() == pickList(); },
                         [inside] {
                           framework::TfrmPesquisaLista* pick = pickList();
                           inside(pick);
                           if (pick->isVisible()) pick->cancel();
                         },
                         10000, [] {
                           ADD_FAILURE() << "the pick list did not become active";
                           if (pickList()) pickList()->cancel();
                         });
    QTest::keyClick(lista, Qt::Key_F9);
  }

  // Keys go to the widget with the focus, as the user's do.
  static void type(const QString& text) {
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }

  // The shown texts of a pick-list row.
  static QStringList rowTexts(framework::TfrmPesquisaLista* pick, int row) {
    QStringList texts;
    for (int c = 1; c < pick->grdPesquisa->model()->columnCount(); ++c)
      texts << pick->grdPesquisa->model()->index(row, c).data().toString();
    return texts;
  }
  static bool holds(const QStringList& texts, const QString& typed) {
    for (const QString& t : texts)
      if (framework::TfrmProcura::folded(t).contains(framework::TfrmProcura::folded(typed))) return true;
    return false;
  }
};

TEST_F(FilterPickLists, AFreshClientListMarksTheCurrentRowWithSpaceAndFindsANameByTyping) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    openByKeyboard(d->rbtLCliente, [&](framework::TfrmPesquisaLista* pick) {
      ASSERT_GT(pick->rowCount(), 10);
      EXPECT_EQ(QApplication::focusWidget(), pick->grdPesquisa);
      EXPECT_EQ(pick->currentRow(), 0);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      EXPECT_EQ(pick->markedCount(), 1);
      EXPECT_TRUE(pick->isMarked(0));

      // A trade name's first word, typed without its accents and in lower
      // case (as a person types in a hurry): the first row that shows it in
      // any column.
      auto firstRowHolding = [&](const QString& typed) {
        for (int r = 0; r < pick->rowCount(); ++r)
          if (holds(rowTexts(pick, r), typed)) return r;
        return -1;
      };
      const int middle = pick->rowCount() / 2;
      const QString word = framework::TfrmProcura::folded(rowTexts(pick, middle).value(1).section(QLatin1Char(' '), 0, 0));
      ASSERT_FALSE(word.isEmpty());
      type(word);
      EXPECT_EQ(pick->currentRow(), firstRowHolding(word)) << word.toStdString();
      EXPECT_LE(pick->currentRow(), middle);
      EXPECT_TRUE(pick->lblProcura->text().isEmpty());
      // A word of a corporate name, the third column, in capitals.
      for (qsizetype i = 0; i < word.size(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
      const QString corporate =
          rowTexts(pick, pick->rowCount() - 1).value(2).section(QLatin1Char(' '), -1, -1).toUpper();
      type(corporate);
      const int corporateRow = firstRowHolding(corporate);
      ASSERT_GE(corporateRow, 0);
      EXPECT_EQ(pick->currentRow(), corporateRow) << corporate.toStdString();

      type(QStringLiteral("zzz"));
      EXPECT_EQ(pick->currentRow(), corporateRow);
      EXPECT_EQ(pick->lblProcura->text(), QStringLiteral("Nenhuma linha contém \u201c%1zzz\u201d.").arg(corporate));
      EXPECT_EQ(pick->markedCount(), 1);
    });
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterPickLists, TheServiceListShowsItsWholeCodeTitleAndCodes) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    openByKeyboard(d->rbtLServico, [&](framework::TfrmPesquisaLista* pick) {
      QTableView* g = pick->grdPesquisa;
      ASSERT_EQ(g->model()->columnCount(), 3);  // marks, code, name
      ASSERT_GT(pick->rowCount(), 5);
      QHeaderView* header = g->horizontalHeader();
      for (int c = 1; c < 3; ++c) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.rect = QRect(0, 0, g->columnWidth(c), header->height());
        const int titleRoom = g->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
        const QString title = g->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(QFontMetrics(header->font()).elidedText(title, Qt::ElideRight, titleRoom), title);
        const int cellRoom = g->columnWidth(c) - 1 - 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
        for (int r = 0; r < pick->rowCount(); ++r) {
          const QString text = g->model()->index(r, c).data().toString();
          EXPECT_EQ(QFontMetrics(g->font()).elidedText(text, Qt::ElideRight, cellRoom), text) << r << "," << c;
        }
      }
      EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Código"));
    });
  });
}

}  // namespace
