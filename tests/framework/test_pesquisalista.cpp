// The pick list: marks from the incoming list, marking by mouse, space and
// the two commands, the incremental search, accept and cancel, the store
// after the window has closed, an empty set and a large one.
#include "framework/PesquisaLista.h"

#include "support/ModalHelpers.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "wire/keylist.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;  // key, name

// Each test fills the record set once, then opens the window through pick. What the window shows
// is read inside the callback, while it is open; the list and the result are checked after pick
// has returned.
class PickList : public ::testing::Test {
 protected:
  // Declares four fields and loads one row for each pair. CHAVE is hidden, so the grid's columns
  // are the marker at 0, Nome at 1 and Cidade at 2, while the loader still counts all four.
  void fill(const Rows& rows) {
    set.addField(QStringLiteral("IDMARCADO"), wire::FieldKind::String, 41).setDisplayWidth(3);
    set.addField(QStringLiteral("CHAVE"), wire::FieldKind::String, 10).setVisible(false);
    toolkit::Field& nome = set.addField(QStringLiteral("NOME"), wire::FieldKind::String, 40);
    nome.setDisplayLabel(QStringLiteral("Nome"));
    nome.setDisplayWidth(30);
    set.addField(QStringLiteral("CIDADE"), wire::FieldKind::String, 20).setDisplayLabel(QStringLiteral("Cidade"));
    toolkit::RecordSet::Loader load(set);
    load.fields({{"IDMARCADO", wire::FieldKind::String}, {"CHAVE", wire::FieldKind::String},
                 {"NOME", wire::FieldKind::String}, {"CIDADE", wire::FieldKind::String}});
    load.reserveRows(rows.size());
    for (const auto& [key, name] : rows) {
      load.beginRow();
      // The numbers 0 to 3 follow the order given to load.fields. The marker is loaded empty, so
      // the marks a test sees at the start come from the incoming list and not from the data.
      load.string(0, "");
      load.string(1, key);
      load.string(2, name);
      load.string(3, "Belo Horizonte");
      load.endRow();
    }
    load.commit();
    source.setDataSet(&set);
  }

  // Runs the pick list with `list`; `inside` drives the window.
  bool pick(QString& list, const std::function<void(TfrmPesquisaLista*)>& inside,
            const QString& text = QStringLiteral("Clientes|Nenhum cliente.")) {
    // Set up before PesquisaLista is called, because that call comes back only when the window has
    // closed.
    testsupport::runWhen(
        [] { return testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")) != nullptr; },
        [inside] {
          // The cast is unchecked and rests on the object name alone, so no other window may carry
          // that name.
          auto* w = static_cast<TfrmPesquisaLista*>(testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")));
          inside(w);
          // A callback that leaves the window open would keep PesquisaLista from returning, so it
          // is cancelled here. After an accept the window is no longer visible and the accepted
          // result stands.
          if (w->isVisible()) w->cancel();
        });
    // The text holds two parts split at the bar: "Clientes|Nenhum cliente." gives the caption
    // "Clientes" and the words shown for an empty set.
    return PesquisaLista(&source, QStringLiteral("CHAVE"), text, false, list);
  }

  // The rectangle is in the viewport's coordinates, so clicks aimed with it must go to
  // grdPesquisa->viewport() and not to the grid.
  static QRect cell(TfrmPesquisaLista* w, int row, int column) {
    return w->grdPesquisa->visualRect(w->grdPesquisa->model()->index(row, column));
  }

  // Declared before the source that points to it, so it is destroyed after the source.
  toolkit::RecordSet set;
  toolkit::DataSource source;
  // The comma and the apostrophe in two keys test the quoting of the list. "Carla" and "carlos"
  // share four letters but not their case, which the search test relies on.
  const Rows rows{{"001", "Ana"}, {"a,b", "Bruno"}, {"it's", "Carla"}, {"004", "carlos"}, {"005", "Daniel"}};
};

TEST_F(PickList, StartsFromTheListAndAcceptsTheMarkedKeysInRowOrder) {
  fill(rows);
  // Has a doubled quote, blanks around a comma, keys out of row order and one key that no row has.
  // Rows 0 and 2 start marked, toggle(1) adds "a,b", and the result comes out in row order without
  // the unknown key.
  QString list = QStringLiteral("'it''s', '001' ,'not there'");
  std::vector<bool> marked;
  QStringList titles;
  const bool accepted = pick(list, [&](TfrmPesquisaLista* w) {
    for (int r = 0; r < w->rowCount(); ++r) marked.push_back(w->isMarked(r));
    for (int c = 0; c < w->grdPesquisa->model()->columnCount(); ++c)
      titles << w->grdPesquisa->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(w->caption(), QStringLiteral("Clientes"));
    EXPECT_FALSE(w->lblVazio->isVisible());
    const int avg = w->grdPesquisa->fontMetrics().averageCharWidth();
    // The width is the field's display width in average characters plus 6 pixels: NOME has 30 and
    // CIDADE has 20.
    EXPECT_EQ(w->grdPesquisa->columnWidth(1), 30 * avg + 6);
    EXPECT_EQ(w->grdPesquisa->columnWidth(2), 20 * avg + 6);
    w->toggle(1);
    QTest::keyClick(w->grdPesquisa, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(marked, std::vector<bool>({true, false, true, false, false}));
  // The marker field is the mark column; the key field is hidden.
  EXPECT_EQ(titles, QStringList({QString(), QStringLiteral("Nome"), QStringLiteral("Cidade")}));
  EXPECT_EQ(list, QStringLiteral("'001','a,b','it''s'"));
}

TEST_F(PickList, MouseSpaceAndTheTwoCommandsMark) {
  fill(rows);
  // An empty list and one holding just a blank must both open with nothing marked.
  for (const QString& start : {QString(), QStringLiteral(" ")}) {
    QString list = start;
    pick(list, [&](TfrmPesquisaLista* w) {
      EXPECT_EQ(w->markedCount(), 0);
      QTest::mouseClick(w->grdPesquisa->viewport(), Qt::LeftButton, {}, cell(w, 1, 0).center());
      EXPECT_TRUE(w->isMarked(1));
      // A double click in the mark column has to end with the row marked; counted as two toggles
      // it would leave the row as it was.
      QTest::mouseDClick(w->grdPesquisa->viewport(), Qt::LeftButton, {}, cell(w, 3, 0).center());
      EXPECT_TRUE(w->isMarked(3));
      // Outside the mark column a double click marks too, unlike the single click tried next.
      QTest::mouseDClick(w->grdPesquisa->viewport(), Qt::LeftButton, {}, cell(w, 4, 1).center());
      EXPECT_TRUE(w->isMarked(4));
      QTest::mouseClick(w->grdPesquisa->viewport(), Qt::LeftButton, {}, cell(w, 0, 1).center());
      EXPECT_FALSE(w->isMarked(0));  // a single click outside the mark column only moves
      EXPECT_EQ(w->currentRow(), 0);
      QTest::keyClick(w->grdPesquisa, Qt::Key_Space);
      EXPECT_TRUE(w->isMarked(0));
      QTest::keyClick(w->grdPesquisa, Qt::Key_Space);
      EXPECT_FALSE(w->isMarked(0));
      w->btnMarcarTodos->click();
      EXPECT_EQ(w->markedCount(), 5);
      w->btnDesmarcarTodos->click();
      EXPECT_EQ(w->markedCount(), 0);
      // The two commands left nothing marked, so row 3 alone is stored, by its key "004" and not
      // by its name.
      w->toggle(3);
      w->btnOK->click();
    });
    EXPECT_EQ(list, QStringLiteral("'004'"));
  }
}

TEST_F(PickList, CancelLeavesTheListAsItWas) {
  fill(rows);
  for (int how = 0; how < 2; ++how) {
    QString list = QStringLiteral("'005'");
    const bool accepted = pick(list, [&](TfrmPesquisaLista* w) {
      // Marks every row first, so a cancel that stored the marks would show up as a changed list.
      w->markAll(true);
      if (how == 0)
        QTest::keyClick(w->grdPesquisa, Qt::Key_Escape);
      else
        w->btnCancelar->click();
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(list, QStringLiteral("'005'"));
  }
}

TEST_F(PickList, TypingMovesToTheFirstRowThatStartsWithIt) {
  fill(rows);
  QString list;
  pick(list, [&](TfrmPesquisaLista* w) {
    struct Step {
      std::function<void()> key;
      int row;
      const char* shown;
    };
    QTableView* g = w->grdPesquisa;
    // The steps build on each other: each starts from the text and the row the one before left.
    // With "CARL" the search goes back from row 3 to row 2 although "carlos" still matches, so it
    // looks from the first row and not from the current one.
    const std::vector<Step> steps{
        {[g] { QTest::keyClicks(g, QStringLiteral("C")); }, 2, "C"},
        {[g] { QTest::keyClicks(g, QStringLiteral("ARLO")); }, 3, "CARLO"},  // letter case ignored
        {[g] { QTest::keyClick(g, Qt::Key_Backspace); }, 2, "CARL"},      // Carla comes first again
        {[g] { QTest::keyClicks(g, QStringLiteral("x")); }, 2, "CARLx"},  // no such row: stays
        {[g] {
           for (int i = 0; i < 5; ++i) QTest::keyClick(g, Qt::Key_Backspace);
           QTest::keyClicks(g, QStringLiteral("d"));
         },
         4, "d"},
    };
    for (const Step& s : steps) {
      s.key();
      EXPECT_EQ(w->currentRow(), s.row) << s.shown;
      // The box keeps the letters as typed, even the "x" that matches no row; five backspaces are
      // then needed to empty "CARLx".
      EXPECT_EQ(w->edtProcura->text(), QString::fromUtf8(s.shown));
    }
    EXPECT_EQ(w->markedCount(), 0);
  });
}

TEST_F(PickList, TheListIsStoredOnlyAfterTheWindowHasClosed) {
  fill(rows);
  // The screen below rewrites the list when it becomes active again, as the
  // filter dialog's restore does.
  toolkit::Form below;
  below.setObjectName(QStringLiteral("below"));
  QString list = QStringLiteral("'001'");
  bool belowRan = false, armed = false;
  below.onActivate = [&](QObject*) {
    // The armed flag leaves out the activation by Show, and the second condition leaves out any
    // that comes while the pick list is still visible.
    if (armed && testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")) == nullptr) {
      list = QStringLiteral("'restaurada'");
      belowRan = true;
    }
  };
  below.Show();
  armed = true;
  pick(list, [](TfrmPesquisaLista* w) {
    w->toggle(4);
    w->accept();
  });
  // Shows that the rewrite did happen. The list still ends as '001','005', so the store came after
  // it; a store made before the window closed would have been lost to 'restaurada'.
  EXPECT_TRUE(belowRan);
  EXPECT_EQ(list, QStringLiteral("'001','005'"));
  below.hide();
}

TEST_F(PickList, AnEmptySetShowsTheEmptyText) {
  fill({});
  QString list = QStringLiteral("'x'");
  QString shown, title;
  bool visible = false, canMark = true;
  pick(
      list,
      [&](TfrmPesquisaLista* w) {
        shown = w->lblVazio->text();
        // Visibility has to be read before the accept, since a closed window would report both
        // widgets as not visible.
        visible = w->lblVazio->isVisible() && !w->grdPesquisa->isVisible();
        canMark = w->btnMarcarTodos->isEnabled();
        title = w->caption();
        w->accept();
      },
      QStringLiteral("Serviço|Não há serviço cadastrado."));
  EXPECT_EQ(title, QStringLiteral("Serviço"));
  EXPECT_EQ(shown, QStringLiteral("Não há serviço cadastrado."));
  EXPECT_TRUE(visible);
  EXPECT_FALSE(canMark);
  // Accepting an empty set clears the list: the incoming 'x' belongs to no row and is dropped.
  EXPECT_EQ(list, QString());
}

TEST_F(PickList, AHundredThousandRowsOpenSearchAndMark) {
  Rows many;
  many.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    char key[16], name[32];
    // Six digits with leading zeros make row number and key agree, so key "099999" is row 99999.
    std::snprintf(key, sizeof key, "%06d", i);
    std::snprintf(name, sizeof name, "Cliente-%06d", i);
    many.emplace_back(key, name);
  }
  fill(many);
  QString list = QStringLiteral("'099999'");
  pick(list, [&](TfrmPesquisaLista* w) {
    EXPECT_EQ(w->rowCount(), 100000);
    EXPECT_TRUE(w->isMarked(99999));
    QTest::keyClicks(w->grdPesquisa, QStringLiteral("cliente-0987"));
    // The prefix fits rows 98700 to 98799 and the first of them is taken; the lower-case "c" still
    // finds "Cliente".
    EXPECT_EQ(w->currentRow(), 98700);
    QTest::keyClick(w->grdPesquisa, Qt::Key_Space);
    w->accept();
  });
  EXPECT_EQ(list, QStringLiteral("'098700','099999'"));
}

}  // namespace
