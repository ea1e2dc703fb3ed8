// Buttons that move through and edit a data source's record set.
//
// Enabled states follow the set: First/Prior while not at the start (bof),
// Next/Last while not at the end (eof), Edit while browsing a modifiable,
// non-empty set, Post/Cancel while editing, Insert while modifiable, Delete
// while modifiable and not empty, Refresh while open. A click acts on the
// button and then runs onClick, both inside one guard: when the action fails,
// the error is reported and onClick does not run.
#pragma once

#include "toolkit/DataSource.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QToolButton;

namespace toolkit {

class DataNavigator : public QWidget {
  Q_OBJECT

 public:
  enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

  explicit DataNavigator(QWidget* parent = nullptr);

  void setDataSource(DataSource* source);  // may change at any time
  DataSource* dataSource() const { return source_; }
  QAbstractButton* button(NavButton which) const;

  std::function<void(QObject* sender, NavButton button)> onClick;

  // Runs a button's action and onClick as a click does.
  void click(NavButton which);

 private:
  void updateButtons();
  void act(NavButton which);

  QPointer<DataSource> source_;
  std::array<QToolButton*, 10> buttons_{};
};

}  // namespace toolkit
