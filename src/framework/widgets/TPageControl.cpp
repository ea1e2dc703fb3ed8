/*
 * Runs the change handler through the error route when the current tab changes outside
 * SetActivePage.
 */
#include "framework/widgets/TPageControl.h"

#include "toolkit/ErrorReport.h"

TTabSheet::TTabSheet(const QString& name, const QString& caption) : caption_(caption) { setObjectName(name); }

TPageControl::TPageControl(QWidget* parent, const QString& name) : QTabWidget(parent) {
  setObjectName(name);
  connect(this, &QTabWidget::currentChanged, this, [this](int) {
    if (settingFromCode_) return;
    toolkit::guarded([this] {
      if (onChange) onChange(this);
    });
  });
}

void TPageControl::addPage(TTabSheet* page) { addTab(page, page->Caption()); }

void TPageControl::SetActivePage(QWidget* page) {
  // currentChanged is emitted inside setCurrentWidget, so the flag must be up before that call.
  settingFromCode_ = true;
  setCurrentWidget(page);
  settingFromCode_ = false;
}
