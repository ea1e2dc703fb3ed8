// The filter dialog of the rescinded-contract inquiry.
#pragma once

#include "framework/localdb/TADOIBQuery.h"
#include "framework/lookup/PickedCountLabel.h"
#include "framework/lookup/TBtnPesquisa.h"
#include "framework/net/TNetConnection.h"
#include "framework/screens/TfrmFiltroPadrao.h"
#include "framework/widgets/TDateEditPlus.h"
#include "toolkit/DataSource.h"
#include "toolkit/RadioButton.h"
#include "toolkit/RecordSet.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>

// The dialog's state at its last confirmation.
struct TDados {
  bool boListaCliente = false;
  QString stListaCliente;
  bool boListaServico = false;
  QString stListaServico;
  bool boListaProduto = false;
  QString stListaProduto;
  double dtIni = 0;
  double dtFin = 0;
};

struct TFiltro {
  TDados Dados;
};

class TfrmFiltroContResc : public TfrmFiltroPadrao {
  Q_OBJECT

 public:
  TfrmFiltroContResc();

  // ---- layout
  QGroupBox* grbCliente;
  toolkit::RadioButton* rbtTCliente;
  toolkit::RadioButton* rbtLCliente;
  TBtnPesquisa* btpCliente;
  QGroupBox* grbDtRescisao;
  QLabel* lblDe;
  TDateEditPlus* depDtRescIni;
  QLabel* lblAte;
  TDateEditPlus* depDtRescFin;
  QGroupBox* grbLinhaProduto;
  toolkit::RadioButton* rbtLLinhaProd;
  toolkit::RadioButton* rbtTLinhaProd;
  TBtnPesquisa* btpLinhaProduto;
  QGroupBox* grbServico;
  toolkit::RadioButton* rbtTServico;
  toolkit::RadioButton* rbtLServico;
  TBtnPesquisa* btpServico;
  // How many keys each list holds, beside its "Lista" radio while it is
  // selected; in the room right of the lookup button.
  framework::PickedCountLabel* lblQtdCliente;
  framework::PickedCountLabel* lblQtdLinhaProduto;
  framework::PickedCountLabel* lblQtdServico;

  // ---- lookup sources
  TADOIBQuery* qryCliente;
  toolkit::DataSource* dtsCliente;
  TADOIBQuery* qryServico;
  toolkit::DataSource* dtsServico;
  toolkit::RecordSet* cdsPesqLinhaProd;
  toolkit::DataSource* dtsLinhaProduto;

  // The dialog's own connection; it serves the product-line lookup.
  TNetConnection* netFiltroContResc;

  TFiltro Filtro;

  // Criteria, read as they stand by the inquiry screen.
  QString stLCliente;
  QString stTCliente;
  QString stLServico;
  QString stTServico;
  QString stLProduto;
  QString stTProduto;
  double dtRescIni = 0;
  double dtRescFin = 0;

  // True restores the controls and lists from Filtro; false takes the snapshot.
  void Atualiza_Filtro(bool restore);

  // ---- handlers
  void FormCreate(QObject* sender) override;
  void FormClose(QObject* sender, toolkit::CloseAction& action) override;
  void FormActivate(QObject* sender);
  void sbtConfirmaClick(QObject* sender) override;
  void btfSaveOpcClick(QObject* sender) override;
  void btfLoadOpcClick(QObject* sender) override;

  void rbtTClienteClick(QObject* sender);
  void rbtLClienteClick(QObject* sender);
  void rbtTServicoClick(QObject* sender);
  void rbtLServicoClick(QObject* sender);
  void rbtTLinhaProdClick(QObject* sender);
  void rbtLLinhaProdClick(QObject* sender);
  void rbtLClienteKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  void rbtLServicoKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  void rbtLLinhaProdKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);

  void btpClienteClick(QObject* sender);
  void btpServicoClick(QObject* sender);
  void btpLinhaProdutoClick(QObject* sender);

  void qryClienteNRINSJURCLIEGetText(toolkit::Field& sender, QString& text, bool displayText);
  void cdsPesqLinhaProdNRINSJURCLIEGetText(toolkit::Field& sender, QString& text, bool displayText);

  void netFiltroContRescBeforeConnect(QObject* sender);

 private:
  void createLookupSources();
  // The three counts from the lists as they stand; run wherever a list may
  // have changed.
  void showPickedCounts();
  void bindHandlers();
  // The checks shared by confirmation and saving; on success the three lists
  // go into slOpcoes.
  void checkCriteria();
  // A criterion's pair as the server reads it, from its radio choice: the
  // flag, and for all the list's blank; a list keeps what it holds.
  static void setCriterion(bool all, QString& flag, QString& list);
};

namespace Cli_mrv52801 {

// The filter dialog last created; null once it is destroyed.
extern QPointer<TfrmFiltroContResc> frmFiltroContResc;
// The current dialog has been closed at least once.
extern bool boidCriado;

int CriaFiltroContResc();

void initialization();
void finalization();

}  // namespace Cli_mrv52801
