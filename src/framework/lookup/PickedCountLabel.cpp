/*
 * Keeps a key count beside a radio button. setList counts the keys through pickedKeys, and both it
 * and the radio's toggled signal end in refresh, which derives text, tooltip, accessible strings
 * and visibility from the count and the radio's state.
 */
#include "framework/lookup/PickedCountLabel.h"

#include "framework/lookup/PesquisaLista.h"

#include <QAbstractButton>

namespace framework {

PickedCountLabel::PickedCountLabel(QWidget* parent, const QString& name, QAbstractButton* lista, const QString& one,
                                   const QString& many)
    : QLabel(parent), lista_(lista), one_(one), many_(many) {
  setObjectName(name);
  setFocusPolicy(Qt::NoFocus);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hide();
  if (lista_) connect(lista_, &QAbstractButton::toggled, this, [this] { refresh(); });
}

void PickedCountLabel::setList(const QString& list) {
  count_ = static_cast<int>(pickedKeys(list).size());
  refresh();
}

QString PickedCountLabel::words() const {
  if (count_ <= 0) return {};
  return count_ == 1 ? one_ : many_.arg(count_);
}

void PickedCountLabel::refresh() {
  // The QPointer turns null once the radio is destroyed, so the next refresh hides the label.
  const bool shown = count_ > 0 && lista_ && lista_->isChecked();
  const QString said = shown ? words() : QString();
  setText(shown ? QStringLiteral("(%1)").arg(count_) : QString());
  setToolTip(said);
  setAccessibleName(said);
  if (lista_) lista_->setAccessibleDescription(said);
  setVisible(shown);
}

}  // namespace framework
