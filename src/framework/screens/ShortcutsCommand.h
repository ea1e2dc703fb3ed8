// The "Atalhos" command of a grid screen (F1, the help button): the page with
// the screen's keys, then those of each filter dialog the application holds,
// since the screens open them (Ctrl+L) and the user meets their keys there.
#pragma once

#include "framework/widgets/TfrmAtalhos.h"

#include <functional>

namespace framework {

class ShortcutsCommand {
 public:
  using Keys = QList<QPair<QString, QString>>;
  // `screenKeys`: what the screen's own key handling does, read at each run.
  explicit ShortcutsCommand(QWidget* screen, std::function<Keys()> screenKeys = {})
      : screen_(screen), screenKeys_(std::move(screenKeys)) {}
  void run() const;
  // A section per filter dialog of the application, titled by its caption,
  // in the order the dialogs were created.
  static ShortcutSections filterDialogs();

 private:
  QWidget* screen_;
  std::function<Keys()> screenKeys_;
};

}  // namespace framework
