// A menu item of the screens: enabled and checked state, shortcut, and a click
// handler run through the error route.
#pragma once

#include <QAction>

#include <functional>

class TMenuItem : public QAction {
  Q_OBJECT

 public:
  TMenuItem(QObject* parent, const QString& name, const QString& caption, const QKeySequence& shortcut = {});

  std::function<void(QObject* sender)> onClick;

  void Click();
};
