// A radio button with the behaviour the screens rely on, which Qt's
// auto-exclusive radios lack:
//
// - The exclusive group is the radio buttons (of this class) with the same
//   parent widget, usually a group box. No QButtonGroup is involved and the
//   radio is not auto-exclusive, so code can leave a group with no radio
//   selected.
// - Selecting a radio that is not selected, by mouse, by the space key, by an
//   arrow key or by code, checks it, unchecks the other radios of its group
//   and then runs `onClick`. Selecting the selected radio runs nothing, and so
//   does unchecking one from code (`setChecked(false)`).
// - A click anywhere on the control selects it.
// - The arrow keys move the focus to the next (Down, Right) or previous (Up,
//   Left) enabled radio of the group in focus order, wrapping around, and
//   select it, as a click would.
// - `onKeyDown` sees every key press before the radio handles it, with the Qt
//   key code (F9 is Qt::Key_F9) by reference: setting it to 0 consumes the key,
//   another code makes the radio handle that key instead.
//
// Failures: `onClick` runs through toolkit::guarded when the selection comes
// from Qt (mouse, keyboard, QAbstractButton's own setChecked); when code calls
// this class's `setChecked(true)`, an exception from `onClick` propagates to
// that code, which is a handler with its own guard. The radio stays selected
// either way. `onKeyDown` runs through the guard; when it fails, the key is
// consumed.
#pragma once

#include <QList>
#include <QRadioButton>

#include <functional>

namespace toolkit {

class RadioButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit RadioButton(QWidget* parent = nullptr, const QString& name = {}, const QString& text = {});

  std::function<void(QObject* sender)> onClick;
  std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> onKeyDown;

  // Hides QAbstractButton::setChecked to give the code path the semantics above.
  void setChecked(bool checked);

  // The radios of this one's group (itself included) in focus order.
  QList<RadioButton*> group() const;

 protected:
  void nextCheckState() override;
  // The whole control takes the click, not only the circle and the caption.
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void uncheckOthers();
  void moveInGroup(int step);

  bool selectingFromCode_ = false;
};

}  // namespace toolkit
