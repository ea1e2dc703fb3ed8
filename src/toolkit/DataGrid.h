// A read-only grid over a data source's record set, with declared columns.
//
// Cells come from each field's displayText() for that cell's row, read in a
// RecordSet::RowScope, so display-text handlers run per cell and the set's
// cursor never moves for painting. Rows have one fixed height, so any number
// of rows scrolls without measuring them. The grid's current row follows the
// set's cursor, and moving the grid's current row (click, arrows) moves the
// cursor; when that move fails (a post refused, an afterPost that raises) the
// error goes to the report and the grid snaps back to the cursor.
#pragma once

#include "toolkit/DataSource.h"

#include <QPointer>
#include <QTableView>

namespace toolkit {

class DataGridModel;

class DataGrid : public QTableView, public DataLink {
  Q_OBJECT

 public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  void setDataSource(DataSource* source);
  DataSource* dataSource() const { return source_; }

  // widthPixels -1: the field's display width in average characters;
  // an empty title: the field's display label.
  void addColumn(const QString& fieldName, int widthPixels = -1, const QString& title = {},
                 Qt::Alignment titleAlignment = Qt::AlignLeft);
  void clearColumns();
  int columnCountDeclared() const;
  QString columnFieldName(int column) const;
  QString columnTitle(int column) const;  // as shown now
  int columnWidthPixels(int column) const { return columnWidth(column); }
  // The text a cell shows (what the model gives the view).
  QString cellText(int row, int column) const;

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

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void followCursor();
  void rebuild();
  int defaultWidth(const QString& fieldName) const;

  QPointer<DataSource> source_;
  DataGridModel* model_;
  bool syncing_ = false;
  bool rowLines_ = true, columnLines_ = true;
};

}  // namespace toolkit
