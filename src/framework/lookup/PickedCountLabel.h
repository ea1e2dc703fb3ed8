// How many keys a criterion's pick list left in its list, shown beside the
// criterion's "Lista" radio: a short "(3)" on the screen, the words ("3
// clientes selecionados") as the label's tooltip and accessible name and as
// the radio's accessible description, so that a screen reader says them with
// the radio.
//
// The label shows only while the radio is selected and the list holds at
// least one key; it counts the keys as the pick list reads them
// (framework::pickedKeys). It takes no focus, so it is no tab stop, and the
// radio's handlers see nothing of it. The screen calls setList
// whenever the list may have changed (a lookup, loaded options, a restore);
// the radio's own changes it follows by itself.
#pragma once

#include <QLabel>
#include <QPointer>

class QAbstractButton;

namespace framework {

class PickedCountLabel : public QLabel {
  Q_OBJECT

 public:
  // `one` is the words for a single key ("1 cliente selecionado"); `many`
  // those for more, with %1 for the count ("%1 clientes selecionados").
  PickedCountLabel(QWidget* parent, const QString& name, QAbstractButton* lista, const QString& one,
                   const QString& many);

  void setList(const QString& list);

  int count() const { return count_; }
  // The words for the current count; empty for none.
  QString words() const;

 private:
  void refresh();

  QPointer<QAbstractButton> lista_;
  QString one_;
  QString many_;
  int count_ = 0;
};

}  // namespace framework
