// The busy indicator shown while a screen waits for the application server:
// "Carregando..." (kind 6) or "Gravando..." (kind 1).
//
// It stands over the window the user is looking at, in front of its
// controls: the modal dialog when one is open (the filter's confirmation
// loads while its dialog covers the main window), else the active window,
// else the window of the form passed. It is painted before the blocking work
// starts; calls nest, and the indicator goes when the outermost
// DeactiveShowAvi runs. While a call waits for its answer (BusyWait) the
// indicator also shows what has arrived, and a read's indicator offers
// "Cancelar" (and Esc); a store's never does.
#pragma once

#include <QString>

#include <functional>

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
// The kind of the indicator shown now (0 when none is).
int BusyIndicatorKind();
// The line under the text: what has arrived so far ("Serviço: 312.000 linhas,
// 3 s"); empty hides it.
void setBusyIndicatorProgress(const QString& text);
QString BusyIndicatorProgress();
// Offers "Cancelar" on the indicator, which runs `cancel` when clicked;
// an empty function takes the offer back.
void offerBusyIndicatorCancel(const std::function<void()>& cancel);
// The indicator's Cancelar, while it is offered (else null).
QWidget* BusyIndicatorCancelButton();

// Shows the indicator for the lifetime of the scope, on every path.
class BusyScope {
 public:
  BusyScope(QWidget* form, int kind) { ActiveShowAvi(form, kind); }
  ~BusyScope() { DeactiveShowAvi(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace framework
