// The pick list: marks from the incoming list, marking by mouse, space and
// the two commands, the incremental search, accept and cancel, the store
// after the window has closed, an empty set and a large one.
#include "framework/lookup/PesquisaLista.h"

#include "support/ModalHelpers.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "wire/keylist.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;  // key, name

// Holds the record set and data source that the pick list works on, and the helpers that drive its
// window. A test fills the set once, then calls pick as often as it needs; the marks come from the
// list passed in, not from the run before.
class PickList : public ::testing::Test {
 protected:
  // The rows' names, and their cities where given (else "Belo Horizonte").
  void fill(const Rows& rows, const std::vector<std::string>& cities = {}) {
    set.addField(QStringLiteral("IDMARCADO"), wire::FieldKind::String, 41).setDisplayWidth(3);
    set.addField(QStringLiteral("CHAVE"), wire::FieldKind::String, 10).setVisible(false);
    toolkit::Field& nome = set.addField(QStringLiteral("NOME"), wire::FieldKind::String, 40);
    nome.setDisplayLabel(QStringLiteral("Nome"));
    nome.setDisplayWidth(30);
    set.addField(QStringLiteral("CIDADE"), wire::FieldKind::String, 20).setDisplayLabel(QStringLiteral("Cidade"));
    // The numbers passed to load.string are positions in the list given to load.fields, so the two
    // must keep the same order. The rows are committed before the source is connected to the set.
    toolkit::RecordSet::Loader load(set);
    load.fields({{"IDMARCADO", wire::FieldKind::String}, {"CHAVE", wire::FieldKind::String},
                 {"NOME", wire::FieldKind::String}, {"CIDADE", wire::FieldKind::String}});
    load.reserveRows(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      load.beginRow();
      load.string(0, "");
      load.string(1, rows[i].first);
      load.string(2, rows[i].second);
      load.string(3, i < cities.size() ? cities[i] : "Belo Horizonte");
      load.endRow();
    }
    load.commit();
    source.setDataSet(&set);
  }

  // Runs the pick list with `list`; `inside` drives the window.
  bool pick(QString& list, const std::function<void(framework::TfrmPesquisaLista*)>& inside,
            const QString& text = QStringLiteral("Clientes|Nenhum cliente.")) {
    // Registered before the call below, because PesquisaLista returns only once its window has
    // closed; the driver has to be waiting by then. It also waits for the window to be active,
    // since the key helpers send to the widget with the focus.
    testsupport::runWhen(
        [] {
          QWidget* w = testsupport::visibleWindow(QStringLiteral("frmPesquisaLista"));
          return w && QApplication::activeWindow() == w;
        },
        [inside] {
          auto* w = static_cast<framework::TfrmPesquisaLista*>(testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")));
          inside(w);
          // Closes a window that `inside` left open, so that PesquisaLista can return and the test
          // does not hang.
          if (w->isVisible()) w->cancel();
        });
    return PesquisaLista(&source, QStringLiteral("CHAVE"), text, false, list);
  }

  // The rectangle is in viewport coordinates, so clicks at its centre must be sent to the grid's
  // viewport and not to the grid.
  static QRect cell(framework::TfrmPesquisaLista* w, int row, int column) {
    return w->grdPesquisa->visualRect(w->grdPesquisa->model()->index(row, column));
  }

  // The column shows its whole title and the whole text of every row, in the
  // room the style leaves them (as QHeaderView and the item delegate elide).
  static bool fits(framework::TfrmPesquisaLista* w, int column) {
    // A text fits when eliding it to the available room gives it back unchanged. The title is
    // measured first, in the room the style leaves for a header label, then the text of each row.
    QTableView* g = w->grdPesquisa;
    QHeaderView* header = g->horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, g->columnWidth(column), header->height());
    const int titleRoom = g->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    const QString title = g->model()->headerData(column, Qt::Horizontal).toString();
    if (QFontMetrics(header->font()).elidedText(title, Qt::ElideRight, titleRoom) != title) return false;
    // Takes off one pixel for the grid line and the text margin on both sides. With a column of
    // 100 pixels, a grid and a focus margin of 2, the text has 100 - 1 - 2 * 3 = 93 pixels.
    const int cellRoom = g->columnWidth(column) - (g->showGrid() ? 1 : 0) -
                         2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
    for (int r = 0; r < g->model()->rowCount(); ++r) {
      const QString text = g->model()->index(r, column).data().toString();
      if (QFontMetrics(g->font()).elidedText(text, Qt::ElideRight, cellRoom) != text) return false;
    }
    return true;
  }

  // Keys go where the user's keys go: to the widget with the focus. (Key
  // events carry the character as text, so accented letters type too.)
  static void typeKeys(const QString& text) {
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
  // Ends only when the search line is empty, so the focus must be where Backspace shortens the
  // search.
  static void clearSearch(framework::TfrmPesquisaLista* w) {
    while (!w->edtProcura->text().isEmpty()) press(Qt::Key_Backspace);
  }

  // Declared before `source`, which is given a pointer to it, so the set is destroyed after the
  // source.
  toolkit::RecordSet set;
  toolkit::DataSource source;
  // The keys "a,b" and "it's" hold the separator and the quote of the list format, so a careless
  // split or a missing escape shows up. "Carla" and "carlos" share their first four letters but
  // differ in case, for the search.
  const Rows rows{{"001", "Ana"}, {"a,b", "Bruno"}, {"it's", "Carla"}, {"004", "carlos"}, {"005", "Daniel"}};
};

TEST_F(PickList, StartsFromTheListAndAcceptsTheMarkedKeysInRowOrder) {
  fill(rows);
  // Written with a doubled quote, uneven blanks and a key that no row has. The first two entries
  // must still find rows 2 and 0, and the unknown key drops out of the result.
  QString list = QStringLiteral("'it''s', '001' ,'not there'");
  std::vector<bool> marked;
  QStringList titles;
  const bool accepted = pick(list, [&](framework::TfrmPesquisaLista* w) {
    for (int r = 0; r < w->rowCount(); ++r) marked.push_back(w->isMarked(r));
    for (int c = 0; c < w->grdPesquisa->model()->columnCount(); ++c)
      titles << w->grdPesquisa->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(w->caption(), QStringLiteral("Clientes"));
    EXPECT_FALSE(w->lblVazio->isVisible());
    for (int c = 1; c <= 2; ++c) EXPECT_TRUE(fits(w, c)) << c;
    // Marks Bruno, whose key is "a,b". The result below therefore has three keys, in row order and
    // not in the order of the incoming list, where "it's" came first.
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
  // An empty list and one holding just a blank both have to start with nothing marked.
  for (const QString& start : {QString(), QStringLiteral(" ")}) {
    QString list = start;
    pick(list, [&](framework::TfrmPesquisaLista* w) {
      EXPECT_EQ(w->markedCount(), 0);
      QTest::mouseClick(w->grdPesquisa->viewport(), Qt::LeftButton, {}, cell(w, 1, 0).center());
      EXPECT_TRUE(w->isMarked(1));
      // A double click brings an ordinary click with it. If both flipped the mark, the row would
      // end unmarked, so one double click must leave it marked.
      QTest::mouseDClick(w->grdPesquisa->viewport(), Qt::LeftButton, {}, cell(w, 3, 0).center());
      EXPECT_TRUE(w->isMarked(3));
      // Outside the mark column it takes a double click to mark; the single click further down
      // only moves the current row.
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
      // Row 3 is the only one marked at the end, hence the single key '004' in the result.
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
    const bool accepted = pick(list, [&](framework::TfrmPesquisaLista* w) {
      // Marks every row first, so a list stored in spite of the cancel would differ from '005'.
      // The two passes leave by Esc and by the button; Esc closes the window here because no
      // search is running.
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

TEST_F(PickList, TypingMovesToTheFirstRowThatHoldsItAndBackspaceTakesItBack) {
  fill(rows);
  QString list;
  pick(list, [&](framework::TfrmPesquisaLista* w) {
    struct Step {
      std::function<void()> key;
      int row;
      const char* shown;
    };
    QTableView* g = w->grdPesquisa;
    // Each step searches from the top again rather than from the current row. That is why
    // shortening "CARLO" to "CARL" goes back from carlos in row 3 to Carla in row 2. The five
    // Backspaces in the last step remove the whole of "CARLx" before "d" finds Daniel.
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
      // The search line keeps the letters as typed, though the comparison ignores their case.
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
  // `armed` keeps the activation caused by Show from counting. After that the handler acts only
  // when the pick list is no longer visible, which is the moment the screen below gets the focus
  // back.
  below.onActivate = [&](QObject*) {
    if (armed && testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")) == nullptr) {
      list = QStringLiteral("'restaurada'");
      belowRan = true;
    }
  };
  below.Show();
  armed = true;
  pick(list, [](framework::TfrmPesquisaLista* w) {
    w->toggle(4);
    w->accept();
  });
  EXPECT_TRUE(belowRan);
  // The handler has already put 'restaurada' into the list by now. Finding the picked keys here
  // shows that they were stored after it ran; a store made before the window closed would have
  // been overwritten.
  EXPECT_EQ(list, QStringLiteral("'001','005'"));
  below.hide();
}

TEST_F(PickList, AnEmptySetShowsTheEmptyText) {
  // With no rows, the second half of the text, after the "|", is shown in place of the grid, and
  // the first half is the window's title.
  fill({});
  QString list = QStringLiteral("'x'");
  QString shown, title;
  bool visible = false, canMark = true;
  pick(
      list,
      [&](framework::TfrmPesquisaLista* w) {
        shown = w->lblVazio->text();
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
  // Accepting still counts: the incoming 'x' matches no row, so the list becomes empty.
  EXPECT_EQ(list, QString());
}

TEST_F(PickList, AHundredThousandRowsOpenSearchAndMark) {
  Rows many;
  many.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    char key[16], name[32];
    // The six digits keep the names in step with the row numbers: the first name that contains
    // "cliente-0987" is "Cliente-098700", in row 98700.
    std::snprintf(key, sizeof key, "%06d", i);
    std::snprintf(name, sizeof name, "Cliente-%06d", i);
    many.emplace_back(key, name);
  }
  fill(many);
  QString list = QStringLiteral("'099999'");
  pick(list, [&](framework::TfrmPesquisaLista* w) {
    EXPECT_EQ(w->rowCount(), 100000);
    EXPECT_TRUE(w->isMarked(99999));
    QTest::keyClicks(w->grdPesquisa, QStringLiteral("cliente-0987"));
    EXPECT_EQ(w->currentRow(), 98700);
    // Without this Esc the Space that follows would be added to the search instead of marking the
    // row.
    QTest::keyClick(w->grdPesquisa, Qt::Key_Escape);  // the search ends, the row stays
    QTest::keyClick(w->grdPesquisa, Qt::Key_Space);
    w->accept();
  });
  EXPECT_EQ(list, QStringLiteral("'098700','099999'"));
}

TEST_F(PickList, AFreshListHasTheFocusOnTheCurrentRowWhereSpaceMarksThatRowOnly) {
  fill(rows);
  for (int current : {0, 3}) {
    // The window takes its current row from the set's cursor, tried at the first row and further
    // down.
    set.moveTo(current);
    QString list;
    pick(list, [&](framework::TfrmPesquisaLista* w) {
      EXPECT_EQ(QApplication::focusWidget(), w->grdPesquisa);
      EXPECT_EQ(w->currentRow(), current);
      press(Qt::Key_Space);
      EXPECT_EQ(w->markedCount(), 1);
      EXPECT_TRUE(w->isMarked(current));
      // Typing moves to Daniel in row 4 but leaves the mark on the row where Space was pressed.
      typeKeys(QStringLiteral("dan"));
      EXPECT_EQ(w->currentRow(), 4);
      EXPECT_EQ(w->markedCount(), 1);
      w->accept();
    });
    EXPECT_EQ(list, QString::fromStdString(wire::formatKeyList({rows[std::size_t(current)].first})));
    EXPECT_EQ(set.recNo(), current);  // the list never moves the set's cursor
  }
}

TEST_F(PickList, TypingFindsTheFirstRowWhoseShownTextsContainItIgnoringCaseAndAccents) {
  fill({{"001", "Ana Souza"}, {"002", "Bruno Lima"}, {"003", "Farmácia Dias"}, {"004", "Padaria Pão Quente"},
        {"005", "Oficina do Zé"}},
       {"Belo Horizonte", "São Paulo", "Niterói", "Curitiba", "Jundiaí"});
  QString list;
  pick(list, [&](framework::TfrmPesquisaLista* w) {
    struct Case {
      const char* typed;
      int row;
    };
    // The search starts afresh for each case, and the expected row is the first one with the text
    // in any shown column. "paulo" finds row 1 through its city São Paulo, while "ze" passes over
    // "Souza" and "Horizonte" and finds "Zé" in row 4.
    for (const Case& c : std::vector<Case>{{"far", 2},       // the start of a name
                                           {"DIAS", 2},      // inside it, letter case ignored
                                           {"farmacia", 2},  // accents ignored
                                           {"pão", 3},       // typed accents too
                                           {"ze", 4},
                                           {"paulo", 1},     // any shown column
                                           {"niteroi", 2}}) {
      clearSearch(w);
      typeKeys(QString::fromUtf8(c.typed));
      EXPECT_EQ(w->currentRow(), c.row) << c.typed;
      EXPECT_EQ(w->edtProcura->text(), QString::fromUtf8(c.typed));
      EXPECT_TRUE(w->lblProcura->text().isEmpty()) << c.typed;
    }
    // F3 goes on to the next row that holds the text, and round to the first.
    clearSearch(w);
    typeKeys(QStringLiteral("ri"));
    EXPECT_EQ(w->currentRow(), 0);  // Belo Horizonte
    // Rows 1 and 2 hold no "ri" in name or city, so the search goes from row 0 straight to row 3.
    // Row 4 has none either, so the next F3 wraps round to row 0.
    press(Qt::Key_F3);
    EXPECT_EQ(w->currentRow(), 3);  // Padaria, Curitiba
    press(Qt::Key_F3);
    EXPECT_EQ(w->currentRow(), 0);
    // Nothing matches: the row stays and the list says so, without a box.
    typeKeys(QStringLiteral("xq"));
    EXPECT_EQ(w->currentRow(), 0);
    EXPECT_EQ(w->lblProcura->text(), QStringLiteral("Nenhuma linha contém \u201crixq\u201d."));
    EXPECT_TRUE(w->lblProcura->isVisible());
    EXPECT_EQ(testsupport::visibleMessageBox(), nullptr);
    // Two Backspaces turn "rixq" back into "ri", which has matches again, so the message must go.
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    EXPECT_TRUE(w->lblProcura->text().isEmpty());
    EXPECT_EQ(w->markedCount(), 0);
  });
}

TEST_F(PickList, OnceTypingHasBegunSpaceSearchesUntilEscAClickOrAPauseEndsIt) {
  fill({{"001", "Ana Souza"}, {"002", "Pão de Queijo"}, {"003", "Padaria Pão Quente"}, {"004", "Zé"}});
  QString list;
  pick(list, [&](framework::TfrmPesquisaLista* w) {
    // Taken before any search, for the comparison with the width once the long message is shown.
    const int width = w->width();
    struct Step {
      const char* what;
      const char* typed;  // typed, or else `key` pressed
      Qt::Key key;
      const char* search;  // the search line after the step
      int row;
      int marked;  // rows marked after the step
    };
    // The steps build on each other. "pão" alone stops at Pão de Queijo in row 1, and only the
    // space and the "q" lead on to row 2, so Space must reach the search there. After Esc the same
    // key marks. "zé " matches no row, so the current row stays at 3.
    const std::vector<Step> path{
        {"a name with a space is found", "pão quente", Qt::Key_unknown, "pão quente", 2, 0},
        {"Esc clears the search, the row stays", nullptr, Qt::Key_Escape, "", 2, 0},
        {"Space marks again", nullptr, Qt::Key_Space, "", 2, 1},
        {"typing again", "zé", Qt::Key_unknown, "zé", 3, 1},
        {"Space goes on searching", nullptr, Qt::Key_Space, "zé ", 3, 1},
        {"Backspace takes it back", nullptr, Qt::Key_Backspace, "zé", 3, 1},
    };
    for (const Step& s : path) {
      SCOPED_TRACE(s.what);
      if (s.typed)
        typeKeys(QString::fromUtf8(s.typed));
      else
        press(s.key);
      EXPECT_EQ(w->edtProcura->text(), QString::fromUtf8(s.search));
      EXPECT_EQ(w->currentRow(), s.row);
      EXPECT_EQ(w->markedCount(), s.marked);
      EXPECT_TRUE(w->isVisible()) << "the first Esc only clears the search";
    }
    // A pause ends the search's hold on Space: it marks the row found.
    QTest::qWait(framework::TfrmPesquisaLista::kSearchPauseMs + 300);
    // The wait above runs 300 ms past the pause limit, to leave room for a late timer. The search
    // text stays on show, yet Space now marks row 3, which adds '004' to the result.
    press(Qt::Key_Space);
    EXPECT_TRUE(w->isMarked(3));
    EXPECT_EQ(w->edtProcura->text(), QStringLiteral("zé"));
    // A click on the search line clears it.
    QTest::mouseClick(w->edtProcura, Qt::LeftButton);
    EXPECT_TRUE(w->edtProcura->text().isEmpty());
    // The focus must be on the list again, or the keys typed next would not reach the search.
    EXPECT_EQ(QApplication::focusWidget(), w->grdPesquisa);
    // The "nothing matches" line never widens the window.
    typeKeys(QStringLiteral("uma procura longa que nenhuma linha desta lista tem em nenhuma coluna"));
    // Lets pending layout work run first, so that a window about to widen would have done so
    // before it is measured.
    QApplication::processEvents();
    EXPECT_FALSE(w->lblProcura->text().isEmpty());
    EXPECT_EQ(w->width(), width);
    w->accept();
  });
  EXPECT_EQ(list, QStringLiteral("'003','004'"));
}

TEST_F(PickList, AClickOnATitleSortsTheRowsAndTheMarksAndTheCurrentRowStayWithTheirRows) {
  fill({{"001", "Carla"}, {"002", "ana"}, {"003", "Bruno"}, {"004", "Álvaro"}});
  // Bruno is the current row and Carla the marked one, so the steps can follow the two separately
  // through each new order.
  set.moveTo(2);  // Bruno
  QString list = QStringLiteral("'001'");
  pick(list, [&](framework::TfrmPesquisaLista* w) {
    auto names = [&] {
      QStringList shown;
      for (int r = 0; r < w->rowCount(); ++r) shown << w->grdPesquisa->model()->index(r, 1).data().toString();
      return shown.join(',');
    };
    QHeaderView* header = w->grdPesquisa->horizontalHeader();
    auto clickTitle = [&](int section) {
      // Clicks the middle of the title. The section's position is relative to the header's
      // viewport, so the click goes there.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
    };
    struct Step {
      const char* what;
      int title;  // -1: none clicked
      const char* order;
      int current;  // shown row of Bruno
      int carla;    // shown row of the marked Carla
    };
    // Shown rows and set rows part company here. Sorted up, "Álvaro" comes before "ana" because
    // accents and case are set aside, and the marked Carla moves from shown row 0 to 3; the second
    // click reverses the order and brings her back to 0.
    for (const Step& s : std::vector<Step>{{"as the rows came", -1, "Carla,ana,Bruno,Álvaro", 2, 0},
                                           {"by name, up, accents and case aside", 1, "Álvaro,ana,Bruno,Carla", 2, 3},
                                           {"a second click: down", 1, "Carla,Bruno,ana,Álvaro", 1, 0},
                                           {"the mark column sorts nothing", 0, "Carla,Bruno,ana,Álvaro", 1, 0}}) {
      SCOPED_TRACE(s.what);
      if (s.title >= 0) clickTitle(s.title);
      EXPECT_EQ(names().toStdString(), s.order);
      EXPECT_EQ(w->currentRow(), s.current);
      EXPECT_TRUE(w->isMarked(s.carla));
      EXPECT_EQ(w->markedCount(), 1);
    }
    // Space marks the row shown, a search finds in the order shown.
    press(Qt::Key_Space);
    // Shown row 1 is Bruno in the descending order, which is row 2 of the set, so his key '003'
    // joins '001' in the result.
    EXPECT_TRUE(w->isMarked(1));
    typeKeys(QStringLiteral("a"));
    EXPECT_EQ(w->currentRow(), 0);  // Carla, first shown that holds an "a"
    w->accept();
  });
  EXPECT_EQ(list, QStringLiteral("'001','003'"));  // in the set's order
}

TEST_F(PickList, ColumnsFitTheirTitleAndTheWidestTextOfTheFirstRowsWithinACap) {
  // This test declares its own fields instead of calling fill. The display widths of 3 and 2 are
  // shorter than the titles "Código" and "Nome", so a column sized by display width alone would
  // cut them.
  set.addField(QStringLiteral("CODIGO"), wire::FieldKind::String, 3).setDisplayLabel(QStringLiteral("Código"));
  set.field(0).setDisplayWidth(3);
  set.addField(QStringLiteral("NOME"), wire::FieldKind::String, 300).setDisplayLabel(QStringLiteral("Nome"));
  set.field(1).setDisplayWidth(2);
  // 12 characters repeated 20 times make 240, within the field's size of 300 but far too wide for
  // a column.
  const QString longName = QStringLiteral("Consultoria ").repeated(20);
  {
    toolkit::RecordSet::Loader load(set);
    load.fields({{"CODIGO", wire::FieldKind::String}, {"NOME", wire::FieldKind::String}});
    for (const char* code : {"INS", "IMP", "PRJ", "WWW"}) {
      load.beginRow();
      load.string(0, code);
      // `code` is a plain character pointer, so the comparison goes through std::string to compare
      // the text and not the addresses.
      load.string(1, code == std::string("PRJ") ? longName.toStdString() : "Instalação");
      load.endRow();
    }
    load.commit();
  }
  source.setDataSet(&set);
  QString list;
  // Waits only until the window is visible, not active, because this test measures widths and
  // sends no keys.
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")) != nullptr; },
                       [&] {
                         auto* w = static_cast<framework::TfrmPesquisaLista*>(
                             testsupport::visibleWindow(QStringLiteral("frmPesquisaLista")));
                         // Column 0 marks; 1 is the code, 2 the name.
                         EXPECT_TRUE(fits(w, 1));
                         const QTableView* g = w->grdPesquisa;
                         const int longWidth = QFontMetrics(g->font()).horizontalAdvance(longName);
                         EXPECT_LT(g->columnWidth(2), longWidth);  // capped
                         // The cap still has to leave room for about 40 average characters, so a
                         // column cut down too far fails as well.
                         EXPECT_GE(g->columnWidth(2), 40 * g->fontMetrics().averageCharWidth());
                         EXPECT_LE(w->width(), 900);
                         w->cancel();
                       });
  PesquisaLista(&source, QStringLiteral("CODIGO"), QStringLiteral("Serviço|Não há serviço cadastrado."), false, list);
}

}  // namespace
