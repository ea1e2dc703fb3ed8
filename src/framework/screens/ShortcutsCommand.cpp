/*
 * Pairs each filter dialog's caption with its keys and shows them after the screen's own.
 */
#include "framework/screens/ShortcutsCommand.h"

#include "framework/app/Application.h"
#include "framework/screens/TfrmFiltroPadrao.h"

namespace framework {

ShortcutSections ShortcutsCommand::filterDialogs() {
  ShortcutSections dialogs;
  if (TApplication* app = Application())
    for (const QPointer<toolkit::Form>& form : app->forms())
      if (auto* filter = qobject_cast<TfrmFiltroPadrao*>(form.data()))
        dialogs << qMakePair(filter->caption(), TfrmFiltroPadrao::dialogKeys(filter));
  return dialogs;
}

void ShortcutsCommand::run() const {
  // Without a screenKeys_ function the screen's list is empty; calling an empty std::function
  // would throw.
  framework::showShortcuts(screen_, filterDialogs(), screenKeys_ ? screenKeys_() : Keys{});
}

}  // namespace framework
