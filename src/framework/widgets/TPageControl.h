// The page control of the screens. Its change notification comes only from the
// user choosing a tab; `SetActivePage` from code changes the page silently, as
// the screens expect (they run their own change handler where they need it).
#pragma once

#include <QTabWidget>

#include <functional>

class TTabSheet : public QWidget {
  Q_OBJECT

 public:
  TTabSheet(const QString& name, const QString& caption);
  QString Caption() const { return caption_; }

 private:
  QString caption_;
};

class TPageControl : public QTabWidget {
  Q_OBJECT

 public:
  TPageControl(QWidget* parent, const QString& name);

  void addPage(TTabSheet* page);
  void SetActivePage(QWidget* page);
  QWidget* ActivePage() const { return currentWidget(); }

  std::function<void(QObject* sender)> onChange;

 private:
  bool settingFromCode_ = false;
};
