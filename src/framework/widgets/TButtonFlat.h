// The flat toolbar button of the screens: a two-state glyph (normal and
// disabled), the hint as a tooltip, and a click handler.
#pragma once

#include <QToolButton>

#include <functional>

class TButtonFlat : public QToolButton {
  Q_OBJECT

 public:
  explicit TButtonFlat(QWidget* parent, const QString& name, const QString& hint = {}, const QIcon& glyph = {});

  std::function<void(QObject* sender)> onClick;

  // The click action at once, as for a click of the user (also when disabled:
  // callers that mean a user's click check the state themselves).
  void Click();

  void setGeometryAt(int left, int top, int width = 25, int height = 25);
};
