// Paints the data grid's cells, shaping each text once.
//
// The style's own item painting lays a cell's text out two or three times on
// every paint (to measure it, to elide it, to draw it), and most of a page's
// time went there. This delegate keeps, per column, the laid-out text of the
// cells it painted, keyed by the text, for the column's width: a repaint of a
// text seen before draws glyphs already shaped. The background, the selection
// and the focus frame are still the style's (drawn as an item with no text),
// and the text sits where the style puts it: the same look, cell for cell.
//
// A text is elided only when it is wider than its cell, and such a cell shows
// its full text as its tooltip. A column's texts are dropped when it changes
// width, and all of them when the grid's font changes. Texts with line breaks
// and right-to-left cells go to the style's painting, as before.
#pragma once

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QTextLayout;

namespace toolkit {

class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit GridCellDelegate(QObject* parent = nullptr);
  ~GridCellDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // Drops the texts kept for one column (it changed width) or for all.
  void forgetColumn(int column);
  void forgetAll();
  // How many laid-out texts the column keeps now.
  int keptTexts(int column) const;

 private:
  struct Laid;
  struct ColumnTexts {
    int width = -1;  // the text room the texts were laid out for
    Qt::Alignment alignment;
    QHash<QString, std::shared_ptr<Laid>> texts;
  };

  const Laid& laidOut(int column, const QString& text, const QStyleOptionViewItem& option, int room) const;
  static int textMargin(const QWidget* widget);
  void drawText(QPainter* painter, const QStyleOptionViewItem& item, const QString& text) const;
  static void drawFocus(QPainter* painter, const QStyleOptionViewItem& item, const QStyle* style);
  bool idleFaceIsBlank(const QStyleOptionViewItem& face, QStyle* style) const;

  mutable std::vector<ColumnTexts> columns_;
  // What every kept text was laid out with; a change drops them all.
  mutable QFont font_;
  mutable Qt::TextElideMode elideMode_ = Qt::ElideRight;
  // Whether the style paints nothing for an idle item's face in this state.
  mutable QPointer<QStyle> idleStyle_;
  mutable QStyle::State idleState_;
  mutable bool idleBlank_ = false;
};

}  // namespace toolkit
