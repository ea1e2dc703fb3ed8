// Tabs, commands and navigator of the inquiry screen following tab, focus and state.
#include "test_inquiry_fixture.h"

using namespace inquirytest;
using Nav = toolkit::DataNavigator::NavButton;

namespace {

// Expected enabled state of the seven commands, filled by position. For example {false, true,
// false, true, true, false, false} means alter, search and refresh on, the rest off. A changed
// field order silently changes the meaning of each such list in the tests.
struct Commands {
  bool incluir, alterar, excluir, procurar, verificar, confirmar, cancelar;
};

// Checks the menu item and the toolbar button of each command against the same flag, so the two
// cannot drift apart.
void expectCommands(const TfrmConsContResc* s, Commands c) {
  const std::pair<TMenuItem*, TButtonFlat*> pairs[] = {
      {s->mnuIncluir, s->sbtIncluir},     {s->mnuAlterar, s->sbtAlterar},     {s->mnuExcluir, s->sbtExcluir},
      {s->mnuProcurar, s->sbtProcurar},   {s->mnuVerificar, s->sbtVerificar}, {s->mnuConfirmar, s->sbtConfirmar},
      {s->mnuCancelar, s->sbtCancelar}};
  // Must keep the order of the pairs above, since both are read with the same index. A new command
  // needs an entry in each, a field in the struct and a higher loop bound.
  const bool want[] = {c.incluir, c.alterar, c.excluir, c.procurar, c.verificar, c.confirmar, c.cancelar};
  for (int i = 0; i < 7; ++i) {
    // Names the menu item in a failure, which would otherwise show only the loop's line.
    SCOPED_TRACE(pairs[i].first->objectName().toStdString());
    EXPECT_EQ(pairs[i].first->isEnabled(), want[i]);
    EXPECT_EQ(pairs[i].second->isEnabled(), want[i]);
  }
}

}  // namespace

using StateTest = InquiryTest;

TEST_F(StateTest, NothingToDoBeforeAnyLoad) {
  screen->mnuServicoClick(screen->mnuServico);
  // The memo is where alter becomes available once rows are loaded, so focusing it shows that the
  // closed set alone keeps alter off.
  focus(screen->dbmMotResServ);
  expectCommands(screen, {false, false, false, false, false, false, false});
  screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  focus(screen->dbmMotResLinPro);
  EXPECT_FALSE(screen->mnuIncluir->isEnabled());
  EXPECT_FALSE(screen->mnuAlterar->isEnabled());
  EXPECT_FALSE(screen->mnuExcluir->isEnabled());
}

// Walks through browse, edit, confirm and cancel. In Browse, alter is on only with the focus in
// the memo; in Edit, only confirm and cancel are on.
TEST_F(StateTest, ServiceCommandsFollowFocusAndState) {
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  focus(screen->dbgServico);
  expectCommands(screen, {false, false, false, true, true, false, false});
  focus(screen->dbmMotResServ);
  expectCommands(screen, {false, true, false, true, true, false, false});
  focus(screen->dbgServico);
  expectCommands(screen, {false, false, false, true, true, false, false});

  focus(screen->dbmMotResServ);
  screen->sbtAlterar->click();
  ASSERT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Edit);
  expectCommands(screen, {false, false, false, false, false, true, true});
  screen->sbtConfirmar->click();  // nothing changed: stores nothing new
  EXPECT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Browse);
  expectCommands(screen, {false, true, false, true, true, false, false});

  screen->sbtAlterar->click();
  // The answer is prepared before the click, because cancelling asks for confirmation during it.
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  screen->sbtCancelar->click();
  EXPECT_EQ(screen->cdsServico->state(), toolkit::DataSetState::Browse);
  expectCommands(screen, {false, true, false, true, true, false, false});
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Insert and delete are expected off in each state checked here: grid focus, memo focus, editing
// and after a cancel.
TEST_F(StateTest, ProductLineTabKeepsInsertAndDeleteOff) {
  loadProductLines();
  screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  focus(screen->dbgPadrao);
  expectCommands(screen, {false, false, false, true, true, false, false});
  focus(screen->dbmMotResLinPro);
  expectCommands(screen, {false, true, false, true, true, false, false});
  screen->sbtAlterar->click();
  expectCommands(screen, {false, false, false, false, false, true, true});
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  screen->sbtCancelar->click();
  expectCommands(screen, {false, true, false, true, true, false, false});
}

TEST_F(StateTest, AnEmptyServiceResultOffersNoEditSearchOrRefresh) {
  // Loads the packet straight into the set, with a date range of 1 to 2 that matches nothing. The
  // set is then open but empty, unlike the closed set of the first test, and the commands must be
  // off all the same.
  screen->cdsServico->loadPacket(fetch(QStringLiteral("GetServico"), {" ", "T", " ", "T", 1.0, 2.0}));
  ASSERT_TRUE(screen->cdsServico->isEmpty());
  screen->mnuServicoClick(screen->mnuServico);
  focus(screen->dbmMotResServ);
  expectCommands(screen, {false, false, false, false, false, false, false});
}

// Both loads apply their own command rule whichever tab is shown, so the last one decides until
// the focus enters a control again.
TEST_F(StateTest, LoadingBothLeavesTheServiceRuleUntilTheNextEnter) {
  focus(screen->dbmMotResLinPro);
  loadProductLines();
  EXPECT_TRUE(screen->mnuAlterar->isEnabled());  // product-line rule, focus in its memo
  loadServices();
  EXPECT_FALSE(screen->mnuAlterar->isEnabled());  // the service rule ran last
  EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshPadrao);
  // The focus is already in the memo, so it has to leave for the grid first; otherwise there would
  // be no new enter to run the product-line rule.
  focus(screen->dbgPadrao);
  focus(screen->dbmMotResLinPro);
  EXPECT_TRUE(screen->mnuAlterar->isEnabled());
}

TEST_F(StateTest, TabItemOfTheShownTabRerunsChecksAndRule) {
  loadBoth();
  focus(screen->dbmMotResLinPro);
  // Puts the commands in a wrong state by hand, so that the check below passes only if the menu
  // item ran the rule again.
  screen->mnuAlterar->setEnabled(false);
  screen->sbtAlterar->setEnabled(false);
  screen->mnuLinhaProduto->trigger();  // the check mark toggles off first, as a user's click does
  EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshPadrao);
  EXPECT_TRUE(screen->mnuLinhaProduto->isChecked());
  EXPECT_FALSE(screen->mnuServico->isChecked());
  expectCommands(screen, {false, true, false, true, true, false, false});

  screen->mnuServico->trigger();
  EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshServico);
  EXPECT_FALSE(screen->mnuLinhaProduto->isChecked());
  EXPECT_TRUE(screen->mnuServico->isChecked());
}

// The navigator changes its source during a click, after that click has acted on the old one. The
// first Next moves the product lines from 0 to 1, the second moves the services from 0 to 1.
TEST_F(StateTest, NavigatorFollowsTheServiceTabFromItsNextClick) {
  loadBoth();
  EXPECT_EQ(screen->dbnPadrao->dataSource(), screen->dtsPadrao);
  screen->mnuServicoClick(screen->mnuServico);
  EXPECT_EQ(screen->dbnPadrao->dataSource(), screen->dtsPadrao);
  screen->dbnPadrao->click(Nav::Next);
  EXPECT_EQ(screen->cdsLinhaProduto->recNo(), 1);  // the click still acted on the product lines
  EXPECT_EQ(screen->cdsServico->recNo(), 0);
  EXPECT_EQ(screen->dbnPadrao->dataSource(), screen->dtsServico);
  screen->dbnPadrao->click(Nav::Next);
  EXPECT_EQ(screen->cdsServico->recNo(), 1);
  EXPECT_EQ(screen->cdsLinhaProduto->recNo(), 1);
  screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  // Going back to the product lines does not change the source either; it still points at the
  // services until a click.
  EXPECT_EQ(screen->dbnPadrao->dataSource(), screen->dtsServico);
}

TEST_F(StateTest, ActivationBringsBackTheProductLineTab) {
  screen->mnuServicoClick(screen->mnuServico);
  QPointer<TfrmPadraoGrid> other;
  Application()->CreateForm<TfrmPadraoGrid>(other);
  other->Show();
  QApplication::processEvents();
  // Losing the activation leaves the tab alone; the change comes when the screen is activated
  // again.
  EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshServico);
  area->setActiveSubWindow(screen->subWindow());
  QApplication::processEvents();
  EXPECT_EQ(screen->pgcPadrao->ActivePage(), screen->tshPadrao);
  // The activation does not run the tab change: the marks stay as they were.
  EXPECT_TRUE(screen->mnuServico->isChecked());
  EXPECT_TRUE(screen->netConsContResc->Connected());
  other->Close();
  QApplication::processEvents();
}

TEST_F(StateTest, FilterCommandEnabledByTheFirstEntryIntoThePages) {
  // A screen not shown yet: its focus never entered the page control.
  QPointer<TfrmConsContResc> fresh;
  Application()->CreateForm<TfrmConsContResc>(fresh);
  EXPECT_FALSE(fresh->mnuFiltroContResc->isEnabled());
  EXPECT_FALSE(fresh->sbtFiltrar->isEnabled());
  // Calls the enter handler directly, as a form that is not shown receives no focus.
  fresh->pgcPadraoEnter(fresh->pgcPadrao);
  EXPECT_TRUE(fresh->mnuFiltroContResc->isEnabled());
  EXPECT_TRUE(fresh->sbtFiltrar->isEnabled());
  delete fresh.data();
  // Points the global back at the fixture's screen, so code that goes through it does not reach
  // the form just deleted.
  Cli_mrv52800::frmConsContResc = screen;

  // On the shown screen the focus went into the pages, and it stays enabled.
  focus(screen->dbgServico);
  EXPECT_TRUE(screen->mnuFiltroContResc->isEnabled());
  EXPECT_TRUE(screen->sbtFiltrar->isEnabled());
}
