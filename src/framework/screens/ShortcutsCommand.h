// The "Atalhos" command of a grid screen (F1, the help button): the page with
// the screen's keys, then those of each filter dialog the application holds,
// since the screens open them (Ctrl+L) and the user meets their keys there.
#pragma once

#include "framework/widgets/TfrmAtalhos.h"

namespace framework {

class ShortcutsCommand {
 public:
  explicit ShortcutsCommand(QWidget* screen) : screen_(screen) {}
  void run() const;
  // A section per filter dialog of the application, titled by its caption,
  // in the order the dialogs were created.
  static ShortcutSections filterDialogs();

 private:
  QWidget* screen_;
};

}  // namespace framework
