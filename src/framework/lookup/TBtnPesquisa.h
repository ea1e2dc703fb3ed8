// The lookup button of the filter screens: 21 x 21, a magnifier glyph with its
// own disabled image, the hint as tooltip. `Associate` is the control it
// belongs to (the "Lista" radio of its box) and `DataSource` the source whose
// rows its lookup picks from; both are for the screens to read and set, the
// button itself only keeps them.
#pragma once

#include <QPointer>
#include <QToolButton>

#include <functional>

namespace toolkit {
class DataSource;
}

class TBtnPesquisa : public QToolButton {
  Q_OBJECT

 public:
  explicit TBtnPesquisa(QWidget* parent, const QString& name, const QString& hint = {});

  QPointer<QWidget> Associate;
  toolkit::DataSource* DataSource = nullptr;

  // Runs through toolkit::guarded on a click of the user.
  std::function<void(QObject* sender)> onClick;

  // The click action at once, as for a click, also when the button is disabled
  // (the F9 key of the associated radio relies on that). Called from code, an
  // exception of `onClick` propagates to the caller.
  void Click();

  // The glyph: the normal image and the disabled one, 16 x 16.
  static QIcon glyph();
};
