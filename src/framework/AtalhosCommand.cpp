/*
 * Turns the filter dialogs among the application's forms into titled sections, gathered afresh on
 * each run.
 */
#include "framework/AtalhosCommand.h"

#include "framework/Application.h"
#include "framework/TfrmFiltroPadrao.h"

namespace framework {

// Without an application the result is empty; null entries of destroyed forms fail the cast and
// are skipped.
AtalhosSections AtalhosCommand::filterDialogs() {
  AtalhosSections dialogs;
  if (TApplication* app = Application())
    for (const QPointer<toolkit::Form>& form : app->forms())
      if (auto* filter = qobject_cast<TfrmFiltroPadrao*>(form.data()))
        dialogs << qMakePair(filter->caption(), TfrmFiltroPadrao::dialogKeys(filter));
  return dialogs;
}

void AtalhosCommand::run() const { Atalhos(screen_, filterDialogs()); }

}  // namespace framework
