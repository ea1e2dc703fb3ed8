#include "framework/widgets/BusyIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Indicator {
  QPointer<QFrame> frame;
  QPointer<QLabel> label;
  QPointer<QLabel> progress;
  QPointer<QPushButton> cancel;
  std::function<void()> onCancel;
  int depth = 0;
  int kind = 0;  // of the outermost showing
};

Indicator& indicator() {
  static Indicator i;
  return i;
}

QString textFor(int kind) {
  switch (kind) {
    case framework::aviLoading:
      return QStringLiteral("Carregando...");
    case framework::aviSaving:
      return QStringLiteral("Gravando...");
    default:
      return QStringLiteral("Aguarde...");
  }
}

// The window in front: what is drawn on a window behind a modal dialog is
// hidden by the dialog.
QWidget* frontWindow(QWidget* form) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return form ? form->window() : nullptr;
}

// Centred over `host`, as tall as what it shows.
void place(Indicator& i, QWidget* host) {
  const int height = i.frame->layout()->sizeHint().height();
  i.frame->resize(std::min(260, host->width() - 8), std::min(std::max(64, height), host->height() - 8));
  i.frame->move((host->width() - i.frame->width()) / 2, (host->height() - i.frame->height()) / 2);
}

void relayout(Indicator& i) {
  if (!i.frame || !i.frame->parentWidget()) return;
  i.frame->layout()->activate();
  place(i, i.frame->parentWidget());
}

}  // namespace

void ActiveShowAvi(QWidget* form, int kind) {
  Indicator& i = indicator();
  ++i.depth;
  // Every call sets the cursor, as every DeactiveShowAvi restores it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QWidget* host = frontWindow(form);
  if (!host) return;
  if (!i.frame || i.frame->parentWidget() != host) {
    delete i.frame;
    i.frame = new QFrame(host);
    i.frame->setObjectName(QStringLiteral("frmAguarde"));
    // A tip's colours and a box: it stands out over a dialog's controls.
    i.frame->setFrameShape(QFrame::Box);
    i.frame->setBackgroundRole(QPalette::ToolTipBase);
    i.frame->setAutoFillBackground(true);
    // Clicks go through to the window below, except while Cancelar is offered.
    i.frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(i.frame);
    i.label = new QLabel(i.frame);
    i.label->setAlignment(Qt::AlignCenter);
    i.label->setForegroundRole(QPalette::ToolTipText);
    QFont f = i.label->font();
    f.setBold(true);
    i.label->setFont(f);
    layout->addWidget(i.label);
    i.progress = new QLabel(i.frame);
    i.progress->setObjectName(QStringLiteral("lblProgresso"));
    i.progress->setAlignment(Qt::AlignCenter);
    i.progress->setForegroundRole(QPalette::ToolTipText);
    i.progress->hide();
    layout->addWidget(i.progress);
    i.cancel = new QPushButton(QStringLiteral("Cancelar"), i.frame);
    i.cancel->setObjectName(QStringLiteral("btnCancelar"));
    // A click must not move the focus: the window's focus is its own, and a
    // move would reach the screens' handlers.
    i.cancel->setFocusPolicy(Qt::NoFocus);
    i.cancel->hide();
    QObject::connect(i.cancel, &QPushButton::clicked, i.frame, [] {
      if (auto run = indicator().onCancel) run();
    });
    layout->addWidget(i.cancel, 0, Qt::AlignHCenter);
  }
  if (i.depth == 1) i.kind = kind;
  i.label->setText(textFor(kind));
  place(i, host);
  i.frame->show();
  i.frame->raise();
  // Painted now, before the work starts.
  i.frame->repaint();
}

void DeactiveShowAvi() {
  Indicator& i = indicator();
  if (i.depth == 0) return;
  --i.depth;
  QApplication::restoreOverrideCursor();
  if (i.depth > 0 || !i.frame) return;
  i.kind = 0;
  framework::offerBusyIndicatorCancel({});
  framework::setBusyIndicatorProgress({});
  i.frame->hide();
}

namespace framework {

bool BusyIndicatorShown() { return indicator().frame && indicator().frame->isVisible(); }

QString BusyIndicatorText() { return indicator().label ? indicator().label->text() : QString(); }

QWidget* BusyIndicatorWidget() { return indicator().frame; }

int BusyIndicatorKind() { return BusyIndicatorShown() ? indicator().kind : 0; }

void setBusyIndicatorProgress(const QString& text) {
  Indicator& i = indicator();
  if (!i.progress || (i.progress->text() == text && i.progress->isVisible() == !text.isEmpty())) return;
  i.progress->setText(text);
  i.progress->setVisible(!text.isEmpty());
  relayout(i);
}

QString BusyIndicatorProgress() { return indicator().progress ? indicator().progress->text() : QString(); }

void offerBusyIndicatorCancel(const std::function<void()>& cancel) {
  Indicator& i = indicator();
  i.onCancel = cancel;
  if (!i.cancel) return;
  i.cancel->setVisible(bool(cancel));
  i.frame->setAttribute(Qt::WA_TransparentForMouseEvents, !cancel);
  relayout(i);
}

QWidget* BusyIndicatorCancelButton() {
  Indicator& i = indicator();
  return i.cancel && i.cancel->isVisible() ? i.cancel.data() : nullptr;
}

}  // namespace framework
