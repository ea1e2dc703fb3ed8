/*
 * A row of ten buttons that drives the record set of a data source and enables just those that
 * apply to its present state. A press goes through click() to act(), which calls the matching
 * method of the set, then to the optional onClick callback, and ends in updateButtons(). The
 * source's signals lead to updateButtons() as well, so moves and edits made elsewhere show here
 * too. No state is kept about the set; it is read afresh each time.
 */
#include "toolkit/DataNavigator.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/StyleIcon.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace toolkit {

namespace {
struct ButtonLook {
  const char* name;
  QStyle::StandardPixmap icon;
  const char* hint;
};
// The order matters: the constructor turns a row's index into the NavButton it serves, so a row
// moved here would put its icon and hint on another action.
constexpr ButtonLook kLooks[] = {
    {"First", QStyle::SP_MediaSkipBackward, "Primeiro registro"},
    {"Prior", QStyle::SP_MediaSeekBackward, "Registro anterior"},
    {"Next", QStyle::SP_MediaSeekForward, "Próximo registro"},
    {"Last", QStyle::SP_MediaSkipForward, "Último registro"},
    {"Insert", QStyle::SP_FileDialogNewFolder, "Incluir registro"},
    {"Delete", QStyle::SP_TrashIcon, "Excluir registro"},
    {"Edit", QStyle::SP_FileDialogDetailedView, "Alterar registro"},
    {"Post", QStyle::SP_DialogApplyButton, "Confirmar alteração"},
    {"Cancel", QStyle::SP_DialogCancelButton, "Cancelar alteração"},
    {"Refresh", QStyle::SP_BrowserReload, "Atualizar dados"},
};
}  // namespace

DataNavigator::DataNavigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < 10; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1("btn") + QString::fromLatin1(kLooks[i].name));
    b->setIcon(styleIcon(kLooks[i].icon, b, b->iconSize().width()));
    b->setToolTip(QString::fromUtf8(kLooks[i].hint));
    b->setAccessibleName(b->toolTip());  // icon only: read by its hint
    b->setAutoRaise(false);
    // A click leaves the keyboard focus where it was, for instance in the editor the user is
    // typing in.
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
    const auto which = static_cast<NavButton>(i);
    // Captures which by value, since the loop variable is gone by the time the button is clicked.
    connect(b, &QToolButton::clicked, this, [this, which] { click(which); });
    buttons_[i] = b;
  }
  layout->addStretch();
  updateButtons();
}

QAbstractButton* DataNavigator::button(NavButton which) const { return buttons_[static_cast<int>(which)]; }

void DataNavigator::setDataSource(DataSource* source) {
  if (source == source_) return;
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &DataSource::stateChanged, this, &DataNavigator::updateButtons);
    connect(source_, &DataSource::cursorMoved, this, &DataNavigator::updateButtons);
    connect(source_, &DataSource::contentReset, this, &DataNavigator::updateButtons);
    connect(source_, &DataSource::orderChanged, this, &DataNavigator::updateButtons);
    connect(source_, &DataSource::dataSetChanged, this, &DataNavigator::updateButtons);
    // The QPointer is null by then, so updateButtons() finds no set and disables every button.
    connect(source_, &QObject::destroyed, this, &DataNavigator::updateButtons);
  }
  updateButtons();
}

// Without a set, or with a closed one, active is false and each condition below fails, without
// bof() or eof() being asked. In an open, modifiable set under edit, Post and Cancel are on and
// Edit is off; back in browsing it is the reverse, with Edit also needing a row.
void DataNavigator::updateButtons() {
  RecordSet* set = source_ ? source_->dataSet() : nullptr;
  const bool active = set && set->active();
  const bool editing = active && (set->state() == DataSetState::Edit || set->state() == DataSetState::Insert);
  const bool modifiable = active && set->canModify();
  const bool empty = !active || set->isEmpty();
  auto enable = [&](NavButton b, bool on) { button(b)->setEnabled(on); };
  enable(NavButton::First, active && !set->bof());
  enable(NavButton::Prior, active && !set->bof());
  enable(NavButton::Next, active && !set->eof());
  enable(NavButton::Last, active && !set->eof());
  enable(NavButton::Insert, modifiable);
  enable(NavButton::Delete, modifiable && !empty);
  enable(NavButton::Edit, modifiable && !editing && !empty);
  enable(NavButton::Post, modifiable && editing);
  enable(NavButton::Cancel, modifiable && editing);
  enable(NavButton::Refresh, active);
}

// Does nothing without a set, but does not test whether the action applies now; that rests on the
// enabled state of the buttons.
void DataNavigator::act(NavButton which) {
  RecordSet* set = source_ ? source_->dataSet() : nullptr;
  if (!set) return;
  switch (which) {
    case NavButton::First: set->first(); break;
    case NavButton::Prior: set->prior(); break;
    case NavButton::Next: set->next(); break;
    case NavButton::Last: set->last(); break;
    case NavButton::Insert: set->insert(); break;
    case NavButton::Delete: set->remove(); break;
    case NavButton::Edit: set->edit(); break;
    case NavButton::Post: set->post(); break;
    case NavButton::Cancel: set->cancel(); break;
    case NavButton::Refresh: set->refresh(); break;
  }
}

// Both calls share one guarded() block, so when the action raises, onClick is not reached. Without
// a set act() just returns, and onClick still runs.
void DataNavigator::click(NavButton which) {
  guarded([&] {
    act(which);
    if (onClick) onClick(this, which);
  });
  updateButtons();
}

}  // namespace toolkit
