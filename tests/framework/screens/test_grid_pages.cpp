// The pages of a grid screen: the list on its own, and a screen with a second
// tab described as a page, as a newcomer adds one: its state rule, its
// commands and its flag come from the description alone.
#include "fixtures/two_pages.h"
#include "framework/lookup/Procura.h"
#include "framework/screens/TfrmPadraoGrid.h"
#include "support/ModalHelpers.h"
#include "toolkit/DataMemo.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

using gridtest::TwoPages;

namespace {

// The pages are a list looked up by sheet. The checks run in sequence on one fixture, and each
// relies on the page and tab state the earlier ones left.
TEST(GridPages, DescribedInTabOrderOnceEachAndTheShownOneWithTheFirstAsFallback) {
  TwoPages two;
  ASSERT_EQ(two.pages.all().size(), 2u);
  // This reference is kept across the set() below and read after it, so set() has to overwrite the
  // entry where it stands. A removal and append would break the address checks.
  framework::GridPage& second = two.pages.of(two.second.sheet);
  EXPECT_EQ(&two.pages.all()[1], &second);
  // A tab described again takes the new description, in its place.
  framework::GridPage& again = two.pages.set({.sheet = two.second.sheet, .source = two.second.source, .storeMethod = "Gravar"});
  EXPECT_EQ(&again, &second);
  // The new description is not merged with the old one: it names no grid, so the page loses the
  // one it had, and grids() then lists the first tab's grid alone.
  EXPECT_EQ(second.grid, nullptr);
  EXPECT_EQ(second.storeMethod, QStringLiteral("Gravar"));
  EXPECT_EQ(two.pages.grids(), std::vector<toolkit::DataGrid*>{two.first.grid});

  EXPECT_EQ(&two.pages.active(), &two.pages.all()[0]);
  two.control->setCurrentWidget(two.second.sheet);
  EXPECT_EQ(&two.pages.active(), &second);
  // A tab the control shows but no page describes. The three lookups answer differently: active()
  // falls back to the first page, find() gives null and of() throws.
  auto* undescribed = new TTabSheet(QStringLiteral("tshSemPagina"), QStringLiteral("Sem página"));
  two.control->addPage(undescribed);
  two.control->setCurrentWidget(undescribed);
  EXPECT_EQ(&two.pages.active(), &two.pages.all()[0]);
  EXPECT_EQ(two.pages.find(undescribed), nullptr);
  EXPECT_THROW(two.pages.of(undescribed), toolkit::Error);
  EXPECT_EQ(two.pages.findByGrid(two.first.grid), &two.pages.all()[0]);
  EXPECT_EQ(two.pages.caption(two.pages.all()[0]), QStringLiteral("Primeira")) << "without the access-key mark";

  // The page holds a pointer to this flag, not a copy, so the later change to true is seen without
  // describing the page again.
  bool failed = false;
  second.notStored = &failed;
  EXPECT_FALSE(two.pages.anyNotStored());
  failed = true;
  EXPECT_TRUE(two.pages.anyNotStored());
  two.first.set->loadPacket(gridtest::fixtureRows());
  two.first.set->edit();
  EXPECT_FALSE(two.pages.anyUnpostedEdit()) << "an edit that changed nothing";
  two.first.set->fieldByName(QStringLiteral("NMSERV")).setAsString(QStringLiteral("Outro"));
  EXPECT_TRUE(two.pages.anyUnpostedEdit());
}

// The base screen with a second tab: a grid over its own set above a memo,
// its menu item, and its rule and commands as calls into the base's routines.
class TwoTabs : public TfrmPadraoGrid {
 public:
  TTabSheet* tshSegunda;
  toolkit::RecordSet* cdsPrimeira;
  toolkit::RecordSet* cdsSegunda;
  toolkit::DataSource* dtsSegunda;
  toolkit::DataGrid* dbgSegunda;
  toolkit::DataMemo* dbmPrimeira;
  toolkit::DataMemo* dbmSegunda;
  TMenuItem* mnuPrimeira;
  TMenuItem* mnuSegunda;
  // The second page's description holds the address of this flag. A load or a close of cdsSegunda
  // sets it back to false through that pointer.
  bool boSegundaNaoGravada = false;

  // Builds the second tab's widgets first and describes the pages last, because a description only
  // carries pointers to controls that must already exist.
  TwoTabs() {
    lblCodTela->setText(QStringLiteral("TST020"));
    cdsPrimeira = gridtest::fixtureSet(this);
    dtsPadrao->setDataSet(cdsPrimeira);
    gridtest::declareColumns(dbgPadrao);
    dbmPrimeira = memo(tshPadrao, dtsPadrao, "dbmPrimeira");

    tshSegunda = new TTabSheet(QStringLiteral("tshSegunda"), QStringLiteral("Segunda"));
    pgcPadrao->addPage(tshSegunda);
    // The layout has to be on the sheet before memo() runs, since memo() adds to sheet->layout().
    // Adding the grid first puts it on top.
    auto* layout = new QVBoxLayout(tshSegunda);
    cdsSegunda = gridtest::fixtureSet(this);
    dtsSegunda = new toolkit::DataSource(this);
    dtsSegunda->setDataSet(cdsSegunda);
    dbgSegunda = new toolkit::DataGrid(tshSegunda);
    dbgSegunda->setDataSource(dtsSegunda);
    gridtest::declareColumns(dbgSegunda);
    layout->addWidget(dbgSegunda);
    dbmSegunda = memo(tshSegunda, dtsSegunda, "dbmSegunda");

    mnuPrimeira = new TMenuItem(this, QStringLiteral("mnuPrimeira"), QStringLiteral("Primeira"));
    mnuSegunda = new TMenuItem(this, QStringLiteral("mnuSegunda"), QStringLiteral("Segunda"));
    // A QAction shows a check mark only when it is checkable, and the tests read isChecked() to
    // learn which tab is marked as shown.
    for (TMenuItem* item : {mnuPrimeira, mnuSegunda}) item->setCheckable(true);

    // The order of these two calls is the page order, which closePages() follows. This page names
    // no notStored flag; only the second one does.
    setPage({.sheet = tshPadrao, .source = dtsPadrao, .grid = dbgPadrao, .memo = dbmPrimeira, .tabItem = mnuPrimeira});
    setPage({.sheet = tshSegunda,
             .source = dtsSegunda,
             .grid = dbgSegunda,
             .memo = dbmSegunda,
             .tabItem = mnuSegunda,
             .notStored = &boSegundaNaoGravada});
    // Connected after setPage() because the handler finds its page by the sheet. The first tab
    // needs no such line here: it comes in through the dtsPadraoStateChange() override.
    dtsSegunda->onStateChange = [this](QObject* s) { dtsSegundaStateChange(s); };
  }

  // Each source passes its own page, not the active one, since a set can change state while its
  // tab is hidden, as when both sets are loaded with the first tab shown.
  void dtsPadraoStateChange(QObject* sender) override { pageStateChange(pageOf(tshPadrao), sender); }
  void dtsSegundaStateChange(QObject* sender) { pageStateChange(pageOf(tshSegunda), sender); }
  // These four clicks serve both tabs: the page is chosen at the moment of the click, from the tab
  // then shown.
  void sbtAlterarClick(QObject* sender) override { runOnActivePage(PageAction::Edit, sender); }
  void sbtConfirmarClick(QObject* sender) override { runOnActivePage(PageAction::Post, sender); }
  void sbtCancelarClick(QObject* sender) override { runOnActivePage(PageAction::Cancel, sender); }
  void sbtProcurarClick(QObject* sender) override { runOnActivePage(PageAction::Search, sender); }
  // The tab changes first because the two calls after it work on whichever page is active by then.
  void showPage(TTabSheet* sheet) {
    pgcPadrao->SetActivePage(sheet);
    markActivePage();
    runActivePageRule();
  }
  using TfrmPadraoGrid::closePages;
  using TfrmPadraoGrid::runActivePageRule;

 private:
  // The memo is created without a parent; adding it to the sheet's layout makes it the sheet's
  // child, which then owns it. The sheet must already have a layout.
  static toolkit::DataMemo* memo(TTabSheet* sheet, toolkit::DataSource* source, const char* name) {
    auto* m = new toolkit::DataMemo;
    m->setObjectName(QString::fromLatin1(name));
    m->setDataSource(source);
    m->setDataField(QStringLiteral("NMSERV"));
    sheet->layout()->addWidget(m);
    return m;
  }
};

// Filled by position in the tests, so the order matters: {false, true, false, true, true, false,
// false} means edit, search and verify on, the rest off.
struct Commands {
  bool incluir, alterar, excluir, procurar, verificar, confirmar, cancelar;
};

// Checks each command twice, as a menu item and as a toolbar button, so the two can't drift apart.
void expectCommands(const TwoTabs& s, Commands c) {
  // Must stay in the order of want below, as the loop pairs them by index. A new command needs an
  // entry in both, a member in Commands and a higher loop bound.
  const std::pair<TMenuItem*, TButtonFlat*> pairs[] = {
      {s.mnuIncluir, s.sbtIncluir},     {s.mnuAlterar, s.sbtAlterar},     {s.mnuExcluir, s.sbtExcluir},
      {s.mnuProcurar, s.sbtProcurar},   {s.mnuVerificar, s.sbtVerificar}, {s.mnuConfirmar, s.sbtConfirmar},
      {s.mnuCancelar, s.sbtCancelar}};
  const bool want[] = {c.incluir, c.alterar, c.excluir, c.procurar, c.verificar, c.confirmar, c.cancelar};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(pairs[i].first->objectName().toStdString());
    EXPECT_EQ(pairs[i].first->isEnabled(), want[i]);
    EXPECT_EQ(pairs[i].second->isEnabled(), want[i]);
  }
}

class PageRoutines : public ::testing::Test {
 protected:
  // The window is shown and activated because Qt gives keyboard focus only within an active
  // window, and the rule under test depends on where the focus is.
  void SetUp() override {
    s.runCreate();
    s.show();
    toolkit::activateNow(&s);
  }
  void focus(QWidget* w) {
    s.focusControl(w);
    QApplication::processEvents();
  }
  // Declared before the screen so that it is set up before the screen is built and outlives it.
  gridtest::ConfigHome home;
  TwoTabs s;
};

// Each pass takes one tab through the same path: focus in the grid, focus in the memo, edit, a
// refused cancel, then post. Edit is offered only with the focus in the memo.
TEST_F(PageRoutines, EachPagesRuleFollowsItsMemoAndStateWithInsertAndDeleteNeverOffered) {
  s.cdsPrimeira->loadPacket(gridtest::fixtureRows());
  s.cdsSegunda->loadPacket(gridtest::fixtureRows());
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "second tab" : "first tab");
    s.showPage(second ? s.tshSegunda : s.tshPadrao);
    EXPECT_EQ(s.mnuPrimeira->isChecked(), !second);
    EXPECT_EQ(s.mnuSegunda->isChecked(), second);
    focus(second ? s.dbgSegunda : s.dbgPadrao);
    s.runActivePageRule();
    // The base rule offers insert and delete on these modifiable sets.
    expectCommands(s, {false, false, false, true, true, false, false});
    focus(second ? s.dbmSegunda : s.dbmPrimeira);
    s.runActivePageRule();
    expectCommands(s, {false, true, false, true, true, false, false});
    s.sbtAlterar->click();
    toolkit::RecordSet* shown = second ? s.cdsSegunda : s.cdsPrimeira;
    toolkit::RecordSet* other = second ? s.cdsPrimeira : s.cdsSegunda;
    // Read anew in each pass: by the second one the first set already holds "Mudado". It is
    // compared after the post, to show that the hidden tab's row did not change.
    const QString untouched = other->fieldByName(QStringLiteral("NMSERV")).asString();
    ASSERT_EQ(shown->state(), toolkit::DataSetState::Edit);
    EXPECT_EQ(other->state(), toolkit::DataSetState::Browse);
    // Nothing calls the rule between the click and this check; the click itself must lead to the
    // new commands. While editing, only post and cancel are on.
    expectCommands(s, {false, false, false, false, false, true, true});
    (second ? s.dbmSegunda : s.dbmPrimeira)->setPlainText(QStringLiteral("Mudado"));
    // The answer is arranged before the click, because the box opens inside click().
    testsupport::answerMessageBox(QStringLiteral("Não"));
    s.sbtCancelar->click();
    EXPECT_EQ(shown->state(), toolkit::DataSetState::Edit) << "No keeps the edit";
    s.sbtConfirmar->click();
    EXPECT_EQ(shown->state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(shown->fieldByName(QStringLiteral("NMSERV")).asString(), QStringLiteral("Mudado"));
    EXPECT_EQ(other->fieldByName(QStringLiteral("NMSERV")).asString(), untouched);
    expectCommands(s, {false, true, false, true, true, false, false});
  }

  // Search: the dialog over the shown page's set (its fields' labels).
  QStringList offered;
  // Arranged before the search button is clicked: the callback runs once the dialog is visible,
  // copies its field list and closes it with Esc, so that click() can return.
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmProcura")) != nullptr; }, [&] {
    QWidget* dialog = testsupport::visibleWindow(QStringLiteral("frmProcura"));
    auto* fields = dialog->findChild<QComboBox*>(QStringLiteral("cbxCampo"));
    for (int i = 0; i < fields->count(); ++i) offered << fields->itemText(i);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  // The loop ended on the second tab, and only that tab's set gets this label. Finding it in the
  // dialog proves that the search took the shown page's set.
  s.cdsSegunda->fieldByName(QStringLiteral("NMSERV")).setDisplayLabel(QStringLiteral("Só na segunda"));
  s.sbtProcurar->click();
  EXPECT_TRUE(offered.contains(QStringLiteral("Só na segunda"))) << offered.join(", ").toStdString();
}

// A page other than the base's has no base handler behind it: its rule sets
// all seven commands, the menu items first, in a fixed order.
TEST_F(PageRoutines, AnotherPagesRuleSetsEveryCommandMenuItemsFirstInItsOrder) {
  QStringList order;
  struct Watch : QObject {
    QStringList* order;
    // Returning false lets the event go on to the button, so watching does not alter what happens.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::EnabledChange) *order << o->objectName();
      return false;
    }
  } watch;
  watch.order = &order;
  // Everything is switched on before it is watched. A command already off would report no change
  // when the rule turns it off, and switching it on while watched would add names to the list.
  for (TMenuItem* item : {s.mnuIncluir, s.mnuAlterar, s.mnuExcluir, s.mnuProcurar, s.mnuVerificar, s.mnuConfirmar,
                          s.mnuCancelar}) {
    item->setEnabled(true);
    QObject::connect(item, &QAction::enabledChanged, &watch, [&order, item] { order << item->objectName(); });
  }
  for (TButtonFlat* b : {s.sbtIncluir, s.sbtAlterar, s.sbtExcluir, s.sbtProcurar, s.sbtVerificar, s.sbtConfirmar,
                         s.sbtCancelar}) {
    b->setEnabled(true);
    b->installEventFilter(&watch);
  }
  s.dtsSegundaStateChange(s.dtsSegunda);  // nothing loaded: every command goes off
  // Each name appears exactly once, so a command may not flicker on its way off. Post and cancel
  // come before search and verify, unlike in Commands.
  EXPECT_EQ(order, QStringList({"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuConfirmar", "mnuCancelar", "mnuProcurar",
                                "mnuVerificar", "sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtConfirmar", "sbtCancelar",
                                "sbtProcurar", "sbtVerificar"}));
}

// The flag is raised by hand, then cleared once by a load over an open set and once by a close.
TEST_F(PageRoutines, NewRowsClearTheFlagAndClosingThePagesGoesInPageOrder) {
  s.cdsSegunda->loadPacket(gridtest::fixtureRows());
  s.boSegundaNaoGravada = true;
  s.cdsSegunda->loadPacket(gridtest::fixtureRows());
  EXPECT_FALSE(s.boSegundaNaoGravada) << "a load";

  s.cdsPrimeira->loadPacket(gridtest::fixtureRows());
  QStringList closed;
  for (toolkit::RecordSet* set : {s.cdsPrimeira, s.cdsSegunda})
    QObject::connect(set, &toolkit::RecordSet::contentReset, &s,
                     [&closed, set, &s = this->s] { closed << (set == s.cdsPrimeira ? "primeira" : "segunda"); });
  s.boSegundaNaoGravada = true;
  s.cdsSegunda->close();
  EXPECT_FALSE(s.boSegundaNaoGravada) << "a close";
  s.cdsSegunda->loadPacket(gridtest::fixtureRows());
  // The handlers have been listening since before the close and load above, so the list is emptied
  // to hold only what closePages() causes.
  closed.clear();
  s.closePages(QString());
  EXPECT_EQ(closed, QStringList({"primeira", "segunda"}));
  EXPECT_FALSE(s.cdsPrimeira->active());
  EXPECT_FALSE(s.cdsSegunda->active());
}

}  // namespace
