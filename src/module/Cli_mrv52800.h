// The rescinded-contract inquiry screen, and the module's entry.
#pragma once

#include "framework/TfrmPadraoGrid.h"

#include <QPointer>

class TfrmConsContResc : public TfrmPadraoGrid {
  Q_OBJECT

 public:
  TfrmConsContResc();

  // The filter dialog has been created for this screen instance.
  bool boFiltroCriado = false;

  void FormCreate(QObject* sender) override;
  void FormClose(QObject* sender, toolkit::CloseAction& action) override;
  void FormActivate(QObject* sender);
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
