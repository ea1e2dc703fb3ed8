/*
 * Selects a radio along two paths: a selection made through Qt is finished by the toggled handler,
 * one made by code by setChecked, and selectingFromCode_ keeps the handler out of the second. Both
 * paths clear the siblings before they run onClick, so the handler finds the group settled. Key
 * presses pass through onKeyDown first and then either move within the group, ending in a click on
 * the next radio, or go on to Qt's own handling.
 */
#include "toolkit/RadioButton.h"

#include "toolkit/AccessibleRoles.h"

#include "toolkit/ErrorReport.h"

#include <QKeyEvent>
#include <QPointer>

namespace toolkit {

RadioButton::RadioButton(QWidget* parent, const QString& name, const QString& text) : QRadioButton(text, parent) {
  setObjectName(name);
  installAccessibleRoles();  // a radio button to a screen reader, not auto-exclusive as it is
  setAutoExclusive(false);
  // Every way of checking the radio from Qt ends here; the code path of
  // setChecked runs its own steps so that failures reach its caller.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    if (!on || selectingFromCode_) return;
    guarded([this] {
      // Each sibling cleared here emits toggled(false), which its own handler drops at the first
      // test.
      uncheckOthers();
      if (onClick) onClick(this);
    });
  });
}

void RadioButton::setChecked(bool checked) {
  if (checked == isChecked()) return;
  if (!checked) {
    QAbstractButton::setChecked(false);
    return;
  }
  // QAbstractButton::setChecked emits toggled before it returns, so the flag must be up during the
  // call or onClick would run twice.
  selectingFromCode_ = true;
  QAbstractButton::setChecked(true);
  selectingFromCode_ = false;
  uncheckOthers();
  if (onClick) onClick(this);
}

QList<RadioButton*> RadioButton::group() const {
  QList<RadioButton*> radios;
  QWidget* parent = parentWidget();
  if (!parent) return {const_cast<RadioButton*>(this)};
  // Walk the focus chain once around, so the order follows the tab order.
  QWidget* w = const_cast<RadioButton*>(this);
  do {
    if (auto* radio = qobject_cast<RadioButton*>(w); radio && radio->parentWidget() == parent) radios.append(radio);
    w = w->nextInFocusChain();
  } while (w && w != this);
  return radios;
}

void RadioButton::uncheckOthers() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  for (RadioButton* other : parent->findChildren<RadioButton*>(Qt::FindDirectChildrenOnly))
    if (other != this && other->isChecked()) other->QAbstractButton::setChecked(false);
}

void RadioButton::nextCheckState() {
  // A click on the selected radio leaves it selected.
  if (!isChecked()) QAbstractButton::setChecked(true);
}

bool RadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void RadioButton::moveInGroup(int step) {
  QList<RadioButton*> radios;
  for (RadioButton* radio : group())
    if (radio == this || (radio->isEnabled() && radio->isVisibleTo(parentWidget()))) radios.append(radio);
  if (radios.size() < 2) return;
  const qsizetype at = radios.indexOf(this);
  // Adding the size keeps the left operand from going negative: with 3 radios, at 0 and step -1,
  // (0 - 1 + 3) % 3 is 2.
  RadioButton* next = radios[(at + step + radios.size()) % radios.size()];
  next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  next->click();
}

void RadioButton::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  if (onKeyDown) {
    // The handler may delete this radio, after which neither members nor the event's default
    // handling may be touched.
    QPointer<RadioButton> alive(this);
    bool done = false;
    guarded([&] {
      onKeyDown(this, key, event->modifiers());
      done = true;
    });
    if (!alive) return;
    if (!done || key == 0) {
      event->accept();
      return;
    }
  }
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      moveInGroup(-1);
      event->accept();
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
      moveInGroup(1);
      event->accept();
      return;
    default:
      break;
  }
  if (key == event->key()) {
    QRadioButton::keyPressEvent(event);
    return;
  }
  // The event's key cannot be changed in place, so a copy carries the new key, without text, and
  // its accepted state is handed back.
  QKeyEvent replaced(event->type(), key, event->modifiers(), QString(), event->isAutoRepeat(), event->count());
  QRadioButton::keyPressEvent(&replaced);
  event->setAccepted(replaced.isAccepted());
}

}  // namespace toolkit
