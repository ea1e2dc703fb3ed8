#include "framework/widgets/BusyIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Indicator {
  QPointer<QFrame> frame;
  QPointer<QLabel> label;
  int depth = 0;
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
    i.frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(i.frame);
    i.label = new QLabel(i.frame);
    i.label->setAlignment(Qt::AlignCenter);
    i.label->setForegroundRole(QPalette::ToolTipText);
    QFont f = i.label->font();
    f.setBold(true);
    i.label->setFont(f);
    layout->addWidget(i.label);
  }
  i.label->setText(textFor(kind));
  i.frame->resize(std::min(220, host->width() - 8), std::min(64, host->height() - 8));
  i.frame->move((host->width() - i.frame->width()) / 2, (host->height() - i.frame->height()) / 2);
  i.frame->show();
  i.frame->raise();
  // Painted now: the work that follows blocks the event loop.
  i.frame->repaint();
}

void DeactiveShowAvi() {
  Indicator& i = indicator();
  if (i.depth == 0) return;
  --i.depth;
  QApplication::restoreOverrideCursor();
  if (i.depth == 0 && i.frame) i.frame->hide();
}

namespace framework {

bool BusyIndicatorShown() { return indicator().frame && indicator().frame->isVisible(); }

QString BusyIndicatorText() { return indicator().label ? indicator().label->text() : QString(); }

QWidget* BusyIndicatorWidget() { return indicator().frame; }

}  // namespace framework
