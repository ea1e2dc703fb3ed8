// A read-only grid over a data source's record set, with declared columns.
//
// Cells come from each field's displayText() for that cell's row, read in a
// RecordSet::RowScope, so display-text handlers run per cell and the set's
// cursor never moves for painting. Rows have one fixed height, so any number
// of rows scrolls without measuring them. The grid's current row follows the
// set's cursor (the current column stays the user's, a reload included), and
// moving the grid's current row (click, arrows) moves the cursor; when that move fails (a post refused, an afterPost that raises) the
// error goes to the report and the grid snaps back to the cursor.
//
// The user may resize and move columns; what they set survives every reload
// of the set (a reload resets Qt's header) until restoreDeclaredLayout().
// Ctrl+C copies the selected cells, or the current row when one cell is
// selected, as tab-separated display texts (rows by line), for a spreadsheet.
//
// A click on a column's title sorts the rows by that column's field (the
// record set's shown order, RowOrder.h), a second click sorts them down, a
// third gives back the order they came in; the title shows an arrow while its
// column sorts. The grid's rows are the set's shown positions: row r of the
// grid is the set's row rowAt(r), so the cursor keeps its row through a sort.
#pragma once

#include "toolkit/DataSource.h"

#include <QPointer>
#include <QTableView>

#include <vector>

namespace toolkit {

class DataGridModel;
class GridCellDelegate;

class DataGrid : public QTableView, public DataLink {
  Q_OBJECT

 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  void setDataSource(DataSource* source);
  DataSource* dataSource() const { return source_; }
  // The record set it shows; null without a source or a set.
  RecordSet* dataSet() const { return source_ ? source_->dataSet() : nullptr; }

  // widthPixels -1: the field's display width in average characters;
  // an empty title: the field's display label.
  void addColumn(const QString& fieldName, int widthPixels = -1, const QString& title = {},
                 Qt::Alignment titleAlignment = Qt::AlignLeft);
  void clearColumns();
  // Drops a declared column (the user's order of the others stays).
  void removeColumn(int column);
  // A column the user hid stays declared, out of sight (and of
  // visibleColumns()), through reloads; part of the layout.
  void setColumnHidden(int column, bool hidden);
  bool isColumnHidden(int column) const;
  int columnCountDeclared() const;
  QString columnFieldName(int column) const;
  QString columnTitle(int column) const;  // as shown now
  int columnWidthPixels(int column) const { return columnWidth(column); }
  // The text a cell shows (what the model gives the view); `row` counts the
  // rows as shown.
  QString cellText(int row, int column) const;
  // The field behind a declared column in the bound set, or null.
  Field* columnField(int column) const;

  // Declared columns as the user sees them: logical indexes in visual order,
  // hidden sections left out.
  std::vector<int> visibleColumns() const;

  // The columns' order and widths as shown, in visual order; applied back by
  // setColumnLayout (unknown fields are skipped, columns it does not name keep
  // their place after the named ones).
  struct ColumnState {
    QString fieldName;
    int width;
    bool hidden = false;
  };
  std::vector<ColumnState> columnLayout() const;
  void setColumnLayout(const std::vector<ColumnState>& layout);
  // Back to the declared order and widths, every column shown.
  void restoreDeclaredLayout();
  // No column moved, resized or hidden from its declaration.
  bool layoutIsDeclared() const;

  // What Ctrl+C puts on the clipboard.
  QString copyText() const;
  void copyToClipboard() const;

  // Grid lines: QTableView draws row and column lines together, so the grid
  // shows lines when either option is on.
  void setRowLines(bool on);
  void setColumnLines(bool on);
  bool rowLines() const { return rowLines_; }
  bool columnLines() const { return columnLines_; }
  void setTitleFont(const QFont& font);
  void setRowSelect(bool wholeRow);
  void setRowIndicator(bool shown);

  bool focusField(const Field& field) override;

  // How many laid-out texts the cells of a column keep for their next paint
  // (GridCellDelegate.h); a column that changes width starts again.
  int keptCellTexts(int column) const;

  // The declared column whose field the set is sorted by (-1: none), and
  // whether it sorts down.
  int sortColumn() const;
  bool sortDescending() const;
  // What a click on the column's title does: up, down, as the rows came
  // (one column: the others leave the sort).
  void titleClicked(int column);
  // Shift+click: the column joins the sort as a further key (up, then down,
  // then out), its rank shown in its title; on the first key, a click.
  void titleShiftClicked(int column);

 signals:
  // The user (or setColumnLayout/restoreDeclaredLayout) moved or resized a column.
  void columnLayoutChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void followCursor();
  void rebuild();
  void applyLayout();
  int declaredWidth(int column) const;
  int defaultWidth(const QString& fieldName) const;
  void sectionResized(int logical, int oldSize, int newSize);
  void sectionMoved();
  void showSortIndicator();

  QPointer<DataSource> source_;
  DataGridModel* model_;
  GridCellDelegate* cells_;
  bool syncing_ = false;
  bool applyingLayout_ = false;
  bool titleShift_ = false;  // the last press on a title held Shift
  // The user's order (logical indexes in visual order); empty: as declared.
  std::vector<int> order_;
  // The column of the last current cell, kept across reloads of the set.
  int currentColumn_ = 0;
  bool rowLines_ = true, columnLines_ = true;
};

}  // namespace toolkit
