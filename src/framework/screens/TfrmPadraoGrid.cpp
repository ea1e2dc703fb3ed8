/*
 * Builds a grid screen in code: the widgets, then the parts that work over them (totals, kept
 * layout, export, summary, keys, filters), then the handlers that tie commands to both. A state
 * change of dtsPadrao recomputes which commands are enabled, first on the menu items and from them
 * on the buttons. Commands for the page shown go to the base handlers when its source is
 * dtsPadrao, otherwise to the shared edit, post, cancel and search helpers with that page's record
 * set. The kept layout is restored on creation and saved once a close is accepted.
 */
#include "framework/screens/TfrmPadraoGrid.h"

#include "framework/app/Application.h"
#include "framework/app/LayoutFonts.h"
#include "framework/grid/GridPageJournal.h"
#include "framework/grid/GridContextMenu.h"
#include "framework/grid/GridFilterBar.h"
#include "framework/grid/GridPageServer.h"
#include "framework/grid/GridPreferences.h"
#include "framework/grid/GridTotals.h"
#include "framework/grid/RowFilter.h"
#include "framework/lookup/Procura.h"
#include "framework/screens/GridExportCommand.h"
#include "framework/screens/GridSummaryCommand.h"
#include "framework/screens/PageKeys.h"
#include "framework/screens/RefreshGrid.h"
#include "framework/screens/ShortcutsCommand.h"
#include "framework/widgets/ToolbarGlyphs.h"
#include "toolkit/DataMemo.h"
#include "toolkit/ErrorReport.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVBoxLayout>

using framework::ShortcutsCommand;
using framework::ExportFormat;
using framework::GridExportCommand;
using framework::GridPreferences;
using framework::GridPage;
using framework::GridPages;
using framework::GridSummaryCommand;
using framework::GridTotals;

namespace {

using Command = TfrmPadraoGrid::Command;

// The seven commands in the base rule's order.
constexpr Command kCommands[] = {Command::Incluir,   Command::Alterar,   Command::Excluir, Command::Procurar,
                                 Command::Verificar, Command::Confirmar, Command::Cancelar};

}  // namespace

// A default QFont has an empty resolve mask, so the constructor this delegates to sets no face.
TfrmPadraoGrid::TfrmPadraoGrid() : TfrmPadraoGrid(QFont()) {}

TfrmPadraoGrid::TfrmPadraoGrid(const QFont& face) {
  installLayoutFonts();  // before a derived layout sets its face
  if (face.resolveMask() != 0) setFont(face);  // a font that names nothing is the default face
  setObjectName(QStringLiteral("frmPadraoGrid"));
  setFormStyle(toolkit::FormStyle::MDIChild);
  resize(800, 560);

  msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
  // Each entry is a key and its text, parted by a bar. The code below asks by key: Canc in
  // cancelDataSet, FechEdit and SairEdit in FormClose.
  msgMensagensPadroes = new TMessages(
      this, QStringLiteral("msgMensagensPadroes"),
      {QStringLiteral("Canc|Deseja cancelar as alterações?"), QStringLiteral("Excl|Confirma exclusão?"),
       QStringLiteral("Grav|Confirma a gravação?"), QStringLiteral("Sair|Deseja sair da tela?"),
       QStringLiteral("FechEdit|Há uma alteração em edição que ainda não foi confirmada. "
                      "Deseja fechar a tela e descartá-la?"),
       QStringLiteral("SairEdit|Há uma alteração em edição que ainda não foi confirmada. "
                      "Deseja sair do programa e descartá-la?")});

  // Top to bottom: the menu, the toolbar, the pages, the navigator.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildMenus(layout);
  buildToolbar(layout);
  buildPages(layout);
  // Comes after buildPages for more than its place on screen: the navigator is bound to dtsPadrao,
  // which buildPages makes.
  buildNavigator(layout);

  makeParts();
  // Last, because several handlers call straight into the parts made one line above.
  bindHandlers();
}

TfrmPadraoGrid::~TfrmPadraoGrid() {
  // The parts go first, in the reverse order of their making, while all they
  // watch still exists: the grids, the page control's tabs and a derived
  // screen's record sets are freed after this body, with the screen's
  // children (removing the tabs notifies a change of tab), and none of their
  // last notifications may reach a part of a screen that is going. A part
  // removed is disconnected from everything it watched.
  columnMenu_.reset();
  // Made with new as a child of the screen, so it is deleted by hand here; a deleted child leaves
  // its parent's list and is not freed twice. It goes before filters_, which it was given by
  // reference.
  delete filterBar_;
  filters_.reset();
  atalhos_.reset();
  // Goes after atalhos_, whose key function reads pageKeys_.
  pageKeys_.reset();
  summary_.reset();
  export_.reset();
  layout_.reset();
  totals_.reset();
}

void TfrmPadraoGrid::buildMenus(QVBoxLayout* layout) {
  mnuPrincipal = new QMenuBar(this);
  mnuPrincipal->setObjectName(QStringLiteral("mnuPrincipal"));
  // Keeps the menu bar inside this window on platforms that would move it to a bar shared by the
  // desktop.
  mnuPrincipal->setNativeMenuBar(false);
  mnuOperacao = mnuPrincipal->addMenu(QStringLiteral("&Operação"));
  mnuOperacao->setObjectName(QStringLiteral("mnuOperacao"));
  mnuManutencao = mnuPrincipal->addMenu(QStringLiteral("&Manutenção"));
  mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
  layout->addWidget(mnuPrincipal);

  mnuIncluir = new TMenuItem(this, QStringLiteral("mnuIncluir"), QStringLiteral("&Incluir"), QKeySequence(Qt::CTRL | Qt::Key_N));
  mnuAlterar = new TMenuItem(this, QStringLiteral("mnuAlterar"), QStringLiteral("&Alterar"), QKeySequence(Qt::Key_F2));
  mnuExcluir = new TMenuItem(this, QStringLiteral("mnuExcluir"), QStringLiteral("&Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  mnuProcurar = new TMenuItem(this, QStringLiteral("mnuProcurar"), QStringLiteral("&Procurar"), QKeySequence(Qt::CTRL | Qt::Key_F));
  mnuVerificar = new TMenuItem(this, QStringLiteral("mnuVerificar"), QStringLiteral("&Verificar"), QKeySequence(Qt::Key_F5));
  mnuConfirmar = new TMenuItem(this, QStringLiteral("mnuConfirmar"), QStringLiteral("&Confirmar"), QKeySequence(Qt::CTRL | Qt::Key_S));
  mnuCancelar = new TMenuItem(this, QStringLiteral("mnuCancelar"), QStringLiteral("Ca&ncelar"), QKeySequence(Qt::Key_Escape));
  // An MDI sub-window claims the same key; releaseCloseKeyOfSubWindow leaves it to this item.
  mnuFechar = new TMenuItem(this, QStringLiteral("mnuFechar"), QStringLiteral("&Fechar"), QKeySequence(Qt::CTRL | Qt::Key_F4));
  for (TMenuItem* item : {mnuProcurar, mnuVerificar}) addMenuItem(mnuOperacao, item);
  mnuOperacao->addSeparator();
  addMenuItem(mnuOperacao, mnuFechar);
  for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuExcluir, mnuConfirmar, mnuCancelar}) addMenuItem(mnuManutencao, item);
  mnuLinhaExportar = mnuManutencao->addSeparator();
  mnuLinhaExportar->setObjectName(QStringLiteral("mnuLinhaExportar"));
  // No toolbar button: the screens fix their toolbars' positions.
  mnuExportar = new TMenuItem(this, QStringLiteral("mnuExportar"), QStringLiteral("E&xportar..."), QKeySequence(Qt::CTRL | Qt::Key_E));
  mnuResumo = new TMenuItem(this, QStringLiteral("mnuResumo"), QStringLiteral("Re&sumo..."), QKeySequence(Qt::CTRL | Qt::Key_R));
  mnuTabelaDinamica = new TMenuItem(this, QStringLiteral("mnuTabelaDinamica"), QStringLiteral("&Tabela dinâmica..."),
                                    QKeySequence(Qt::CTRL | Qt::Key_T));
  mnuRestaurarColunas = new TMenuItem(this, QStringLiteral("mnuRestaurarColunas"), QStringLiteral("&Restaurar colunas"));
  addMenuItem(mnuManutencao, mnuExportar);
  addMenuItem(mnuManutencao, mnuResumo);
  addMenuItem(mnuManutencao, mnuTabelaDinamica);
  addMenuItem(mnuManutencao, mnuRestaurarColunas);
  mnuAtalhos = new TMenuItem(this, QStringLiteral("mnuAtalhos"), QStringLiteral("Atalhos"), QKeySequence(Qt::Key_F1));
  // This item stands in no menu, so the screen itself must hold the action for F1 to work.
  addAction(mnuAtalhos);
  mnuLinhaBase = mnuManutencao->addSeparator();
  mnuLinhaBase->setObjectName(QStringLiteral("mnuLinhaBase"));
  mnuLinhaBase->setVisible(false);  // a derived screen's own items come after it
}

void TfrmPadraoGrid::buildToolbar(QVBoxLayout* layout) {
  panTool = new QFrame(this);
  panTool->setObjectName(QStringLiteral("panTool"));
  panTool->setFrameShape(QFrame::StyledPanel);
  panTool->setFixedHeight(31);
  layout->addWidget(panTool);

  // The positions are pixels from the panel's left edge. The seven rule commands stand 25 apart
  // (4, 29, 54 up to 154); print, help and close are set off by wider steps of 27, 36 and 36 (181,
  // 217, 253).
  auto makeButton = [this](const char* name, const char* hint, Glyph glyph, int left) {
    auto* b = new TButtonFlat(panTool, QString::fromLatin1(name), QString::fromUtf8(hint), toolbarGlyph(glyph));
    b->setGeometryAt(left, 3);
    return b;
  };
  sbtIncluir = makeButton("sbtIncluir", "Incluir", Glyph::Add, 4);
  sbtAlterar = makeButton("sbtAlterar", "Alterar", Glyph::Edit, 29);
  sbtExcluir = makeButton("sbtExcluir", "Excluir", Glyph::Delete, 54);
  sbtProcurar = makeButton("sbtProcurar", "Procurar", Glyph::Find, 79);
  sbtVerificar = makeButton("sbtVerificar", "Verificar", Glyph::Refresh, 104);
  sbtConfirmar = makeButton("sbtConfirmar", "Confirmar", Glyph::Apply, 129);
  sbtCancelar = makeButton("sbtCancelar", "Cancelar", Glyph::Cancel, 154);
  sbtImprimir = makeButton("sbtImprimir", "Imprimir", Glyph::Print, 181);
  sbtAjuda = makeButton("sbtAjuda", "Ajuda", Glyph::Help, 217);
  sbtFechar = makeButton("sbtFechar", "Fechar", Glyph::Close, 253);

  lblCodTela = new QLabel(panTool);
  lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
  lblCodTela->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The code label keeps to the right end of the toolbar.
  struct KeepRight : QObject {
    QLabel* label;
    // The label is the filter's parent, so the filter is freed with it and needs no pointer
    // elsewhere.
    explicit KeepRight(QLabel* l) : QObject(l), label(l) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
      // The label starts 90 pixels from the right and is 84 wide, which leaves a margin of 6: on a
      // panel 800 wide it covers 710 to 794. The cast holds because the filter is installed on
      // panTool alone.
      if (e->type() == QEvent::Resize) label->setGeometry(static_cast<QWidget*>(watched)->width() - 90, 6, 84, 19);
      // Returning false lets the panel go on to handle the event itself.
      return false;
    }
  };
  panTool->installEventFilter(new KeepRight(lblCodTela));
}

void TfrmPadraoGrid::buildPages(QVBoxLayout* layout) {
  pgcPadrao = new TPageControl(this, QStringLiteral("pgcPadrao"));
  tshPadrao = new TTabSheet(QStringLiteral("tshPadrao"), QStringLiteral("Padrão"));
  pgcPadrao->addPage(tshPadrao);
  // The stretch of 1 gives the pages all the spare height; the menu, the toolbar and the navigator
  // have none.
  layout->addWidget(pgcPadrao, 1);

  dtsPadrao = new toolkit::DataSource(this);
  dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
  auto* tabLayout = new QVBoxLayout(tshPadrao);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  tabLayout->setSpacing(0);
  dbgPadrao = new toolkit::DataGrid(tshPadrao);
  dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
  dbgPadrao->setDataSource(dtsPadrao);
  tabLayout->addWidget(dbgPadrao, 1);

  pages_ = std::make_unique<GridPages>(pgcPadrao);
  // Goes to pages_ directly and not through setPage, which calls totals_ and columnMenu_:
  // makeParts has not made them yet. The column menu gets this page in makeParts.
  pages_->set({.sheet = tshPadrao, .source = dtsPadrao, .grid = dbgPadrao});
}

void TfrmPadraoGrid::buildNavigator(QVBoxLayout* layout) {
  panNavegador = new QFrame(this);
  panNavegador->setObjectName(QStringLiteral("panNavegador"));
  panNavegador->setFrameShape(QFrame::StyledPanel);
  auto* navLayout = new QHBoxLayout(panNavegador);
  navLayout->setContentsMargins(4, 2, 4, 2);
  dbnPadrao = new toolkit::DataNavigator(panNavegador);
  dbnPadrao->setObjectName(QStringLiteral("dbnPadrao"));
  dbnPadrao->setDataSource(dtsPadrao);
  navLayout->addWidget(dbnPadrao);
  navLayout->addSpacing(16);
  lblTotais = new QLabel(panNavegador);
  lblTotais->setObjectName(QStringLiteral("lblTotais"));
  lblTotais->setTextInteractionFlags(Qt::TextSelectableByMouse);
  navLayout->addWidget(lblTotais);
  // The stretch takes the rest of the row, so the navigator and the totals stay together on the
  // left.
  navLayout->addStretch(1);
  layout->addWidget(panNavegador);
}

void TfrmPadraoGrid::makeParts() {
  // Each part works over the pages and the widgets above, which exist now.
  // Made in this order and removed in the reverse one: a part may rely on one
  // made before it (the kept layout shows its tab through the page control,
  // and the totals follow that tab).
  auto screenCode = [this] { return lblCodTela->text(); };  // set by the derived layout
  totals_ = std::make_unique<GridTotals>(lblTotais, *pages_);
  layout_ = std::make_unique<GridPreferences>(*pages_, screenCode);
  export_ = std::make_unique<GridExportCommand>(this, *pages_, screenCode);
  summary_ = std::make_unique<GridSummaryCommand>(*pages_, screenCode);
  pageKeys_ = std::make_unique<framework::PageKeys>(this, *pages_);
  // The function asks pageKeys_ for its keys at each run, so pages described after this point are
  // taken into account.
  atalhos_ = std::make_unique<ShortcutsCommand>(this, [this] { return pageKeys_->keys(); });
  filters_ = std::make_unique<framework::RowFilters>();
  // The export part is made before the filters, so it gets them here, by plain pointer; filters_
  // remains the owner.
  export_->setFilters(filters_.get());
  columnMenu_ = std::make_unique<framework::GridContextMenu>(filters_.get());
  // Covers the pages known so far, that is the base page; setPage adds each later one.
  for (const GridPage& page : pages_->all()) columnMenu_->watch(page);
  // The filter line stands right above the pages, hidden while unfiltered.
  filterBar_ = new framework::GridFilterBar(this, *pages_, *filters_);
  auto* box = static_cast<QVBoxLayout*>(layout());
  // Taking the index of the page control puts the bar just before it: with the menu at 0, the
  // toolbar at 1 and the pages at 2, the bar becomes 2 and the pages move to 3.
  box->insertWidget(box->indexOf(pgcPadrao), filterBar_);
}

void TfrmPadraoGrid::bindHandlers() {
  // Bindings of the base layout; a derived screen's override takes each place.
  onCreate = [this](QObject* s) { FormCreate(s); };
  onClose = [this](QObject* s, toolkit::CloseAction& a) { FormClose(s, a); };
  dtsPadrao->onStateChange = [this](QObject* s) { dtsPadraoStateChange(s); };
  // Gives the menu item and the button a copy of the same handler, so both ways of running a
  // command do the same. A null stands for the side a command lacks, as with print and help, which
  // have no item bound here.
  auto bind = [](TMenuItem* item, TButtonFlat* button, std::function<void(QObject*)> handler) {
    if (item) item->onClick = handler;
    if (button) button->onClick = handler;
  };
  bind(mnuIncluir, sbtIncluir, [this](QObject* s) { sbtIncluirClick(s); });
  bind(mnuAlterar, sbtAlterar, [this](QObject* s) { sbtAlterarClick(s); });
  bind(mnuExcluir, sbtExcluir, [this](QObject* s) { sbtExcluirClick(s); });
  bind(mnuProcurar, sbtProcurar, [this](QObject* s) { sbtProcurarClick(s); });
  bind(mnuVerificar, sbtVerificar, [this](QObject* s) { sbtVerificarClick(s); });
  bind(mnuConfirmar, sbtConfirmar, [this](QObject* s) { sbtConfirmarClick(s); });
  bind(mnuCancelar, sbtCancelar, [this](QObject* s) { sbtCancelarClick(s); });
  bind(nullptr, sbtImprimir, [this](QObject* s) { sbtImprimirClick(s); });
  bind(nullptr, sbtAjuda, [this](QObject* s) { sbtAjudaClick(s); });
  bind(mnuFechar, sbtFechar, [this](QObject* s) { sbtFecharClick(s); });
  mnuExportar->onClick = [this](QObject* s) { mnuExportarClick(s); };
  mnuResumo->onClick = [this](QObject* s) { mnuResumoClick(s); };
  mnuTabelaDinamica->onClick = [this](QObject* s) { mnuTabelaDinamicaClick(s); };
  mnuRestaurarColunas->onClick = [this](QObject* s) { mnuRestaurarColunasClick(s); };
  mnuAtalhos->onClick = [this](QObject* s) { sbtAjudaClick(s); };
}

void TfrmPadraoGrid::addMenuItem(QMenu* menu, TMenuItem* item) {
  menu->addAction(item);
  // The screen holds the action as well, so its shortcut belongs to the screen and not only to the
  // menu that lists it.
  addAction(item);
}

void TfrmPadraoGrid::addMenuItemBefore(QMenu* menu, QAction* before, TMenuItem* item) {
  // With a null `before`, QWidget::insertAction appends the item at the end of the menu.
  menu->insertAction(before, item);
  addAction(item);
}

void TfrmPadraoGrid::setCommand(TMenuItem* item, TButtonFlat* button, bool enabled) {
  item->setEnabled(enabled);
  // The button copies what the item reports, not `enabled`, so the two agree even if the item does
  // not take the value asked for.
  button->setEnabled(item->isEnabled());
}

void TfrmPadraoGrid::FormCreate(QObject*) {
  // Every command starts off; the first state change of a data source turns on those that apply.
  for (Command c : kCommands) menuItem(c)->setEnabled(false);
  for (Command c : kCommands) button(c)->setEnabled(false);
  // The derived layout exists now: its pages' grids get their kept layout
  // before the first activation, so a screen that picks its tab on activation
  // has the last word.
  layout_->restore();
  // Follows the restore, which may change the tab shown, and the totals belong to that tab.
  totals_->update();
}

void TfrmPadraoGrid::releaseCloseKeyOfSubWindow() {
  // The sub-window's own "Close" claims Ctrl+F4 too, and a key that two
  // actions claim triggers neither. Both close through the screen's close
  // handler; the key stays with mnuFechar, the menu entry with the sub-window.
  QMdiSubWindow* sub = subWindow();
  // Outside an MDI area there is no sub-window, hence no second claim on the key.
  if (!sub || !sub->systemMenu()) return;
  for (QAction* action : sub->systemMenu()->actions()) {
    QList<QKeySequence> keys = action->shortcuts();
    // removeAll gives the number of keys taken out, so an action without this key is left alone,
    // and one that has it keeps its other shortcuts.
    if (keys.removeAll(mnuFechar->shortcut()) > 0) action->setShortcuts(keys);
  }
}

void TfrmPadraoGrid::FormClose(QObject*, toolkit::CloseAction& action) {
  // Closing drops an edit that was never posted: the user decides, as Esc on
  // the same edit asks; Enter keeps the edit. Leaving the program asks of
  // leaving it.
  const QString question = leavingProgram() ? QStringLiteral("SairEdit") : QStringLiteral("FechEdit");
  // The question comes up only for an unposted edit. Any answer but Yes keeps the screen open, and
  // No is also the default button.
  if (hasUnpostedEdit() && msgMensagensPadroes->ShowMsg(question, mtConfirmation, mbYes | mbNo, 0, mbNo) != toolkit::mrYes) {
    action = toolkit::CloseAction::None;
    return;
  }
  // Reached only when the close goes ahead, so a refused close saves nothing.
  layout_->save();
  // A grid screen is freed when it closes; what refers to it must hold a
  // guarded pointer.
  action = toolkit::CloseAction::Free;
}

// The rule gives three pictures. Browsing a modifiable set with no rows leaves only Incluir on,
// and rows add Alterar, Excluir, Procurar and Verificar. Editing or inserting leaves only
// Confirmar and Cancelar. In any other state all seven are off.
TfrmPadraoGrid::CommandStates TfrmPadraoGrid::baseCommands(const toolkit::DataSource& source) {
  const toolkit::RecordSet* set = source.dataSet();
  const toolkit::DataSetState state = source.state();
  const bool browsing = state == toolkit::DataSetState::Browse;
  const bool editing = state == toolkit::DataSetState::Edit || state == toolkit::DataSetState::Insert;
  const bool modifiable = set && set->canModify();
  const bool hasRow = set && !set->isEmpty();
  CommandStates on;
  on[Command::Incluir] = browsing && modifiable;
  on[Command::Alterar] = browsing && modifiable && hasRow;
  on[Command::Excluir] = browsing && modifiable && hasRow;
  // Searching and refreshing need a row but not the right to modify, so a read-only set still
  // offers them.
  on[Command::Procurar] = browsing && hasRow;
  on[Command::Verificar] = browsing && hasRow;
  on[Command::Confirmar] = editing;
  on[Command::Cancelar] = editing;
  return on;
}

TMenuItem* TfrmPadraoGrid::menuItem(Command command) const {
  const std::array<TMenuItem*, 7> items{mnuIncluir,   mnuAlterar,   mnuExcluir, mnuProcurar,
                                        mnuVerificar, mnuConfirmar, mnuCancelar};
  // The command's numeric value is the index, so the array must list the items in the order of the
  // enum's values. A new command needs its place here, in button() and in kCommands. The array is
  // built at each call and so holds the members' present pointers.
  return items[std::size_t(command)];
}

TButtonFlat* TfrmPadraoGrid::button(Command command) const {
  const std::array<TButtonFlat*, 7> buttons{sbtIncluir,   sbtAlterar,   sbtExcluir, sbtProcurar,
                                            sbtVerificar, sbtConfirmar, sbtCancelar};
  return buttons[std::size_t(command)];
}

// Commands left out of the list keep the state they have; pageStateChange relies on this for the
// base page.
void TfrmPadraoGrid::setCommands(std::initializer_list<Command> commands, const CommandStates& states) {
  for (Command c : commands) menuItem(c)->setEnabled(states[c]);
  for (Command c : commands) button(c)->setEnabled(menuItem(c)->isEnabled());
}

void TfrmPadraoGrid::dtsPadraoStateChange(QObject*) {
  const CommandStates on = baseCommands(*dtsPadrao);
  for (Command c : kCommands) setCommand(menuItem(c), button(c), on[c]);
}

// ====================================================================== pages

GridPage& TfrmPadraoGrid::setPage(const GridPage& page) {
  // From here on the description that pages_ hands back is used, not the argument; the caller gets
  // it too and may change it.
  GridPage& described = pages_->set(page);
  // A screen reader tells the grids apart by their tabs.
  if (described.grid) described.grid->setAccessibleName(pages_->caption(described));
  // Needs the parts, so a page can be described only after makeParts has run.
  totals_->watch(described);
  columnMenu_->watch(described);
  // New rows (a load, or a close) leave nothing of an earlier failed store,
  // in the screen or in the journal of reasons not yet stored.
  if (bool* notStored = described.notStored; notStored && described.dataSet())
    connect(described.dataSet(), &toolkit::RecordSet::contentReset, this, [notStored, page = described] {
      // The lambda runs long after setPage has returned, so it holds its own copy of the page and
      // the plain pointer to the flag, which must live as long as the connection. The journal is
      // cleared only when the flag says a store failed. The set must already be attached to the
      // source when setPage runs, or nothing is connected.
      if (*notStored) forgetPageChanges(page);
      *notStored = false;
    });
  return described;
}

void TfrmPadraoGrid::setTotalFields(toolkit::DataGrid* grid, const QStringList& fieldNames) {
  for (GridPage& page : pages_->all())
    if (page.grid == grid) page.totalFields = fieldNames;
  // Runs even if no page has this grid; the names are then dropped and the totals merely computed
  // again.
  totals_->update();
}

// Rule for a page whose rows are neither added nor deleted by the user: it starts from
// baseCommands and replaces the answers for Incluir, Alterar and Excluir. The page must have a
// source; a null record set leaves Alterar off.
void TfrmPadraoGrid::pageStateChange(const GridPage& page, QObject* sender) {
  using C = Command;
  const toolkit::DataSetState state = page.source->state();
  const toolkit::RecordSet* set = page.dataSet();
  CommandStates on = baseCommands(*page.source);
  on[C::Incluir] = false;
  // On a page with a memo, Alterar is on only while the memo has the focus: with the focus in the
  // grid it is off. A move of the focus is no state change, so the rule must be run again after
  // one, for instance by runActivePageRule.
  on[C::Alterar] = (!page.memo || activeControl() == page.memo) && state != toolkit::DataSetState::Edit &&
                   state != toolkit::DataSetState::Insert && set && !set->isEmpty();
  on[C::Excluir] = false;
  if (page.source == dtsPadrao) {
    // The class name in the call skips a derived override, which would recurse if it came back
    // here.
    TfrmPadraoGrid::dtsPadraoStateChange(sender);  // base first; search, refresh, post and cancel stay its
    // Only these three are set, so the other four keep what the base call has just given them.
    setCommands({C::Incluir, C::Alterar, C::Excluir}, on);
  } else {
    setCommands({C::Incluir, C::Alterar, C::Excluir, C::Confirmar, C::Cancelar, C::Procurar, C::Verificar}, on);
  }
}

void TfrmPadraoGrid::runActivePageRule() {
  toolkit::DataSource* source = pages_->active().source;
  // Runs the page's rule as if its state had just changed, with the source as sender. A page
  // without a source or a handler is passed over.
  if (source && source->onStateChange) source->onStateChange(source);
}

void TfrmPadraoGrid::markActivePage() {
  const GridPage& shown = pages_->active();
  // The pages are compared by address, so active() must give an element of all() and not a copy;
  // otherwise no item would be checked.
  for (const GridPage& page : pages_->all())
    if (page.tabItem) page.tabItem->setChecked(&page == &shown);
}

void TfrmPadraoGrid::runOnActivePage(PageAction action, QObject* sender) {
  const GridPage& page = pages_->active();
  // dtsPadrao's page is the base's own: its handlers act on that set.
  const bool basePage = page.source == dtsPadrao;
  toolkit::RecordSet* set = page.dataSet();
  // The base handlers are called by class name, so a derived override of, say, sbtAlterarClick can
  // call this method without coming back to itself. On other pages the set may be null, which the
  // four helpers accept.
  switch (action) {
    case PageAction::Edit: return basePage ? TfrmPadraoGrid::sbtAlterarClick(sender) : editDataSet(set);
    case PageAction::Post: return basePage ? TfrmPadraoGrid::sbtConfirmarClick(sender) : postDataSet(set);
    case PageAction::Cancel: return basePage ? TfrmPadraoGrid::sbtCancelarClick(sender) : cancelDataSet(set);
    case PageAction::Search: return basePage ? TfrmPadraoGrid::sbtProcurarClick(sender) : searchDataSet(set);
  }
}

void TfrmPadraoGrid::refreshActivePage(const QString& refusedQuestion) { reloadPage(pages_->active(), refusedQuestion); }

void TfrmPadraoGrid::closePages(const QString& refusedQuestion) {
  // Two passes on purpose: every page stores its changes before any set is closed, so if a store
  // raises an error, all the sets are still as they were.
  for (GridPage& page : pages_->all()) storePendingChanges(page, refusedQuestion);
  for (GridPage& page : pages_->all())
    if (toolkit::RecordSet* set = page.dataSet()) set->close();
}

// ====================================================================== record sets

void TfrmPadraoGrid::editDataSet(toolkit::RecordSet* set) {
  // A set that is already being edited, or is not open for browsing, is left alone, so a second
  // call does no harm.
  if (!set || set->state() != toolkit::DataSetState::Browse) return;
  const int n = set->fieldCount();
  for (int i = 0; i < n; ++i) {
    // An odd tag marks a field, and the focus goes to the field after it. With tags 0, 1, 0 the
    // loop stops at index 1 and focuses field 2. A mark on the last field has no successor, so the
    // focus stays where it is. Only the first match counts.
    if ((set->field(i).tag() & 1) && i < n - 1) {
      set->field(i + 1).focusControl();
      break;
    }
  }
  // The edit starts whether or not a marked field was found.
  set->edit();
}

void TfrmPadraoGrid::postDataSet(toolkit::RecordSet* set) {
  // Must come before the post, or text a memo shows but has not yet written would be missing from
  // the row. It runs even when there is nothing to post.
  RefreshGrid(this);
  if (set && (set->state() == toolkit::DataSetState::Edit || set->state() == toolkit::DataSetState::Insert))
    set->post();
}

void TfrmPadraoGrid::cancelDataSet(toolkit::RecordSet* set) {
  if (!set || (set->state() != toolkit::DataSetState::Edit && set->state() != toolkit::DataSetState::Insert)) return;
  // Any answer but Yes keeps the edit.
  if (msgMensagensPadroes->ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0) == toolkit::mrYes)
    set->cancel();
}

void TfrmPadraoGrid::searchDataSet(toolkit::RecordSet* set) {
  if (set) Procura(set);
}

// ====================================================================== base handlers

void TfrmPadraoGrid::sbtIncluirClick(QObject*) {}
// The base handlers act on dtsPadrao's set whichever tab is shown; runOnActivePage is the way to
// act on the tab's own set.
void TfrmPadraoGrid::sbtAlterarClick(QObject*) { editDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtExcluirClick(QObject*) {}
void TfrmPadraoGrid::sbtProcurarClick(QObject*) { searchDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtVerificarClick(QObject*) {}
void TfrmPadraoGrid::sbtConfirmarClick(QObject*) { postDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtCancelarClick(QObject*) { cancelDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtImprimirClick(QObject*) {}
void TfrmPadraoGrid::sbtAjudaClick(QObject*) { atalhos_->run(); }
// The close passes through FormClose, which asks about an unposted edit.
void TfrmPadraoGrid::sbtFecharClick(QObject*) { Close(); }

void TfrmPadraoGrid::mnuExportarClick(QObject*) { export_->run(); }
void TfrmPadraoGrid::mnuResumoClick(QObject*) { summary_->run(); }
void TfrmPadraoGrid::mnuTabelaDinamicaClick(QObject*) { summary_->runPivot(); }
void TfrmPadraoGrid::mnuRestaurarColunasClick(QObject*) { layout_->restoreDeclared(); }

bool TfrmPadraoGrid::leavingProgram() {
  const TApplication* app = Application();
  // With no application object the answer is false, and FormClose then asks about the screen, not
  // the program.
  return app && app->closingProgram();
}

void TfrmPadraoGrid::focusShownGrid() { pageKeys_->focusShownGrid(); }

// Uses the same part as the menu command, with the path and format given by the caller.
void TfrmPadraoGrid::exportActiveGrid(const QString& path, ExportFormat format) { export_->exportTo(path, format); }

void TfrmPadraoGrid::showEvent(QShowEvent* event) {
  toolkit::Form::showEvent(event);
  // Done at every showing; once the key has been released, another run finds nothing to remove.
  releaseCloseKeyOfSubWindow();
}
