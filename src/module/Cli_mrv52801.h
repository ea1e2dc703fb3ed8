// The filter dialog of the rescinded-contract inquiry.
#pragma once

#include "framework/TfrmFiltroPadrao.h"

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

  void FormCreate(QObject* sender) override;
  void FormClose(QObject* sender, toolkit::CloseAction& action) override;
  void FormActivate(QObject* sender);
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
