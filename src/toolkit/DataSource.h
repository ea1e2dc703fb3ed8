// The link between a record set and the data-aware controls that show it.
#pragma once

#include "toolkit/RecordSet.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace toolkit {

// Implemented by the data-aware controls, so that a field can ask the control
// that shows it to take the focus (Field::focusControl).
class DataLink {
 public:
  virtual ~DataLink() = default;
  // Takes the focus when this control shows `field`; returns whether it did.
  virtual bool focusField(const Field& field) = 0;
};

class DataSource : public QObject {
  Q_OBJECT

 public:
  explicit DataSource(QObject* parent = nullptr);
  ~DataSource() override;

  // Swapping the set counts as a state change (stateChanged, onStateChange).
  void setDataSet(RecordSet* set);
  RecordSet* dataSet() const { return set_; }
  // Typing into a control bound here puts a browsing set into edit state.
  bool autoEdit() const { return autoEdit_; }
  void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  DataSetState state() const { return set_ ? set_->state() : DataSetState::Inactive; }

  // Runs on every state change of the set and when the set is swapped, with
  // this data source as sender. It is called directly from the record set's
  // operation, so what it raises leaves that operation (edit(), post(), a
  // load...) to its caller.
  std::function<void(QObject* sender)> onStateChange;

  void addLink(DataLink* link);
  void removeLink(DataLink* link);
  bool focusField(const Field& field);

 signals:
  void stateChanged();    // emitted before onStateChange runs
  void dataSetChanged();  // another set (or none) is bound
  // Relayed from the bound set (see RecordSet's signals).
  void contentReset();
  void cursorMoved();
  void rowChanged();
  void orderChanged();

 private:
  friend class RecordSet;
  void notifyStateChange();

  QPointer<RecordSet> set_;
  bool autoEdit_ = true;
  std::vector<DataLink*> links_;
};

}  // namespace toolkit
