/*
 * Answers Qt's accessibility queries for radio buttons and forms. installAccessibleRoles registers
 * roleFactory, which picks an adapter by class name; the adapter reads the live widget at each
 * query and leaves what it does not override to QAccessibleWidget.
 */
#include "toolkit/AccessibleRoles.h"

#include "toolkit/Form.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace toolkit {

namespace {

// Doubled ampersands are set aside first, or removing the single ones would take them too: "A &&
// &B" ends as "A & B".
QString captionText(QString text) {
  // "&Lista" reads "Lista"; "&&" is one ampersand.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

class RadioAccessible : public QAccessibleWidget {
 public:
  explicit RadioAccessible(QAbstractButton* radio) : QAccessibleWidget(radio, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    // An accessible name set on the widget wins over its caption.
    if (t == QAccessible::Name && radio()->accessibleName().isEmpty()) return captionText(radio()->text());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = radio()->isChecked();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // Press and toggle both go through click(), so the button reacts as it does to the mouse.
    if (action == pressAction() || action == toggleAction())
      radio()->click();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  QAbstractButton* radio() const { return static_cast<QAbstractButton*>(widget()); }
};

class FormAccessible : public QAccessibleWidget {
 public:
  explicit FormAccessible(Form* form) : QAccessibleWidget(form, QAccessible::Window) {}

  QAccessible::Role role() const override {
    const QWidget* w = widget();
    if (w->isWindow() && (w->windowType() == Qt::Dialog || w->windowType() == Qt::Sheet ||
                          static_cast<const Form*>(w)->isModal() || w->isModal()))
      return QAccessible::Dialog;
    return QAccessible::Window;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* roleFactory(const QString& className, QObject* object) {
  // By name: the factory needs no more of RadioButton than its being a button.
  if (className == QLatin1String("toolkit::RadioButton"))
    if (auto* radio = qobject_cast<QAbstractButton*>(object)) return new RadioAccessible(radio);
  // Qt asks again with the name of each base class, so a class derived from Form arrives here too.
  // Null leaves the object to other factories.
  if (className == QLatin1String(Form::staticMetaObject.className())) return new FormAccessible(static_cast<Form*>(object));
  return nullptr;
}

}  // namespace

void installAccessibleRoles() {
  // The static's initialiser runs once, so repeated calls do not stack up factories.
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace toolkit
