#include "module/Cli_mrv52800.h"

#include "framework/Application.h"
#include "module/Cli_mrv52801.h"

namespace Cli_mrv52800 {

QPointer<TfrmConsContResc> frmConsContResc;
bool boIdCriado = false;

void initialization() { boIdCriado = false; }
void finalization() {}

void CriaConsContResc() {
  Screen()->setCursor(crHourGlass);
  try {
    if (!boIdCriado || !frmConsContResc) {
      Application()->CreateForm<TfrmConsContResc>(frmConsContResc);
      boIdCriado = true;
    }
    frmConsContResc->Show();
    frmConsContResc->setWindowStateTo(toolkit::WindowState::Maximized);
  } catch (...) {
    // The failure goes on to the host unchanged, but the hourglass must not
    // stay for the rest of the session.
    Screen()->setCursor(crDefault);
    throw;
  }
  Screen()->setCursor(crDefault);
  Cli_mrv52801::CriaFiltroContResc();
}

}  // namespace Cli_mrv52800

using namespace Cli_mrv52800;

TfrmConsContResc::TfrmConsContResc() {
  setObjectName(QStringLiteral("frmConsContResc"));
  setCaption(QStringLiteral("Consulta de Contrato Rescindido"));
  lblCodTela->setText(QStringLiteral("MRV52800"));

  onActivate = [this](QObject* s) { FormActivate(s); };
}

void TfrmConsContResc::FormCreate(QObject* sender) {
  TfrmPadraoGrid::FormCreate(sender);  // base first
  boFiltroCriado = false;
}

void TfrmConsContResc::FormClose(QObject* sender, toolkit::CloseAction& action) {
  TfrmPadraoGrid::FormClose(sender, action);  // base first
  boIdCriado = false;
}

void TfrmConsContResc::FormActivate(QObject*) {}

extern "C" Q_DECL_EXPORT void IniProc() { CriaConsContResc(); }
