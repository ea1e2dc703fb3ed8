// A query over the local database of the general data module (dtmDBGeral),
// read into a record set that grids and pick lists show.
//
// The query text is kept as its lines (SQL) and runs as those lines joined by
// "\n". Open() reads every row into Query(), a read-only record set, so a
// Close() and Open() reads the tables afresh. Fields declared on Query() are
// matched to the result's columns by name (the columns they do not name are
// left out); with no declared field, every column becomes a field. The set's
// rows carry no key, so its bookmarks mark rows by position.
#pragma once

#include "framework/localdb/dtmDBGeral.h"
#include "toolkit/RecordSet.h"

#include <QObject>
#include <QStringList>

class TADOIBQuery : public QObject {
  Q_OBJECT

 public:
  // Settings a layout states. They document how the query is meant to be read
  // and change nothing: rows are always read in full, client-side, read-only.
  enum TLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
  enum TCursorLocation { clUseServer, clUseClient };
  enum TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };

  explicit TADOIBQuery(QObject* parent = nullptr);

  QStringList SQL;
  TLockType LockType = ltReadOnly;
  TCursorLocation CursorLocation = clUseClient;
  TCursorType CursorType = ctKeyset;
  int CacheSize = 1;
  int MaxRecords = 0;  // 0: no limit
  // The handles of dtmDBGeral the layout links the query to (documentation).
  const TDBGeralHandle* Connection = nullptr;
  const TDBGeralHandle* Database = nullptr;
  const TDBGeralHandle* Transaction = nullptr;

  // Runs the query; does nothing when it is already open. A database that
  // cannot be opened or a query that fails raises toolkit::Error with the
  // driver's reason; so does a value of a numeric field that is no number
  // (naming the field and the row). The record set then keeps what it had.
  void Open();
  void Close();
  bool Active() const { return set_->active(); }
  toolkit::RecordSet* Query() const { return set_; }

 private:
  toolkit::RecordSet* set_;
};
