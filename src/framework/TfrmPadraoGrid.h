// The base grid screen: a toolbar of command buttons, a main menu with the same
// commands, a page control whose first tab holds the base grid, a record
// navigator, the screen code label and two message tables.
//
// Handlers are virtual members bound once here; a derived screen replaces a
// base handler by overriding it, and runs the base first where it needs to by
// calling TfrmPadraoGrid::<handler> (one line that says so).
#pragma once

#include "framework/TButtonFlat.h"
#include "framework/TMenuItem.h"
#include "framework/TMessages.h"
#include "framework/TPageControl.h"
#include "toolkit/Form.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace toolkit {
class DataSource;
class DataGrid;
class DataNavigator;
}  // namespace toolkit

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
  QAction* mnuLinhaBase;  // separator after the base items of mnuManutencao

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

  TMessages* msgPadrao;
  TMessages* msgMensagensPadroes;

  // Base handlers.
  virtual void FormCreate(QObject* sender);
  virtual void FormClose(QObject* sender, toolkit::CloseAction& action);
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

  // Sets a command's menu item and copies its state to its button.
  static void setCommand(TMenuItem* item, TButtonFlat* button, bool enabled);

 protected:
  // Adds a menu item to a menu and to the screen (so its shortcut works while
  // the focus is anywhere in the screen).
  void addMenuItem(QMenu* menu, TMenuItem* item);
  void addMenuItemBefore(QMenu* menu, QAction* before, TMenuItem* item);
};
