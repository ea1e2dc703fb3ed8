// The base grid screen: a toolbar of command buttons, a main menu with the same
// commands, a page control whose first tab holds the base grid, a record
// navigator, the screen code label and two message tables.
//
// Handlers are virtual members bound once here; a derived screen replaces a
// base handler by overriding it, and runs the base first where it needs to by
// calling TfrmPadraoGrid::<handler> (one line that says so).
//
// Pages: each tab is described once as a GridPage (setPage; the first tab,
// dbgPadrao on dtsPadrao, is described here). The routines below run the
// commands' state, edit, post, cancel, search, refresh and the closing of the
// sets over whichever page is shown (GridPageServer stores a page's changes),
// so a derived screen's handlers are each a call into them and a new tab is
// a new description.
//
// Parts: what every grid screen gains from this base, each a class of its own
// that the screen makes and removes (makeParts, the destructor):
// the shown page's totals beside the navigator (GridTotals, lblTotais), the
// columns' widths and order and the last tab kept per user and screen code
// (GridPreferences, "Restaurar colunas" goes back to the declared ones), the export
// to CSV or XLSX (GridExportCommand, "Exportar...", Ctrl+E), the summary of
// the shown rows with its chart (GridSummaryCommand, "Resumo...", Ctrl+R) and
// the "Atalhos" page (ShortcutsCommand, F1 and sbtAjuda), the keys between
// the grids, their memos and the tabs (PageKeys), and the menu of a grid's
// column (GridContextMenu: right click, the Menu key or Shift+F10) with its sort
// and its filters by value (RowFilters, shown on the line above the pages,
// GridFilterBar). Ctrl+C and the sort by a column's title are the grids' own.
#pragma once

#include "framework/export/GridExport.h"
#include "framework/grid/GridPages.h"

#include "framework/messages/TMessages.h"
#include "framework/widgets/TButtonFlat.h"
#include "framework/widgets/TMenuItem.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataNavigator.h"
#include "toolkit/DataSource.h"
#include "toolkit/Form.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <initializer_list>
#include <memory>

namespace framework {
class ShortcutsCommand;
class GridContextMenu;
class GridFilterBar;
class RowFilters;
class GridExportCommand;
class GridSummaryCommand;
class GridPreferences;
class GridTotals;
class PageKeys;
}  // namespace framework
class QFont;
class QVBoxLayout;

class TfrmPadraoGrid : public toolkit::Form {
  Q_OBJECT

 public:
  TfrmPadraoGrid();
  // A derived layout that draws in a face of its own gives it here: the parts
  // are built in it, rather than all told of it afterwards (which, for a
  // screen of this size, costs a millisecond at start).
  explicit TfrmPadraoGrid(const QFont& face);
  ~TfrmPadraoGrid() override;

  // Layout.
  QMenuBar* mnuPrincipal;
  QMenu* mnuOperacao;
  QMenu* mnuManutencao;
  TMenuItem* mnuIncluir;
  TMenuItem* mnuAlterar;
  TMenuItem* mnuExcluir;
  TMenuItem* mnuProcurar;
  TMenuItem* mnuVerificar;
  TMenuItem* mnuConfirmar;
  TMenuItem* mnuCancelar;
  TMenuItem* mnuFechar;
  QAction* mnuLinhaExportar;  // separator before the export, summary and layout items
  TMenuItem* mnuExportar;
  TMenuItem* mnuResumo;
  TMenuItem* mnuTabelaDinamica;
  TMenuItem* mnuRestaurarColunas;
  QAction* mnuLinhaBase;  // separator after the base items of mnuManutencao
  // F1: the "Atalhos" page (in no menu; sbtAjuda does the same).
  TMenuItem* mnuAtalhos;

  QFrame* panTool;
  TButtonFlat* sbtIncluir;
  TButtonFlat* sbtAlterar;
  TButtonFlat* sbtExcluir;
  TButtonFlat* sbtProcurar;
  TButtonFlat* sbtVerificar;
  TButtonFlat* sbtConfirmar;
  TButtonFlat* sbtCancelar;
  TButtonFlat* sbtImprimir;
  TButtonFlat* sbtAjuda;
  TButtonFlat* sbtFechar;
  QLabel* lblCodTela;

  TPageControl* pgcPadrao;
  TTabSheet* tshPadrao;
  QFrame* panNavegador;
  QLabel* lblTotais;  // beside dbnPadrao: rows and sums of the shown page's grid

  // The screen's main record set, shown in the grid of the first tab and
  // driven by the navigator; a derived screen binds it to its set.
  toolkit::DataSource* dtsPadrao;
  toolkit::DataGrid* dbgPadrao;
  toolkit::DataNavigator* dbnPadrao;

  TMessages* msgPadrao;
  TMessages* msgMensagensPadroes;

  // Base handlers.
  virtual void FormCreate(QObject* sender);
  // Frees the screen; when a page's record set holds an edit that was never
  // posted, only after the user answered Yes to "FechEdit" (the action stays
  // None otherwise, and a screen's own close handler must then stop).
  virtual void FormClose(QObject* sender, toolkit::CloseAction& action);
  // Sets the base commands from the state of dtsPadrao's set (baseCommands).
  virtual void dtsPadraoStateChange(QObject* sender);
  virtual void sbtIncluirClick(QObject* sender);
  virtual void sbtAlterarClick(QObject* sender);
  virtual void sbtExcluirClick(QObject* sender);
  virtual void sbtProcurarClick(QObject* sender);
  virtual void sbtVerificarClick(QObject* sender);
  virtual void sbtConfirmarClick(QObject* sender);
  virtual void sbtCancelarClick(QObject* sender);
  virtual void sbtImprimirClick(QObject* sender);
  virtual void sbtAjudaClick(QObject* sender);
  virtual void sbtFecharClick(QObject* sender);
  // Asks where (the save dialog "dlgExportar", which also chooses CSV or XLSX)
  // and exports the shown page's grid with a progress dialog.
  virtual void mnuExportarClick(QObject* sender);
  // The Resumo window over the shown page's rows (modal).
  virtual void mnuResumoClick(QObject* sender);
  // The "Tabela dinâmica" window over the shown page's rows (modal).
  virtual void mnuTabelaDinamicaClick(QObject* sender);
  // The shown page's grid back to its declared column order and widths.
  virtual void mnuRestaurarColunasClick(QObject* sender);

  // ---- pages

  // Describes a tab's page (GridPages::set); the parts follow it from now on.
  framework::GridPage& setPage(const framework::GridPage& page);
  framework::GridPage& pageOf(const QWidget* sheet) { return pages_->of(sheet); }
  framework::GridPage& activePage() { return pages_->active(); }
  const framework::GridPages& pages() const { return *pages_; }

  // The fields the totals of `grid`'s page sum (GridPage::totalFields).
  void setTotalFields(toolkit::DataGrid* grid, const QStringList& fieldNames);
  // Exports the shown page's grid to `path` without asking (the command's
  // work after the dialog); an XLSX sheet is named after the tab.
  void exportActiveGrid(const QString& path, framework::ExportFormat format);

  // The grid of the tab shown takes the focus on its current row (the first
  // after a load), so that the arrows move at once (PageKeys).
  void focusShownGrid();
  // The filters by value of the pages' record sets.
  framework::RowFilters& rowFilters() { return *filters_; }

  // Some page's record set is in edit with a value that was changed and never
  // posted.
  bool hasUnpostedEdit() const { return pages_->anyUnpostedEdit(); }

  // ---- commands

  // The seven commands the state rules drive, each a menu item and its
  // button, in the order the base rule sets them.
  enum class Command { Incluir, Alterar, Excluir, Procurar, Verificar, Confirmar, Cancelar };
  // Whether each command is offered.
  struct CommandStates {
    std::array<bool, 7> enabled{};
    bool& operator[](Command c) { return enabled[std::size_t(c)]; }
    bool operator[](Command c) const { return enabled[std::size_t(c)]; }
  };

  // The base rule for a data source's state: insert while a modifiable set
  // browses; edit and delete while it browses a row of a modifiable set;
  // search and refresh while it browses a row; post and cancel while it edits
  // or inserts.
  static CommandStates baseCommands(const toolkit::DataSource& source);

  // The screen closes because the user leaves the program (the host closes
  // every screen): its questions speak of leaving it.
  static bool leavingProgram();

  // Sets a command's menu item and copies its state to its button.
  static void setCommand(TMenuItem* item, TButtonFlat* button, bool enabled);

 protected:
  void showEvent(QShowEvent* event) override;

  // Adds a menu item to a menu and to the screen (so its shortcut works while
  // the focus is anywhere in the screen).
  void addMenuItem(QMenu* menu, TMenuItem* item);
  void addMenuItemBefore(QMenu* menu, QAction* before, TMenuItem* item);

  TMenuItem* menuItem(Command command) const;
  TButtonFlat* button(Command command) const;
  // Sets the menu items of `commands` in their order, then copies each one's
  // state to its button in that same order.
  void setCommands(std::initializer_list<Command> commands, const CommandStates& states);

  // The state rule of a page whose rows come from the server and whose memo
  // is what the user edits: insert and delete never; edit exactly while the
  // page's memo is the active control, its set is in neither edit nor insert
  // state and has a row; search, refresh, post and cancel by the base rule.
  // dtsPadrao's page runs the base handler first (with `sender`) and then sets
  // only insert, edit and delete; another page's source has no base handler,
  // so its rule sets all seven, menu items first, in the order insert, edit,
  // delete, post, cancel, search, refresh.
  void pageStateChange(const framework::GridPage& page, QObject* sender);
  // The shown page's rule: the state handler bound to its data source, with
  // that source as sender.
  void runActivePageRule();
  // Checks the tab item of the page shown and clears the others', in page
  // order.
  void markActivePage();

  // The edit, post, cancel and search commands over the shown page. On
  // dtsPadrao's page they are the base handlers (with `sender`), which act on
  // that set; on another page the same action on the page's set.
  enum class PageAction { Edit, Post, Cancel, Search };
  void runOnActivePage(PageAction action, QObject* sender);

  // Reloads the shown page keeping its row (reloadPage); `refusedQuestion`
  // follows the server's message when changes a failed store left are now
  // refused for good.
  void refreshActivePage(const QString& refusedQuestion);
  // Before every page's rows go: what each page's failed store left pending
  // first (storePendingChanges), then each set closed, both in page order.
  void closePages(const QString& refusedQuestion);

  // The actions over one record set.
  // Edit: when browsing, the control of the field after the first field with
  // an odd tag takes the focus (an odd tag on the last field moves nothing),
  // then the set goes into edit.
  void editDataSet(toolkit::RecordSet* set);
  // Post: the screen's grids show the current data first, in every state; then
  // an edit or insert is posted.
  void postDataSet(toolkit::RecordSet* set);
  // Cancel: an edit or insert is cancelled only when the user answers Yes to
  // the "Canc" question.
  void cancelDataSet(toolkit::RecordSet* set);
  // Search: the search dialog over the set.
  void searchDataSet(toolkit::RecordSet* set);

 private:
  void buildMenus(QVBoxLayout* layout);
  void buildToolbar(QVBoxLayout* layout);
  void buildPages(QVBoxLayout* layout);
  void buildNavigator(QVBoxLayout* layout);
  void makeParts();
  void bindHandlers();
  // Leaves Ctrl+F4 to mnuFechar alone (see the definition).
  void releaseCloseKeyOfSubWindow();

  std::unique_ptr<framework::GridPages> pages_;
  // The parts, in the order they are made (see makeParts).
  std::unique_ptr<framework::GridTotals> totals_;
  std::unique_ptr<framework::GridPreferences> layout_;
  std::unique_ptr<framework::GridExportCommand> export_;
  std::unique_ptr<framework::GridSummaryCommand> summary_;
  std::unique_ptr<framework::ShortcutsCommand> atalhos_;
  std::unique_ptr<framework::PageKeys> pageKeys_;
  std::unique_ptr<framework::RowFilters> filters_;
  std::unique_ptr<framework::GridContextMenu> columnMenu_;
  framework::GridFilterBar* filterBar_ = nullptr;  // a child, above the pages
};
