// Each "Lista" tells how many were picked: beside the radio a short count,
// the words as its tooltip and as the radio's description for a screen
// reader; shown only while "Lista" is selected and its list holds a key,
// following every writer of the list (a lookup, loaded options, the restore
// at activation) and the radios.
#include "test_filter_support.h"

#include <QAccessible>
#include <QAccessibleInterface>

using filtertest::date;
using filtertest::FilterTest;

namespace {

// What a count label shows: its short text and its words; both empty while hidden.
struct Shown {
  const char* text;
  const char* words;
};
// Empty words stand for a hidden label: expectShown derives the expected visibility from them and
// compares text and tooltip only for a label that is shown.
constexpr Shown kHidden{"", ""};

class FilterCounts : public FilterTest {
 protected:
  struct Pair {
    const char* what;
    framework::PickedCountLabel* label;
    toolkit::RadioButton* lista;
  };
  // The order (client, product lines, services) must match the parameters of expectShown, which
  // walks both lists by the same index.
  static std::vector<Pair> pairs(TfrmFiltroContResc* d) {
    return {{"clientes", d->lblQtdCliente, d->rbtLCliente},
            {"linhas de produto", d->lblQtdLinhaProduto, d->rbtLLinhaProd},
            {"serviços", d->lblQtdServico, d->rbtLServico}};
  }

  // The three labels (client, product lines, services) as a person and a
  // screen reader find them.
  static void expectShown(TfrmFiltroContResc* d, Shown client, Shown produto, Shown servico) {
    const std::vector<Pair> all = pairs(d);
    const Shown expected[] = {client, produto, servico};
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(all[i].what);
      const QString words = QString::fromUtf8(expected[i].words);
      framework::PickedCountLabel* label = all[i].label;
      EXPECT_EQ(label->isVisible(), !words.isEmpty());
      if (label->isVisible()) {
        EXPECT_EQ(label->text(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(label->toolTip(), words);
      }
      // Checked for hidden labels too: the description belongs to the radio, which stays on
      // screen, so words left over from an earlier count would still be read out.
      EXPECT_EQ(QAccessible::queryAccessibleInterface(all[i].lista)->text(QAccessible::Description), words);
      EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    }
  }

  // Runs a lookup button's click; inside the pick list `act` marks rows, then
  // it accepts (or cancels).
  void lookup(TBtnPesquisa* button, const std::function<void(framework::TfrmPesquisaLista*)>& act, bool accept = true) {
    // The handler is in place before the click, because click() comes back only after the pick
    // list has closed and the list field is written.
    whenPickList([&](framework::TfrmPesquisaLista* pick) {
      act(pick);
      if (accept)
        pick->accept();
      else
        pick->cancel();
    });
    button->click();
  }
  static std::function<void(framework::TfrmPesquisaLista*)> toggling(std::initializer_list<int> rows) {
    // Copied into a vector that the lambda owns: the array behind an initializer_list ends with
    // the calling expression, while the returned function may be kept longer.
    const std::vector<int> r(rows);
    return [r](framework::TfrmPesquisaLista* pick) {
      // A toggle flips the row's mark, so a row that is already picked is let go. With rows 0 and
      // 1 picked, toggling({1}) leaves one.
      for (int row : r) pick->toggle(row);
    };
  }
};

TEST_F(FilterCounts, EachListaShowsHowManyItsListHoldsAsTheListAndTheRadiosChange) {
  TfrmFiltroContResc* d = dlg();
  struct Step {
    const char* what;
    std::function<void()> act;
    Shown client, produto, servico;
  };
  const std::vector<Step> steps{
      {"a fresh dialog", [] {}, kHidden, kHidden, kHidden},
      {"Lista with nothing picked",
       [&] {
         // Selecting "Lista" is not enough for a count: accepting a pick list without marks leaves
         // no key, and the label stays hidden rather than showing zero.
         QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
         lookup(d->btpServico, toggling({}));
       },
       kHidden, kHidden, kHidden},
      {"one service picked", [&] { lookup(d->btpServico, toggling({0})); },
       kHidden, kHidden, {"(1)", "1 serviço selecionado"}},
      {"three clients picked",
       [&] {
         QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
         lookup(d->btpCliente, toggling({0, 1, 2}));
       },
       {"(3)", "3 clientes selecionados"}, kHidden, {"(1)", "1 serviço selecionado"}},
      {"two product lines picked",
       [&] {
         QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
         lookup(d->btpLinhaProduto, toggling({0, 1}));
       },
       {"(3)", "3 clientes selecionados"},
       {"(2)", "2 linhas de produto selecionadas"},
       {"(1)", "1 serviço selecionado"}},
      {"one of them let go", [&] { lookup(d->btpLinhaProduto, toggling({1})); },
       {"(3)", "3 clientes selecionados"},
       {"(1)", "1 linha de produto selecionada"},
       {"(1)", "1 serviço selecionado"}},
      {"a cancelled lookup keeps the count", [&] { lookup(d->btpCliente, toggling({3, 4}), false); },
       {"(3)", "3 clientes selecionados"},
       {"(1)", "1 linha de produto selecionada"},
       {"(1)", "1 serviço selecionado"}},
      {"Todos hides it", [&] { QTest::mouseClick(d->rbtTCliente, Qt::LeftButton); },
       kHidden, {"(1)", "1 linha de produto selecionada"}, {"(1)", "1 serviço selecionado"}},
      {"Lista again shows what the list still holds", [&] { QTest::mouseClick(d->rbtLCliente, Qt::LeftButton); },
       {"(3)", "3 clientes selecionados"},
       {"(1)", "1 linha de produto selecionada"},
       {"(1)", "1 serviço selecionado"}},
      {"by the keyboard too", [&] { QTest::keyClick(d->rbtLServico, Qt::Key_Up); },
       {"(3)", "3 clientes selecionados"}, {"(1)", "1 linha de produto selecionada"}, kHidden},
      {"saved options loaded",
       [&] {
         QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
         // The product list checks how keys are counted: the doubled quote in 'it''s' belongs to
         // the key, so 'L1','L2','it''s' makes three.
         d->slOpcoes.setLines({QStringLiteral("stLCliente='C1'"), QStringLiteral("stLProduto='L1','L2','it''s'"),
                               QStringLiteral("stLServico='1','2','3','4','5','6','7','8','9','10','11','12'")});
         d->slOpcoes.saveToFile(d->optionsPath());
         d->btfLoadOpc->click();
       },
       {"(1)", "1 cliente selecionado"},
       {"(3)", "3 linhas de produto selecionadas"},
       {"(12)", "12 serviços selecionados"}},
      {"options without the lists, or not in the list form",
       [&] {
         // All three radios are on "Lista" here, so only the lists can hide the labels: the client
         // name is absent, the service list lacks its closing quote and the product list is blank.
         d->slOpcoes.setLines({QStringLiteral("stLServico='sem fim"), QStringLiteral("stLProduto= ")});
         d->slOpcoes.saveToFile(d->optionsPath());
         d->btfLoadOpc->click();
       },
       kHidden, kHidden, kHidden},
  };
  showDialog([&] {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act();
      QApplication::processEvents();
      expectShown(d, step.client, step.produto, step.servico);
    }
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterCounts, TheRestoreAtActivationBringsTheConfirmedCountsBack) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    lookup(d->btpServico, toggling({0, 1}));
    typeDate(d->depDtRescIni, date(1, 1, 1990));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    d->sbtConfirma->click();
  });
  ASSERT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  ASSERT_FALSE(d->isVisible());
  // Left unconfirmed: Todos, and one more service picked.
  showDialog([&] {
    expectShown(d, kHidden, kHidden, {"(2)", "2 serviços selecionados"});
    // The pick list opens with the confirmed rows 0 and 1 marked, so toggling row 2 adds to them
    // and gives three.
    lookup(d->btpServico, toggling({2}));
    expectShown(d, kHidden, kHidden, {"(3)", "3 serviços selecionados"});
    QTest::mouseClick(d->rbtTServico, Qt::LeftButton);
    expectShown(d, kHidden, kHidden, kHidden);
  });
  showDialog([&] { expectShown(d, kHidden, kHidden, {"(2)", "2 serviços selecionados"}); });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterCounts, TheCountsLeaveTheTabOrderAsItWas) {
  TfrmFiltroContResc* d = dlg();
  // The whole round by Tab, from the first criterion back to it.
  auto round = [d] {
    QList<QWidget*> order;
    d->focusControl(d->rbtTCliente);
    // The starting radio is appended last when the round closes, so it counts as one stop. The
    // limit of 20 ends the loop if Tab never comes back to it.
    for (int i = 0; i < 20 && (order.isEmpty() || order.last() != d->rbtTCliente); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget();
    }
    return order;
  };
  QList<QWidget*> hidden, shown;
  showDialog([&] {
    // Selecting "Lista" also enables the lookup buttons. It is done before the first round, so
    // that the two rounds differ in the labels alone.
    for (toolkit::RadioButton* lista : {d->rbtLCliente, d->rbtLLinhaProd, d->rbtLServico})
      QTest::mouseClick(lista, Qt::LeftButton);
    hidden = round();
    lookup(d->btpCliente, toggling({0}));
    lookup(d->btpLinhaProduto, toggling({0}));
    lookup(d->btpServico, toggling({0}));
    // Equal rounds would prove nothing if the labels had stayed hidden in the second one as well.
    for (const Pair& p : pairs(d)) EXPECT_TRUE(p.label->isVisible()) << p.what;
    shown = round();
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  // Twelve stops mark a completed round; one cut off by the limit would have 20, and two such
  // rounds could still be equal to each other.
  EXPECT_EQ(hidden.size(), 12);
  EXPECT_EQ(shown, hidden);
}

}  // namespace
