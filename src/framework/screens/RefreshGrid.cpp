/*
 * Puts the text of memos in mid-edit into their fields first and repaints the grids last, so that
 * the repaint already draws the new values.
 */
#include "framework/screens/RefreshGrid.h"

#include "toolkit/DataGrid.h"
#include "toolkit/DataMemo.h"

#include <QWidget>

void RefreshGrid(QWidget* form) {
  if (!form) return;
  for (toolkit::DataMemo* memo : form->findChildren<toolkit::DataMemo*>()) {
    toolkit::DataSource* source = memo->dataSource();
    toolkit::RecordSet* set = source ? source->dataSet() : nullptr;
    if (!set || memo->dataField().isEmpty()) continue;
    if (set->state() != toolkit::DataSetState::Edit && set->state() != toolkit::DataSetState::Insert) continue;
    toolkit::Field* field = set->findField(memo->dataField());
    if (!field || field->readOnly()) continue;
    const QString shown = memo->toPlainText();
    // A field that already holds the text is not set again, which spares it a change that changes
    // nothing.
    if (field->text() != shown) field->setText(shown);
  }
  for (toolkit::DataGrid* grid : form->findChildren<toolkit::DataGrid*>()) grid->viewport()->repaint();
}
