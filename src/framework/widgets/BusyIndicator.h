// The busy indicator shown while a screen waits for the application server:
// "Carregando..." (kind 6) or "Gravando..." (kind 1).
//
// It stands over the window the user is looking at, in front of its
// controls: the modal dialog when one is open (the filter's confirmation
// loads while its dialog covers the main window), else the active window,
// else the window of the form passed. It is painted before the blocking work
// starts; calls nest, and the indicator goes when the outermost
// DeactiveShowAvi runs.
#pragma once

#include <QString>

class QWidget;

void ActiveShowAvi(QWidget* form, int kind);
void DeactiveShowAvi();

namespace framework {

// The kinds of indicator ActiveShowAvi shows.
constexpr int aviLoading = 6;
constexpr int aviSaving = 1;

// For tests and status: whether it is shown, its text, and the indicator
// itself (null before the first showing).
bool BusyIndicatorShown();
QString BusyIndicatorText();
QWidget* BusyIndicatorWidget();

// Shows the indicator for the lifetime of the scope, on every path.
class BusyScope {
 public:
  BusyScope(QWidget* form, int kind) { ActiveShowAvi(form, kind); }
  ~BusyScope() { DeactiveShowAvi(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace framework
