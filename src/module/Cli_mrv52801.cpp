#include "module/Cli_mrv52801.h"

#include "framework/Application.h"
#include "module/Cli_mrv52800.h"

namespace Cli_mrv52801 {

QPointer<TfrmFiltroContResc> frmFiltroContResc;
bool boidCriado = false;

void initialization() { boidCriado = false; }
void finalization() {}

int CriaFiltroContResc() {
  TfrmConsContResc* screen = Cli_mrv52800::frmConsContResc;
  if (!screen->boFiltroCriado) {
    Application()->CreateForm<TfrmFiltroContResc>(frmFiltroContResc);
    screen->boFiltroCriado = true;
  }
  return frmFiltroContResc->ShowModal();
}

}  // namespace Cli_mrv52801

using namespace Cli_mrv52801;

TfrmFiltroContResc::TfrmFiltroContResc() {
  setObjectName(QStringLiteral("frmFiltroContResc"));
  setCaption(QStringLiteral("Filtro de Contrato Rescindido"));
  lblCodTela->setText(QStringLiteral("MRV52801"));

  onActivate = [this](QObject* s) { FormActivate(s); };
}

void TfrmFiltroContResc::FormCreate(QObject* sender) {
  TfrmFiltroPadrao::FormCreate(sender);  // base first
  boidCriado = false;
}

void TfrmFiltroContResc::FormClose(QObject*, toolkit::CloseAction& action) {
  action = toolkit::CloseAction::Hide;
  boidCriado = true;
}

void TfrmFiltroContResc::FormActivate(QObject*) { repaint(); }
