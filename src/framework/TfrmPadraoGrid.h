// The base grid screen: a toolbar of command buttons, a main menu with the same
// commands, a page control whose first tab holds the base grid, a record
// navigator, the screen code label and two message tables.
//
// Handlers are virtual members bound once here; a derived screen replaces a
// base handler by overriding it, and runs the base first where it needs to by
// calling TfrmPadraoGrid::<handler> (one line that says so).
//
// What every grid screen gains from this base: the active tab's grid exported
// to CSV or XLSX ("Exportar...", Ctrl+E), its row count and value sums beside
// the navigator (lblTotais), Ctrl+C in the grids, the grids' column widths and
// order and the last active tab kept per user and screen code ("Restaurar
// colunas" goes back to the declared ones), and the "Atalhos" page (F1 and
// sbtAjuda).
#pragma once

#include "framework/GridExport.h"

#include "framework/TButtonFlat.h"
#include "framework/TMenuItem.h"
#include "framework/TMessages.h"
#include "framework/TPageControl.h"
#include "toolkit/DataGrid.h"
#include "toolkit/DataNavigator.h"
#include "toolkit/DataSource.h"
#include "toolkit/Form.h"

#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <vector>

class TfrmPadraoGrid : public toolkit::Form {
  Q_OBJECT

 public:
  TfrmPadraoGrid();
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
  QAction* mnuLinhaExportar;  // separator before the export and layout items
  TMenuItem* mnuExportar;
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
  QLabel* lblTotais;  // beside dbnPadrao: rows and sums of the active tab's grid

  // The screen's main record set, shown in the grid of the first tab and
  // driven by the navigator; a derived screen binds it to its set.
  toolkit::DataSource* dtsPadrao;
  toolkit::DataGrid* dbgPadrao;
  toolkit::DataNavigator* dbnPadrao;

  TMessages* msgPadrao;
  TMessages* msgMensagensPadroes;

  // Base handlers.
  virtual void FormCreate(QObject* sender);
  // Frees the screen; when a record set of its grids holds an edit that was
  // never posted, only after the user answered Yes to "FechEdit" (the action
  // stays None otherwise, and a screen's own close handler must then stop).
  virtual void FormClose(QObject* sender, toolkit::CloseAction& action);
  // Sets the base commands from the state of dtsPadrao's set: insert while a
  // modifiable set browses, edit and delete while it browses a row, search and
  // refresh while it browses a row, post and cancel while it edits or inserts.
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
  // and exports the active tab's grid with a progress dialog.
  virtual void mnuExportarClick(QObject* sender);
  // The active tab's grid back to its declared column order and widths.
  virtual void mnuRestaurarColunasClick(QObject* sender);

  // The grid of the active tab (the first data grid on the page control's
  // current page), and every grid of the pages, in page order.
  toolkit::DataGrid* activeGrid() const;
  std::vector<toolkit::DataGrid*> grids() const;

  // Exports the active tab's grid to `path` without asking (the command's
  // work after the dialog); an XLSX sheet is named after the tab.
  void exportActiveGrid(const QString& path, ExportFormat format);

  // The fields a grid's totals sum; by default its value columns (numbers
  // with a display format). A screen narrows them where a formatted number is
  // no amount (a rate, a factor).
  void setTotalFields(toolkit::DataGrid* grid, const QStringList& fieldNames);
  void updateTotals();

  // Some record set of the screen's grids (or dtsPadrao's) is in edit with a
  // value that was changed and never posted.
  bool hasUnpostedEdit() const;

  // Where this screen's layout is kept for the current user.
  QString layoutPath() const;
  void saveLayout();
  void restoreLayout();

  // Sets a command's menu item and copies its state to its button.
  static void setCommand(TMenuItem* item, TButtonFlat* button, bool enabled);

 protected:
  void showEvent(QShowEvent* event) override;

  // Adds a menu item to a menu and to the screen (so its shortcut works while
  // the focus is anywhere in the screen).
  void addMenuItem(QMenu* menu, TMenuItem* item);
  void addMenuItemBefore(QMenu* menu, QAction* before, TMenuItem* item);

  // The edit, post and cancel commands as they act on one record set; the base
  // handlers run them on dtsPadrao's set, a screen with more tabs on its own.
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

 private:
  // Connects the grids' sets and headers to the totals and the layout saving;
  // once per grid, when the derived layout exists (create and first show).
  void watchGrids();
  // Leaves Ctrl+F4 to mnuFechar alone (see the definition).
  void releaseCloseKeyOfSubWindow();
  // The save dialog; false when the user gave up.
  bool askExportPath(QString& path, ExportFormat& format);
  // The active tab's caption (names the export's file and sheet).
  QString activeTabText() const;

  std::vector<QPointer<toolkit::DataGrid>> watched_;
  QHash<toolkit::DataGrid*, QStringList> totalFields_;
  QTimer* layoutSaveTimer_ = nullptr;
  bool layoutRestored_ = false;
};
