/*
 * Keeps a row of buttons in step with the filter conditions of the active page's record set. A
 * change of the filters and a change of tab both lead to showConditions(), which discards every
 * widget and builds the row anew. The buttons only call the filters; redrawing is left to the
 * changed signal.
 */
#include "framework/grid/GridFilterBar.h"

#include "framework/grid/GridPages.h"
#include "framework/grid/RowFilter.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace framework {

// Both references are kept, so the pages and the filters must outlive the bar.
GridFilterBar::GridFilterBar(QWidget* parent, GridPages& pages, RowFilters& filters)
    : QFrame(parent), pages_(pages), filters_(filters) {
  setObjectName(QStringLiteral("panFiltros"));
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 1, 4, 1);
  layout->setSpacing(4);
  connect(&filters_, &RowFilters::changed, this, [this] { showConditions(); });
  connect(pages_.control(), &QTabWidget::currentChanged, this, [this] { showConditions(); });
  // Neither signal reports the state at construction, so it is shown here once.
  showConditions();
}

void GridFilterBar::showConditions() {
  auto* box = static_cast<QHBoxLayout*>(layout());
  while (QLayoutItem* item = box->takeAt(0)) {
    // Later: a button may be the one whose click got here.
    if (QWidget* w = item->widget()) {
      // deleteLater() acts only back in the event loop; until then the old button would stay
      // visible beside the new ones.
      w->hide();
      w->deleteLater();
    }
    // takeAt() hands over the layout item alone, so it is deleted apart from its widget; the
    // closing stretch has no widget.
    delete item;
  }
  toolkit::RecordSet* set = pages_.active().dataSet();
  const std::vector<FilterCondition>& conditions = filters_.conditionsOf(set);
  setVisible(!conditions.empty());
  if (conditions.empty()) return;
  auto* label = new QLabel(QStringLiteral("Filtros:"), this);
  box->addWidget(label);
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("btnFiltro%1").arg(i + 1));
    b->setText(QStringLiteral("%1  ✕").arg(conditions[i].describe()));
    b->setToolTip(QStringLiteral("Remove este filtro"));
    b->setAutoRaise(true);
    // The slot keeps the position from this build: btnFiltro2 removes index 1. Positions shift
    // after a removal, hence the full rebuild on each change.
    connect(b, &QToolButton::clicked, this, [this, set, i] { toolkit::guarded([&] { filters_.remove(set, i); }); });
    box->addWidget(b);
  }
  auto* clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("btnLimparFiltros"));
  clear->setText(QStringLiteral("Limpar filtros"));
  clear->setAutoRaise(true);
  connect(clear, &QToolButton::clicked, this, [this, set] { toolkit::guarded([&] { filters_.clear(set); }); });
  box->addWidget(clear);
  box->addStretch(1);
}

}  // namespace framework
