/*
 * Puts one shared frame with a text over a window while blocking work runs. The single Indicator
 * behind indicator() holds the frame, its label and the nesting depth; ActiveShowAvi raises the
 * depth and builds or reuses the frame, and DeactiveShowAvi lowers it and hides the frame at zero,
 * keeping it for the next call.
 */
#include "framework/BusyIndicator.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

struct Indicator {
  // Both widgets hang below the host window and are deleted with it; QPointer then turns null, so
  // no stale pointer is used.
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
    case aviLoading:
      return QStringLiteral("Carregando...");
    case aviSaving:
      return QStringLiteral("Gravando...");
    default:
      return QStringLiteral("Aguarde...");
  }
}

}  // namespace

void ActiveShowAvi(QWidget* form, int kind) {
  Indicator& i = indicator();
  ++i.depth;
  QWidget* host = form ? form->window() : QApplication::activeWindow();
  if (!host) return;
  // A frame belongs to one window, so another host needs a new one; deleting the frame takes its
  // label along.
  if (!i.frame || i.frame->parentWidget() != host) {
    delete i.frame;
    i.frame = new QFrame(host);
    i.frame->setObjectName(QStringLiteral("frmAguarde"));
    i.frame->setFrameShape(QFrame::StyledPanel);
    i.frame->setAutoFillBackground(true);
    i.frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(i.frame);
    i.label = new QLabel(i.frame);
    i.label->setAlignment(Qt::AlignCenter);
    QFont f = i.label->font();
    f.setBold(true);
    i.label->setFont(f);
    layout->addWidget(i.label);
  }
  i.label->setText(textFor(kind));
  i.frame->resize(220, 64);
  i.frame->move((host->width() - i.frame->width()) / 2, (host->height() - i.frame->height()) / 2);
  i.frame->show();
  i.frame->raise();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Painted now: the work that follows blocks the event loop.
  i.frame->repaint();
}

void DeactiveShowAvi() {
  Indicator& i = indicator();
  // A surplus call is ignored, so the depth never drops below zero.
  if (i.depth == 0) return;
  --i.depth;
  QApplication::restoreOverrideCursor();
  if (i.depth == 0 && i.frame) i.frame->hide();
}

bool BusyIndicatorShown() { return indicator().frame && indicator().frame->isVisible(); }

QString BusyIndicatorText() { return indicator().label ? indicator().label->text() : QString(); }
