/*
 * Builds the common frame of a grid screen: menu, toolbar, tabs with grids, navigator and a line
 * of totals. Menu items and buttons share virtual handlers, and the state of dtsPadrao decides
 * which of them are enabled. Grids found on the tabs are watched, so that data changes refresh the
 * totals and column changes start a delayed save of the layout. FormCreate connects the grids and
 * restores the layout once the derived screen is built; showEvent picks up grids added later, and
 * FormClose saves and frees the screen. Export works on the grid of the active tab.
 */
#include "framework/TfrmPadraoGrid.h"

#include "framework/Application.h"
#include "framework/Atalhos.h"
#include "framework/ExportLocation.h"
#include "framework/GridLayout.h"
#include "framework/GridTotals.h"
#include "framework/LayoutFonts.h"
#include "framework/Procura.h"
#include "framework/RefreshGrid.h"
#include "framework/TfrmFiltroPadrao.h"
#include "framework/ToolbarGlyphs.h"
#include "toolkit/ErrorReport.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QStyle>
#include <QHBoxLayout>
#include <QSettings>
#include <QVBoxLayout>

TfrmPadraoGrid::TfrmPadraoGrid() {
  installLayoutFonts();  // before a derived layout sets its face
  setObjectName(QStringLiteral("frmPadraoGrid"));
  setFormStyle(toolkit::FormStyle::MDIChild);
  resize(800, 560);

  msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
  // Each entry is a key and a text parted by a bar; cancelDataSet and FormClose ask with the keys
  // "Canc" and "FechEdit", so these must stay in the table.
  msgMensagensPadroes = new TMessages(
      this, QStringLiteral("msgMensagensPadroes"),
      {QStringLiteral("Canc|Deseja cancelar as alterações?"), QStringLiteral("Excl|Confirma exclusão?"),
       QStringLiteral("Grav|Confirma a gravação?"), QStringLiteral("Sair|Deseja sair da tela?"),
       QStringLiteral("FechEdit|Há uma alteração em edição que ainda não foi confirmada. "
                      "Deseja fechar a tela e descartá-la?")});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  mnuPrincipal = new QMenuBar(this);
  mnuPrincipal->setObjectName(QStringLiteral("mnuPrincipal"));
  // Keeps the bar inside this screen's layout on platforms that would move it to a global menu
  // bar.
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
  mnuFechar = new TMenuItem(this, QStringLiteral("mnuFechar"), QStringLiteral("&Fechar"), QKeySequence(Qt::CTRL | Qt::Key_F4));
  for (TMenuItem* item : {mnuProcurar, mnuVerificar}) addMenuItem(mnuOperacao, item);
  mnuOperacao->addSeparator();
  addMenuItem(mnuOperacao, mnuFechar);
  for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuExcluir, mnuConfirmar, mnuCancelar}) addMenuItem(mnuManutencao, item);
  mnuLinhaExportar = mnuManutencao->addSeparator();
  mnuLinhaExportar->setObjectName(QStringLiteral("mnuLinhaExportar"));
  // No toolbar button: the screens fix their toolbars' positions.
  mnuExportar = new TMenuItem(this, QStringLiteral("mnuExportar"), QStringLiteral("E&xportar..."), QKeySequence(Qt::CTRL | Qt::Key_E));
  mnuRestaurarColunas = new TMenuItem(this, QStringLiteral("mnuRestaurarColunas"), QStringLiteral("&Restaurar colunas"));
  addMenuItem(mnuManutencao, mnuExportar);
  addMenuItem(mnuManutencao, mnuRestaurarColunas);
  mnuAtalhos = new TMenuItem(this, QStringLiteral("mnuAtalhos"), QStringLiteral("Atalhos"), QKeySequence(Qt::Key_F1));
  // Added to the screen alone: F1 works although no menu shows the item.
  addAction(mnuAtalhos);
  mnuLinhaBase = mnuManutencao->addSeparator();
  mnuLinhaBase->setObjectName(QStringLiteral("mnuLinhaBase"));
  mnuLinhaBase->setVisible(false);  // a derived screen's own items come after it

  panTool = new QFrame(this);
  panTool->setObjectName(QStringLiteral("panTool"));
  panTool->setFrameShape(QFrame::StyledPanel);
  panTool->setFixedHeight(31);
  layout->addWidget(panTool);

  // Positions are fixed pixels, since the toolbar has no layout. Neighbours stand 25 apart, with
  // wider gaps around print, help and close.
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
    // Being a child of the label, the filter is deleted together with it.
    explicit KeepRight(QLabel* l) : QObject(l), label(l) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
      // The cast holds because the filter is installed on panTool only. With a panel 800 wide the
      // label runs from 710 to 794.
      if (e->type() == QEvent::Resize) label->setGeometry(static_cast<QWidget*>(watched)->width() - 90, 6, 84, 19);
      // The event is only observed; the panel still handles its own resize.
      return false;
    }
  };
  panTool->installEventFilter(new KeepRight(lblCodTela));

  pgcPadrao = new TPageControl(this, QStringLiteral("pgcPadrao"));
  tshPadrao = new TTabSheet(QStringLiteral("tshPadrao"), QStringLiteral("Padrão"));
  pgcPadrao->addPage(tshPadrao);
  layout->addWidget(pgcPadrao, 1);

  // Grid and navigator share this source, so moving in one moves the other.
  dtsPadrao = new toolkit::DataSource(this);
  dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
  auto* tabLayout = new QVBoxLayout(tshPadrao);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  tabLayout->setSpacing(0);
  dbgPadrao = new toolkit::DataGrid(tshPadrao);
  dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
  dbgPadrao->setDataSource(dtsPadrao);
  tabLayout->addWidget(dbgPadrao, 1);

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
  navLayout->addStretch(1);
  layout->addWidget(panNavegador);

  // Bindings of the base layout; a derived screen's override takes each place.
  onCreate = [this](QObject* s) { FormCreate(s); };
  onClose = [this](QObject* s, toolkit::CloseAction& a) { FormClose(s, a); };
  dtsPadrao->onStateChange = [this](QObject* s) { dtsPadraoStateChange(s); };
  // Gives the menu item and the button the same handler, and either may be null. The handlers call
  // virtual methods, so an override in a derived screen serves both without binding anything
  // again.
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
  mnuRestaurarColunas->onClick = [this](QObject* s) { mnuRestaurarColunasClick(s); };
  mnuAtalhos->onClick = [this](QObject* s) { sbtAjudaClick(s); };
  // The totals follow the tab shown, however it was chosen (the page control's
  // onChange is the screen's and runs only for the user's choice).
  connect(pgcPadrao, &QTabWidget::currentChanged, this, [this] { toolkit::guarded([this] { updateTotals(); }); });
  // Dragging a column edge resizes many times: the layout is written once the
  // drag has settled.
  layoutSaveTimer_ = new QTimer(this);
  // Each start restarts the count: changes at 0, 100 and 300 ms lead to one save at 800 ms.
  layoutSaveTimer_->setSingleShot(true);
  layoutSaveTimer_->setInterval(500);
  connect(layoutSaveTimer_, &QTimer::timeout, this, [this] { toolkit::guarded([this] { saveLayout(); }); });
}

// Undoes the connections of watchGrids, which were made on both the grid and its source. The
// guarded pointers skip grids that are already deleted.
TfrmPadraoGrid::~TfrmPadraoGrid() {
  // The record sets and grids are freed after this part of the screen, and
  // their last notifications must not reach the totals.
  for (const QPointer<toolkit::DataGrid>& grid : watched_)
    if (grid) {
      disconnect(grid, nullptr, this, nullptr);
      if (grid->dataSource()) disconnect(grid->dataSource(), nullptr, this, nullptr);
    }
  // Taking down the pages can change the current tab, which would call updateTotals on a screen
  // whose own members are gone.
  disconnect(pgcPadrao, nullptr, this, nullptr);
}

// The action is added to the screen as well as to the menu, so that its shortcut belongs to the
// screen itself. An item that goes only into the menu lacks this.
void TfrmPadraoGrid::addMenuItem(QMenu* menu, TMenuItem* item) {
  menu->addAction(item);
  addAction(item);
}

// As addMenuItem, at a chosen place; Qt appends the item when before is null.
void TfrmPadraoGrid::addMenuItemBefore(QMenu* menu, QAction* before, TMenuItem* item) {
  menu->insertAction(before, item);
  addAction(item);
}

void TfrmPadraoGrid::setCommand(TMenuItem* item, TButtonFlat* button, bool enabled) {
  item->setEnabled(enabled);
  // Takes the state the item really ended up with and not the argument, so the two can't differ
  // when the item stays disabled.
  button->setEnabled(item->isEnabled());
}

// Starts with the data commands off; dtsPadraoStateChange enables them once the source reports a
// state. Close, print and help are not touched and stay usable without data. An override that
// skips this method leaves its grids unwatched until the screen is first shown.
void TfrmPadraoGrid::FormCreate(QObject*) {
  for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar, mnuConfirmar, mnuCancelar})
    item->setEnabled(false);
  for (TButtonFlat* b : {sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar, sbtConfirmar, sbtCancelar})
    b->setEnabled(false);
  // The derived layout exists now: its grids get their kept layout before the
  // first activation, so a screen that picks its tab on activation has the
  // last word.
  watchGrids();
  restoreLayout();
  updateTotals();
}

void TfrmPadraoGrid::releaseCloseKeyOfSubWindow() {
  // The sub-window's own "Close" claims Ctrl+F4 too, and a key that two
  // actions claim triggers neither. Both close through the screen's close
  // handler; the key stays with mnuFechar, the menu entry with the sub-window.
  QMdiSubWindow* sub = subWindow();
  // A screen shown outside an MDI area has no sub-window and no competing key.
  if (!sub || !sub->systemMenu()) return;
  for (QAction* action : sub->systemMenu()->actions()) {
    QList<QKeySequence> keys = action->shortcuts();
    // Only the clashing key is taken away; other keys of the action stay. On a later show nothing
    // is found and nothing is set.
    if (keys.removeAll(mnuFechar->shortcut()) > 0) action->setShortcuts(keys);
  }
}

void TfrmPadraoGrid::FormClose(QObject*, toolkit::CloseAction& action) {
  // Closing drops an edit that was never posted: the user decides, as Esc on
  // the same edit asks.
  if (hasUnpostedEdit() &&
      msgMensagensPadroes->ShowMsg(QStringLiteral("FechEdit"), mtConfirmation, mbYes | mbNo, 0) != toolkit::mrYes) {
    // The close is called off before the layout is saved, so the screen goes on exactly as it was.
    action = toolkit::CloseAction::None;
    return;
  }
  // Saved here directly, because a save still waiting on the timer would be lost when the screen
  // is freed.
  saveLayout();
  // A grid screen is freed when it closes; what refers to it must hold a
  // guarded pointer.
  action = toolkit::CloseAction::Free;
}

// Looks at the sets of all grids on the tabs, not just the active one. The main source is listed
// by itself, so it counts even if no grid uses it; meeting it twice does no harm. Grids without a
// source add a null, which the loop skips.
bool TfrmPadraoGrid::hasUnpostedEdit() const {
  std::vector<toolkit::DataSource*> sources{dtsPadrao};
  for (toolkit::DataGrid* grid : grids()) sources.push_back(grid->dataSource());
  for (toolkit::DataSource* source : sources)
    if (source && source->dataSet() && source->dataSet()->modified()) return true;
  return false;
}

// Derives every data command from the state and the set. Browsing an empty set that can be
// modified enables only mnuIncluir; with a row in it, change, delete, search and verify join in.
// While editing or inserting, only confirm and cancel are on, and in any other state, such as a
// closed set, all seven are off.
void TfrmPadraoGrid::dtsPadraoStateChange(QObject*) {
  const toolkit::RecordSet* set = dtsPadrao->dataSet();
  const toolkit::DataSetState state = dtsPadrao->state();
  const bool browsing = state == toolkit::DataSetState::Browse;
  const bool editing = state == toolkit::DataSetState::Edit || state == toolkit::DataSetState::Insert;
  const bool modifiable = set && set->canModify();
  const bool hasRow = set && !set->isEmpty();
  setCommand(mnuIncluir, sbtIncluir, browsing && modifiable);
  setCommand(mnuAlterar, sbtAlterar, browsing && modifiable && hasRow);
  setCommand(mnuExcluir, sbtExcluir, browsing && modifiable && hasRow);
  setCommand(mnuProcurar, sbtProcurar, browsing && hasRow);
  setCommand(mnuVerificar, sbtVerificar, browsing && hasRow);
  setCommand(mnuConfirmar, sbtConfirmar, editing);
  setCommand(mnuCancelar, sbtCancelar, editing);
}

// Does nothing unless the set is browsing, so a second call during an edit is harmless.
void TfrmPadraoGrid::editDataSet(toolkit::RecordSet* set) {
  if (!set || set->state() != toolkit::DataSetState::Browse) return;
  const int n = set->fieldCount();
  for (int i = 0; i < n; ++i) {
    // The first field whose tag is odd sends the focus to the field after it. Tags 0, 1, 0 focus
    // the third field; tags 0, 0, 1 focus none, because the last field has no successor and i + 1
    // would be out of range.
    if ((set->field(i).tag() & 1) && i < n - 1) {
      set->field(i + 1).focusControl();
      break;
    }
  }
  set->edit();
}

void TfrmPadraoGrid::postDataSet(toolkit::RecordSet* set) {
  // Runs before the state is tested, and also when set is null, so the test below sees the state
  // as it is after this call.
  RefreshGrid(this);
  if (set && (set->state() == toolkit::DataSetState::Edit || set->state() == toolkit::DataSetState::Insert))
    set->post();
}

void TfrmPadraoGrid::cancelDataSet(toolkit::RecordSet* set) {
  // Outside an edit there is nothing to cancel, so the user is not asked. Answering no leaves the
  // edit open with its values.
  if (!set || (set->state() != toolkit::DataSetState::Edit && set->state() != toolkit::DataSetState::Insert)) return;
  if (msgMensagensPadroes->ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0) == toolkit::mrYes)
    set->cancel();
}

// The empty handlers here are places for a derived screen: their commands are bound and get
// enabled, but do nothing until overridden.
void TfrmPadraoGrid::sbtIncluirClick(QObject*) {}
void TfrmPadraoGrid::sbtAlterarClick(QObject*) { editDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtExcluirClick(QObject*) {}
void TfrmPadraoGrid::sbtProcurarClick(QObject*) {
  if (toolkit::RecordSet* set = dtsPadrao->dataSet()) Procura(set);
}
void TfrmPadraoGrid::sbtVerificarClick(QObject*) {}
// The set is looked up at each click, so a set attached to dtsPadrao later is used without binding
// again; the helpers accept null.
void TfrmPadraoGrid::sbtConfirmarClick(QObject*) { postDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtCancelarClick(QObject*) { cancelDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtImprimirClick(QObject*) {}
void TfrmPadraoGrid::sbtAjudaClick(QObject*) {
  // The filter dialogs that feed the screens are opened from here (Ctrl+L):
  // their keys are on the page too.
  QList<QPair<QString, QList<QPair<QString, QString>>>> dialogs;
  // Without an application object the list stays empty and the page opens all the same. A form
  // already deleted leaves a null pointer in the list, and the cast turns that into a skip.
  if (TApplication* app = Application())
    for (const QPointer<toolkit::Form>& form : app->forms())
      if (auto* filter = qobject_cast<TfrmFiltroPadrao*>(form.data()))
        dialogs << qMakePair(filter->caption(), TfrmFiltroPadrao::dialogKeys(filter));
  Atalhos(this, dialogs);
}
void TfrmPadraoGrid::sbtFecharClick(QObject*) { Close(); }

// ====================================================================== grids

void TfrmPadraoGrid::showEvent(QShowEvent* event) {
  toolkit::Form::showEvent(event);
  // Done on show because the screen has no sub-window yet while its constructor runs.
  releaseCloseKeyOfSubWindow();
  // Runs at every show. Grids already watched are passed over and the layout is restored only if
  // that has not happened, so hiding and showing the screen does not undo the user's changes.
  toolkit::guarded([this] {
    watchGrids();
    if (!layoutRestored_) restoreLayout();
    updateTotals();
  });
}

// Gives null when there is no page or the page holds no grid, so callers must test the result. On
// tshPadrao it is always dbgPadrao; on other pages the first grid that findChild meets, at any
// depth.
toolkit::DataGrid* TfrmPadraoGrid::activeGrid() const {
  QWidget* page = pgcPadrao->currentWidget();
  if (!page) return nullptr;
  if (page == tshPadrao) return dbgPadrao;
  return page->findChild<toolkit::DataGrid*>();
}

// Goes through the pages in tab order and searches each at any depth. A grid placed outside the
// page control is not found, so it gets no saved layout, no totals and no question about an open
// edit.
std::vector<toolkit::DataGrid*> TfrmPadraoGrid::grids() const {
  std::vector<toolkit::DataGrid*> all;
  for (int i = 0; i < pgcPadrao->count(); ++i)
    for (toolkit::DataGrid* g : pgcPadrao->widget(i)->findChildren<toolkit::DataGrid*>()) all.push_back(g);
  return all;
}

void TfrmPadraoGrid::watchGrids() {
  for (toolkit::DataGrid* grid : grids()) {
    // A second connection would run each handler twice, and this method is called again at every
    // show.
    if (std::find(watched_.begin(), watched_.end(), grid) != watched_.end()) continue;
    watched_.emplace_back(grid);
    // Column changes made while the screen is still being built come before the restore; saving
    // them would overwrite the kept layout before it was read.
    connect(grid, &toolkit::DataGrid::columnLayoutChanged, this, [this] {
      if (layoutRestored_) layoutSaveTimer_->start();
    });
    toolkit::DataSource* source = grid->dataSource();
    // The column layout of such a grid is still watched; only the totals need a source. Since a
    // watched grid is not connected again, its source should be set before the grid is first seen
    // here.
    if (!source) continue;
    // Changes in a hidden tab's data are ignored, as choosing the tab computes its totals anew.
    // The captured grid pointer is only compared, never followed.
    auto refresh = [this, grid] {
      if (grid == activeGrid()) toolkit::guarded([this] { updateTotals(); });
    };
    connect(source, &toolkit::DataSource::contentReset, this, refresh);
    connect(source, &toolkit::DataSource::rowChanged, this, refresh);
    connect(source, &toolkit::DataSource::dataSetChanged, this, refresh);
    connect(source, &toolkit::DataSource::stateChanged, this, refresh);
  }
}

// Replaces what was set for the grid before. An empty list is kept as an entry too and means that
// no column is summed, which differs from never having called this: then valueColumns chooses.
void TfrmPadraoGrid::setTotalFields(toolkit::DataGrid* grid, const QStringList& fieldNames) {
  totalFields_[grid] = fieldNames;
  updateTotals();
}

// Recomputes the whole line from the active grid, so it can be called at any moment after the
// constructor. A tab without a grid clears the label, so the totals of the previous tab do not
// linger.
void TfrmPadraoGrid::updateTotals() {
  toolkit::DataGrid* grid = activeGrid();
  if (!grid) {
    lblTotais->clear();
    return;
  }
  const auto named = totalFields_.constFind(grid);
  const std::vector<int> columns =
      named != totalFields_.constEnd() ? GridTotals::columnsOf(*grid, *named) : GridTotals::valueColumns(*grid);
  lblTotais->setText(GridTotals::totalsText(*grid, columns));
}

// ====================================================================== remembered layout

QString TfrmPadraoGrid::layoutPath() const { return GridLayout::layoutPath(lblCodTela->text()); }

// Writes the state of all grids and the active tab, reached from the timer, from closing and from
// restoring columns.
void TfrmPadraoGrid::saveLayout() {
  // A pending save would only write the same again.
  layoutSaveTimer_->stop();
  const QString path = layoutPath();
  const std::vector<toolkit::DataGrid*> all = grids();
  // Together with the tab and the file test below this decides whether to write. An index of 0 or
  // -1 means the first tab or no tab. Once a file exists it is always rewritten, so that a grid
  // put back to its declared layout loses its old entry.
  const bool declared = std::all_of(all.begin(), all.end(), [](auto* g) { return g->layoutIsDeclared(); });
  // A screen left as declared writes nothing until it has a layout to keep.
  if (declared && pgcPadrao->currentIndex() <= 0 && !QFileInfo::exists(path)) return;
  // QSettings and the first save need the user's folder to exist; on later saves this changes
  // nothing.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  for (toolkit::DataGrid* grid : all) GridLayout::saveGrid(settings, *grid);
  // The tab is kept by object name and not by index, so it is still found when a screen reorders
  // its tabs.
  if (QWidget* page = pgcPadrao->currentWidget()) settings.setValue(QStringLiteral("tela/aba"), page->objectName());
  // A layout that cannot be kept is no reason to stop closing the screen.
  settings.sync();
}

void TfrmPadraoGrid::restoreLayout() {
  // Set before the file test, so a screen without a kept file counts as restored as well. From
  // here on column changes start the save timer.
  layoutRestored_ = true;
  const QString path = layoutPath();
  if (!QFileInfo::exists(path)) return;
  QSettings settings(path, QSettings::IniFormat);
  // A grid without an entry keeps its declared columns.
  for (toolkit::DataGrid* grid : grids()) GridLayout::restoreGrid(settings, *grid);
  // When the name is empty or belongs to no page, the current tab stays.
  const QString page = settings.value(QStringLiteral("tela/aba")).toString();
  for (int i = 0; i < pgcPadrao->count(); ++i)
    if (!page.isEmpty() && pgcPadrao->widget(i)->objectName() == page) pgcPadrao->SetActivePage(pgcPadrao->widget(i));
}

void TfrmPadraoGrid::mnuRestaurarColunasClick(QObject*) {
  // Only the active tab's grid goes back to its declared columns; the others keep theirs.
  if (toolkit::DataGrid* grid = activeGrid()) grid->restoreDeclaredLayout();
  // Saves at once instead of after the delay. The grid now counts as declared, so saveGrid removes
  // its entry, and any timer the change started is stopped.
  saveLayout();
}

// ====================================================================== export

void TfrmPadraoGrid::exportActiveGrid(const QString& path, ExportFormat format) {
  toolkit::DataGrid* grid = activeGrid();
  toolkit::RecordSet* set = grid && grid->dataSource() ? grid->dataSource()->dataSet() : nullptr;
  // Repeats the test of mnuExportarClick for callers that bring a path of their own and never pass
  // through the menu. A closed set is an error; an open set without rows is passed on to the
  // export.
  if (!set || !set->active()) throw toolkit::Error(QStringLiteral("Não há dados para exportar nesta aba."));
  exportGridWithProgress(this, *grid, path, format, activeTabText());
}

QString TfrmPadraoGrid::activeTabText() const {
  const int index = pgcPadrao->currentIndex();
  // The ampersand marks the access key: a tab "&Itens" gives "Itens". Without a tab the text is
  // empty.
  return index >= 0 ? pgcPadrao->tabText(index).remove(QLatin1Char('&')) : QString();
}

// Returns true only with a path that ends in csv or xlsx, its matching format, and the user's
// consent to replace an existing file. On false the caller must ignore both outputs, since path
// may already have been written.
bool TfrmPadraoGrid::askExportPath(QString& path, ExportFormat& format) {
  const QString xlsx = QStringLiteral("Pasta de trabalho do Excel (*.xlsx)");
  const QString csv = QStringLiteral("CSV separado por ponto e vírgula (*.csv)");
  const QString name = exportFileName(lblCodTela->text(), activeTabText(), QDate::currentDate());

  // Lives until the method returns, so it spans the overwrite question as well as the file dialog.
  toolkit::ModalScope scope;
  QFileDialog dialog(this, QStringLiteral("Exportar"));
  dialog.setObjectName(QStringLiteral("dlgExportar"));
  // Qt's own dialog: the same on every desktop, and reachable by a walk.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, in Portuguese
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({xlsx, csv});
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Salvar"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
  dialog.setDirectory(exportStartFolder());
  // Qt adds this suffix to a typed name that has none.
  dialog.setDefaultSuffix(QStringLiteral("xlsx"));
  dialog.selectFile(name + QStringLiteral(".xlsx"));
  // Choosing a type puts the suggested name back with the matching suffix, so a name typed before
  // is replaced. The strings are captured by reference, which holds because they are declared
  // before the dialog and outlive it.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const QString suffix = filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name + QLatin1Char('.') + suffix);
  });
  // Declining the overwrite shows the same dialog again, so the user can pick another name without
  // starting over.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return false;
    path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return false;
    // Compared in lower case, so "dados.CSV" is left alone, while "dados.txt" under the CSV type
    // becomes "dados.txt.csv".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("csv") && suffix != QLatin1String("xlsx"))
      path += dialog.selectedNameFilter() == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // The format comes from the finished name and not from the chosen type, so a name typed with
    // the other suffix wins.
    format = exportFormatOf(path);
    // Must follow the suffix step: asked earlier, the test would look at a different file from the
    // one that gets written.
    if (QFileInfo::exists(path) &&
        MessageDlg(QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(QFileInfo(path).fileName()),
                   mtConfirmation, mbYes | mbNo) != toolkit::mrYes)
      continue;
    // Reached only when the choice is final, so a cancelled dialog or a declined overwrite does
    // not change the remembered folder.
    rememberExportFolder(QFileInfo(path).absolutePath());
    return true;
  }
}

void TfrmPadraoGrid::mnuExportarClick(QObject*) {
  toolkit::DataGrid* grid = activeGrid();
  toolkit::RecordSet* set = grid && grid->dataSource() ? grid->dataSource()->dataSet() : nullptr;
  // Tested before the dialog opens, so the user is not asked for a file name when there is nothing
  // to export.
  if (!set || !set->active()) throw toolkit::Error(QStringLiteral("Não há dados para exportar nesta aba."));
  QString path;
  // Just a starting value; askExportPath sets the format before it returns true.
  ExportFormat format = ExportFormat::Xlsx;
  if (!askExportPath(path, format)) return;
  exportActiveGrid(path, format);
}
