#include "toolkit/GridCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace toolkit {

namespace {

// A page shows a few dozen rows: this keeps many pages of a column's texts
// and bounds what a scroll through a million distinct ones holds.
constexpr int kKeptPerColumn = 1024;

bool oneLine(const QString& text) {
  for (QChar ch : text)
    if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator) return false;
  return true;
}

// One line of text laid out as the style lays out an item's text: no wrap,
// the given alignment within a line as wide as the room; its glyphs stay
// shaped for every later draw.
void layOut(QTextLayout& layout, const QString& text, const QFont& font, Qt::Alignment alignment, qreal lineWidth) {
  layout.setText(text);
  layout.setFont(font);
  QTextOption option;
  option.setWrapMode(QTextOption::ManualWrap);
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(alignment);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, 0));
  }
  layout.endLayout();
}

}  // namespace

// A cell's text as laid out for its column's room (elided when wider than
// it); `box` is what the style aligns in the cell.
struct GridCellDelegate::Laid {
  QTextLayout layout;
  QSize box;
  bool elided = false;
};

GridCellDelegate::GridCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
GridCellDelegate::~GridCellDelegate() = default;

int GridCellDelegate::textMargin(const QWidget* widget) {
  const QStyle* style = widget ? widget->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

void GridCellDelegate::forgetColumn(int column) {
  if (column >= 0 && column < int(columns_.size())) {
    columns_[std::size_t(column)].texts.clear();
    columns_[std::size_t(column)].width = -1;
  }
}

void GridCellDelegate::forgetAll() { columns_.clear(); }

int GridCellDelegate::keptTexts(int column) const {
  return column >= 0 && column < int(columns_.size()) ? int(columns_[std::size_t(column)].texts.size()) : 0;
}

const GridCellDelegate::Laid& GridCellDelegate::laidOut(int column, const QString& text,
                                                         const QStyleOptionViewItem& option, int room) const {
  if (!(option.font == font_) || option.textElideMode != elideMode_) {
    columns_.clear();
    font_ = option.font;
    elideMode_ = option.textElideMode;
  }
  if (column >= int(columns_.size())) columns_.resize(std::size_t(column) + 1);
  ColumnTexts& kept = columns_[std::size_t(column)];
  const Qt::Alignment alignment = QStyle::visualAlignment(Qt::LeftToRight, option.displayAlignment);
  if (kept.width != room || kept.alignment != alignment || kept.texts.size() >= kKeptPerColumn) {
    kept.texts.clear();
    kept.width = room;
    kept.alignment = alignment;
  }
  auto found = kept.texts.constFind(text);
  if (found != kept.texts.constEnd()) return **found;

  auto laid = std::make_shared<Laid>();
  layOut(laid->layout, text, option.font, alignment, room);
  const QTextLine line = laid->layout.lineAt(0);
  laid->elided = line.isValid() && line.naturalTextWidth() > room;
  // Elided, the shorter text is laid out and aligned as a whole one.
  if (laid->elided)
    layOut(laid->layout, QFontMetrics(option.font).elidedText(text, option.textElideMode, room), option.font,
           alignment, room);
  laid->box = laid->layout.boundingRect().size().toSize();
  return **kept.texts.insert(text, std::move(laid));
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant value = index.data(Qt::DisplayRole);
  if (value.metaType().id() != QMetaType::QString || option.direction == Qt::RightToLeft) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QString text = value.toString();
  if (!oneLine(text)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The grid's model gives a text and its alignment, no fonts, colours or
  // decorations: the item's face is the style's, drawn with no text.
  QStyleOptionViewItem item = option;
  item.index = index;
  item.styleObject = nullptr;
  const QVariant alignment = index.data(Qt::TextAlignmentRole);
  if (alignment.isValid()) item.displayAlignment = alignment.value<Qt::Alignment>();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The focus frame goes over the text, as the style draws it.
  QStyleOptionViewItem face = item;
  face.features &= ~QStyleOptionViewItem::HasDisplay;
  face.text.clear();
  face.state &= ~QStyle::State_HasFocus;
  if (!idleFaceIsBlank(face, style)) style->drawControl(QStyle::CE_ItemViewItem, &face, painter, widget);
  if (!text.isEmpty()) drawText(painter, item, text);
  if (item.state & QStyle::State_HasFocus) drawFocus(painter, item, style);
}

void GridCellDelegate::drawText(QPainter* painter, const QStyleOptionViewItem& item, const QString& text) const {
  const int margin = textMargin(item.widget);
  const QRect textRect = item.rect.adjusted(margin, 0, -margin, 0);
  const Laid& laid = laidOut(item.index.column(), text, item, textRect.width());

  QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(item.state & QStyle::State_Active)) group = QPalette::Inactive;
  const QRect layoutRect = QStyle::alignedRect(Qt::LeftToRight, item.displayAlignment, laid.box, textRect);
  const QPointF position = layoutRect.topLeft();
  // The laid-out text fits its room (elided when it did not): no clip needed.
  const QPen pen = painter->pen();
  painter->setPen(item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                : QPalette::Text));
  laid.layout.lineAt(0).draw(painter, position);
  painter->setPen(pen);
}

// Most cells are idle (not selected, not current, not under the mouse, no
// background of their own), and the common styles paint nothing for such an
// item's face: asking them costs much of a page's time. Whether this style
// does is seen once, on a small image, and asked again when the style changes.
bool GridCellDelegate::idleFaceIsBlank(const QStyleOptionViewItem& face, QStyle* style) const {
  constexpr QStyle::State busy = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
  if ((face.state & busy) || face.backgroundBrush.style() != Qt::NoBrush ||
      (face.features & QStyleOptionViewItem::Alternate))
    return false;
  if (idleStyle_ != style || idleState_ != face.state) {
    QImage probe(8, 8, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    QStyleOptionViewItem sample = face;
    sample.rect = probe.rect();
    {
      QPainter p(&probe);
      style->drawControl(QStyle::CE_ItemViewItem, &sample, &p, face.widget);
    }
    idleBlank_ = true;
    for (int y = 0; y < probe.height() && idleBlank_; ++y)
      for (int x = 0; x < probe.width() && idleBlank_; ++x) idleBlank_ = qAlpha(probe.pixel(x, y)) == 0;
    idleStyle_ = style;
    idleState_ = face.state;
  }
  return idleBlank_;
}

// The style's focus frame of an item (as its own item painting draws it).
void GridCellDelegate::drawFocus(QPainter* painter, const QStyleOptionViewItem& item, const QStyle* style) {
  QStyleOptionFocusRect focus;
  focus.QStyleOption::operator=(item);
  focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, item.widget);
  focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
  const QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  focus.backgroundColor =
      item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
  painter->save();
  painter->setClipRect(item.rect);
  style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, item.widget);
  painter->restore();
}

bool GridCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid() ||
      index.data(Qt::ToolTipRole).isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QVariant value = index.data(Qt::DisplayRole);
  const QString text = value.toString();
  bool elided = false;
  if (value.metaType().id() == QMetaType::QString && oneLine(text) && !text.isEmpty()) {
    QStyleOptionViewItem item = option;
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    if (alignment.isValid()) item.displayAlignment = alignment.value<Qt::Alignment>();
    const int margin = textMargin(option.widget ? option.widget : view);
    elided = laidOut(index.column(), text, item, item.rect.width() - 2 * margin).elided;
  }
  if (!elided) {
    QToolTip::hideText();
    event->ignore();
    return false;
  }
  QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
  return true;
}

}  // namespace toolkit
