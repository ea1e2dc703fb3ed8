// Drops the user's input meant for any window but one (none: every window),
// refuses to close the others, and keeps window activation from reaching
// them, for as long as it lives. Esc, when `onEscape` is given, runs it
// instead of reaching anything.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace framework {

class InputBlock : public QObject {
 public:
  explicit InputBlock(QWidget* allowed, std::function<void()> onEscape = {});
  ~InputBlock() override;
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool isAllowed(QObject* watched) const;

  QPointer<QWidget> allowed_;
  std::function<void()> onEscape_;
};

}  // namespace framework
