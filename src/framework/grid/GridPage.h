// One tab of a grid screen as the screen's commands, its server work and its
// parts (totals, remembered layout, export) see it: the tab, its record set's
// data source, the grid over it and the memo where the user edits a row, the
// menu item that marks it, and what the application server does for it.
//
// A screen describes each tab once (TfrmPadraoGrid::setPage); from then on
// the commands, the refresh, the store after a post and the parts act on
// whichever page is shown, and no handler names a tab's members again.
#pragma once

#include "framework/grid/RowsPeriod.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TMenuItem;
class TNetConnection;
class TTabSheet;

namespace toolkit {
class DataGrid;
class DataMemo;
class DataSource;
class RecordSet;
}  // namespace toolkit

namespace framework {

struct GridPage {
  TTabSheet* sheet = nullptr;
  toolkit::DataSource* source = nullptr;
  toolkit::DataGrid* grid = nullptr;
  // Where the user edits the current row: the edit command is offered only
  // while this memo is the screen's active control. Null: anywhere.
  toolkit::DataMemo* memo = nullptr;
  // What the memo's caption calls its field (the export's title of that
  // column); empty: the field's label.
  QString memoTitle{};
  // Checked exactly while this page is shown; null when the screen has none.
  TMenuItem* tabItem = nullptr;
  // The fields the totals sum; empty: the grid's value columns (GridTotals).
  QStringList totalFields{};
  // What the rows are, in the user's words ("Rescisão de 01/01/2023 a
  // 31/12/2023"): heads an export's pages. Null: nothing said.
  std::function<QString()> describeRows{};
  // The same period as days (the summary's months and years run over it).
  // Null, or unknown days: the rows' own first and last.
  std::function<RowsPeriod()> periodOfRows{};

  // The application server behind the page's set.
  TNetConnection* server = nullptr;
  // The read that fills the set, and its arguments as they stand at each
  // refresh (they may raise when they cannot be had).
  QString loadMethod{};
  std::function<QVariantList()> loadArguments{};
  // The method that takes the set's change set after each post.
  QString storeMethod{};
  // The screen's flag for this page: a store failed and its changes are still
  // pending. Set by a store until the server has taken them; cleared by a
  // successful store and whenever the set's rows are replaced or dropped.
  bool* notStored = nullptr;

  toolkit::RecordSet* dataSet() const;
};

}  // namespace framework
