// The rescinded-contract inquiry screen, and the module's entry.
#pragma once

#include "framework/net/TNetConnection.h"
#include "framework/screens/TfrmPadraoGrid.h"
#include "toolkit/DataMemo.h"
#include "toolkit/RecordSet.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>

class TfrmConsContResc : public TfrmPadraoGrid {
  Q_OBJECT

 public:
  TfrmConsContResc();

  // Used by the filter dialog's confirmation to load the screen.
  TNetConnection* netConsContResc = nullptr;
  toolkit::RecordSet* cdsLinhaProduto = nullptr;
  toolkit::RecordSet* cdsServico = nullptr;

  // Fields of cdsLinhaProduto, in their order.
  toolkit::Field* cdsLinhaProdutoNMFANTCLIE = nullptr;
  toolkit::Field* cdsLinhaProdutoPROPOSTA = nullptr;
  toolkit::Field* cdsLinhaProdutoRESCISAO = nullptr;
  toolkit::Field* cdsLinhaProdutoDSREFEPROPOSFAS = nullptr;
  toolkit::Field* cdsLinhaProdutoNMLINPCLIE = nullptr;
  toolkit::Field* cdsLinhaProdutoNRUSUALINPC = nullptr;
  toolkit::Field* cdsLinhaProdutoIDTIPLINPC = nullptr;
  toolkit::Field* cdsLinhaProdutoIDMPROCLINPC = nullptr;
  toolkit::Field* cdsLinhaProdutoIDLPROCLINPC = nullptr;
  toolkit::Field* cdsLinhaProdutoDSCONTLINPRESC = nullptr;
  toolkit::Field* cdsLinhaProdutoQTMINIMAFATLINP = nullptr;
  toolkit::Field* cdsLinhaProdutoVRLICENCUSOLINP = nullptr;
  toolkit::Field* cdsLinhaProdutoVRMENSALIDALINP = nullptr;
  toolkit::Field* cdsLinhaProdutoCDCLIENTE = nullptr;
  toolkit::Field* cdsLinhaProdutoCDLINPCLIE = nullptr;

  // Fields of cdsServico, in their order.
  toolkit::Field* cdsServicoNMFANTCLIE = nullptr;
  toolkit::Field* cdsServicoPROPOSTA = nullptr;
  toolkit::Field* cdsServicoRESCISAO = nullptr;
  toolkit::Field* cdsServicoDSREFEPROPOSFAS = nullptr;
  toolkit::Field* cdsServicoNMTIPOSERV = nullptr;
  toolkit::Field* cdsServicoDSLOCALCONT = nullptr;
  toolkit::Field* cdsServicoIDTIPOCOBRCONT = nullptr;
  toolkit::Field* cdsServicoVRPEACHECONT = nullptr;
  toolkit::Field* cdsServicoQTSERVCONT = nullptr;
  toolkit::Field* cdsServicoDSCONTSERVRESC = nullptr;
  toolkit::Field* cdsServicoVRHORACLIE = nullptr;
  toolkit::Field* cdsServicoVRDEHORACONT = nullptr;
  toolkit::Field* cdsServicoVREXCEDCONT = nullptr;
  toolkit::Field* cdsServicoNRPROPOSFAS = nullptr;
  toolkit::Field* cdsServicoNRVERPROPFAS = nullptr;
  toolkit::Field* cdsServicoCDTIPOSERV = nullptr;
  toolkit::Field* cdsServicoNRSERVCONT = nullptr;

  toolkit::DataSource* dtsServico = nullptr;

  // Product-line tab (tshPadrao holds dbgPadrao above the reason panel).
  QFrame* panLinhaProdutoMotRes = nullptr;
  QLabel* panMotResLinPro = nullptr;
  QScrollArea* scbMotResLinPro = nullptr;
  toolkit::DataMemo* dbmMotResLinPro = nullptr;

  // Service tab.
  TTabSheet* tshServico = nullptr;
  QFrame* panServico = nullptr;
  toolkit::DataGrid* dbgServico = nullptr;
  QFrame* PanServicoMotRes = nullptr;
  QLabel* panMotResServ = nullptr;
  QScrollArea* scbMotResServ = nullptr;
  toolkit::DataMemo* dbmMotResServ = nullptr;

  TButtonFlat* sbtFiltrar = nullptr;
  TMenuItem* mnuLinhaProduto = nullptr;
  TMenuItem* mnuServico = nullptr;
  QAction* mnuLinha1 = nullptr;
  QAction* mnuLinha = nullptr;
  TMenuItem* mnuFiltroContResc = nullptr;

  // The screen's own questions (an edit never posted, changes the server has
  // not taken yet).
  TMessages* msgConsContResc = nullptr;

  // The filter dialog has been created for this screen instance.
  bool boFiltroCriado = false;

  // A store of the set failed and its changes are still pending: they must
  // reach the server before the set is replaced, closed or dropped, or the
  // user lets them go. Each is its tab's page's flag (GridPage::notStored):
  // cleared by a successful store and whenever the set's rows are replaced.
  bool boLinhaProdutoNaoGravado = false;
  bool boServicoNaoGravado = false;

  // Form.
  void FormCreate(QObject* sender) override;
  void FormClose(QObject* sender, toolkit::CloseAction& action) override;
  void FormActivate(QObject* sender);

  // Coded fields.
  void cdsLinhaProdutoIDTIPLINPCGetText(toolkit::Field& sender, QString& text, bool displayText);
  void cdsLinhaProdutoIDTIPLINPCSetText(toolkit::Field& sender, const QString& text);
  void cdsLinhaProdutoIDMPROCLINPCGetText(toolkit::Field& sender, QString& text, bool displayText);
  void cdsLinhaProdutoIDMPROCLINPCSetText(toolkit::Field& sender, const QString& text);
  void cdsLinhaProdutoIDLPROCLINPCGetText(toolkit::Field& sender, QString& text, bool displayText);
  void cdsLinhaProdutoIDLPROCLINPCSetText(toolkit::Field& sender, const QString& text);
  void cdsServicoIDTIPOCOBRCONTGetText(toolkit::Field& sender, QString& text, bool displayText);
  void cdsServicoIDTIPOCOBRCONTSetText(toolkit::Field& sender, const QString& text);

  // Page and command state.
  void dtsPadraoStateChange(QObject* sender) override;
  void dtsServicoStateChange(QObject* sender);
  void pgcPadraoChange(QObject* sender);
  void mnuLinhaProdutoClick(QObject* sender);
  void mnuServicoClick(QObject* sender);
  void pgcPadraoEnter(QObject* sender);
  void dbgPadraoEnter(QObject* sender);
  void dbmMotResLinProEnter(QObject* sender);
  void dbgServicoEnter(QObject* sender);
  void dbmMotResServEnter(QObject* sender);
  void dbnPadraoClick(QObject* sender, toolkit::DataNavigator::NavButton button);

  // Editing and storing the reason.
  void sbtAlterarClick(QObject* sender) override;
  void sbtConfirmarClick(QObject* sender) override;
  void sbtCancelarClick(QObject* sender) override;
  void cdsLinhaProdutoAfterPost(toolkit::RecordSet& dataSet);
  void cdsServicoAfterPost(toolkit::RecordSet& dataSet);

  // Refresh, search, re-filter.
  void sbtProcurarClick(QObject* sender) override;
  void sbtVerificarClick(QObject* sender) override;
  void sbtFiltrarClick(QObject* sender);
  void mnuFiltroContRescClick(QObject* sender);

  void netConsContRescBeforeConnect(QObject* sender);

 private:
  void buildRecordSets();
  void buildProductLineTab();
  void buildServiceTab();
  void buildCommands();
  // Each tab as the base screen's commands, refresh and store see it.
  void describePages();
  void bindHandlers();
};

namespace Cli_mrv52800 {

// The inquiry screen last created; null once it is destroyed.
extern QPointer<TfrmConsContResc> frmConsContResc;
// An inquiry screen has been created and not yet closed.
extern bool boIdCriado;

void CriaConsContResc();

void initialization();
void finalization();

}  // namespace Cli_mrv52800

extern "C" Q_DECL_EXPORT void IniProc();
