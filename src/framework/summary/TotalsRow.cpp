/*
 * Restyles a grid once through its own properties; palette, font and row height are read at the
 * call, so later changes to them are not followed.
 */
#include "framework/summary/TotalsRow.h"

#include "toolkit/DataGrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

namespace framework {

void dressAsTotalsRow(toolkit::DataGrid* grid, bool scrollsAcross) {
  grid->setAccessibleName(QStringLiteral("Total"));
  grid->setFocusPolicy(Qt::NoFocus);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  QPalette plain = grid->palette();
  // Selection colours equal to the plain ones hide any highlight still drawn.
  plain.setColor(QPalette::Highlight, plain.color(QPalette::Base));
  plain.setColor(QPalette::HighlightedText, plain.color(QPalette::Text));
  grid->setPalette(plain);
  grid->horizontalHeader()->hide();
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (!scrollsAcross) grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont bold = grid->font();
  bold.setBold(true);
  grid->setFont(bold);
  // Row 24, frame 1 and bar 16 give 24 + 2 + 20 = 46 pixels, or 26 without the bar.
  const int scrollBar = scrollsAcross ? grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) + 4 : 0;
  grid->setFixedHeight(grid->verticalHeader()->defaultSectionSize() + 2 * grid->frameWidth() + scrollBar);
}

}  // namespace framework
