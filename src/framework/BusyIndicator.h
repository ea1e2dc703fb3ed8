// The busy indicator shown over the host's main window while a screen waits
// for the application server: "Carregando..." (kind 6) or "Gravando..." (kind 1).
// It is painted before the blocking work starts; calls nest, and the indicator
// goes when the outermost DeactiveShowAvi runs.
#pragma once

#include <QString>

class QWidget;

constexpr int aviLoading = 6;
constexpr int aviSaving = 1;

void ActiveShowAvi(QWidget* form, int kind);
void DeactiveShowAvi();

// For tests and status: whether it is shown, and its text.
bool BusyIndicatorShown();
QString BusyIndicatorText();

// Shows the indicator for the lifetime of the scope, on every path.
class BusyScope {
 public:
  BusyScope(QWidget* form, int kind) { ActiveShowAvi(form, kind); }
  ~BusyScope() { DeactiveShowAvi(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};
