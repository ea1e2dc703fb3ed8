#include "framework/screens/TfrmFiltroPadrao.h"

#include "framework/app/LayoutFonts.h"
#include "framework/app/Settings.h"
#include "framework/lookup/TBtnPesquisa.h"
#include "framework/widgets/TfrmAtalhos.h"
#include "framework/widgets/ToolbarGlyphs.h"
#include "toolkit/ErrorReport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int kNoticeMs = 2500;

QAction* command(QWidget* dialog, const QString& name, const QString& caption, const QList<QKeySequence>& keys) {
  auto* action = new QAction(caption, dialog);
  action->setObjectName(name);
  action->setShortcuts(keys);
  dialog->addAction(action);
  return action;
}

}  // namespace

TfrmFiltroPadrao::TfrmFiltroPadrao() {
  installLayoutFonts();  // before a derived layout sets its face
  setObjectName(QStringLiteral("frmFiltroPadrao"));
  setFormStyle(toolkit::FormStyle::Normal);
  // A dialog: a title and a close button, nothing to minimize or maximize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));

  grbFiltroPadrao = new QGroupBox(this);
  grbFiltroPadrao->setObjectName(QStringLiteral("grbFiltroPadrao"));
  grbFiltroPadrao->setFlat(true);

  panMenu = new QFrame(this);
  panMenu->setObjectName(QStringLiteral("panMenu"));
  panMenu->setFrameShape(QFrame::StyledPanel);

  sbtConfirma = new TButtonFlat(panMenu, QStringLiteral("sbtConfirma"), QStringLiteral("Confirmar (Enter ou Ctrl+Enter)"),
                                toolbarGlyph(Glyph::Apply));
  btfSaveOpc = new TButtonFlat(panMenu, QStringLiteral("btfSaveOpc"), QStringLiteral("Salvar opções (Ctrl+S)"),
                               toolbarGlyph(Glyph::Save));
  btfLoadOpc = new TButtonFlat(panMenu, QStringLiteral("btfLoadOpc"), QStringLiteral("Carregar opções (Ctrl+O)"),
                               toolbarGlyph(Glyph::Open));
  sbtFechar = new TButtonFlat(panMenu, QStringLiteral("sbtFechar"), QStringLiteral("Fechar (Esc)"),
                              toolbarGlyph(Glyph::Close));
  int top = 6;
  for (TButtonFlat* b : {sbtConfirma, btfSaveOpc, btfLoadOpc, sbtFechar}) {
    b->setGeometryAt(14, top, 27, 27);
    // A dialog's buttons are reached by Tab (a click leaves the focus where
    // the user was typing).
    b->setFocusPolicy(Qt::TabFocus);
    top += 31;
  }
  lblCodTela = new QLabel(panMenu);
  lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
  lblCodTela->setAlignment(Qt::AlignCenter);
  QFont codeFont = lblCodTela->font();
  codeFont.setPixelSize(10);  // the code fits the panel's width with the platform's font
  lblCodTela->setFont(codeFont);

  lblAviso = new QLabel(this);
  lblAviso->setObjectName(QStringLiteral("lblAviso"));
  lblAviso->setAlignment(Qt::AlignCenter);
  lblAviso->setFrameShape(QFrame::Box);
  lblAviso->setBackgroundRole(QPalette::ToolTipBase);
  lblAviso->setForegroundRole(QPalette::ToolTipText);
  lblAviso->setAutoFillBackground(true);
  lblAviso->hide();
  noticeTimer_ = new QTimer(this);
  noticeTimer_->setSingleShot(true);
  noticeTimer_->setInterval(kNoticeMs);
  connect(noticeTimer_, &QTimer::timeout, lblAviso, &QWidget::hide);

  setClientSize(363, 163, 308);

  // The panel's commands and their keys; Enter is the default button's (see
  // keyPressEvent), so that a control that uses Enter keeps it.
  actConfirma = command(this, QStringLiteral("actConfirma"), QStringLiteral("Confirmar"),
                        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  actSaveOpc = command(this, QStringLiteral("actSaveOpc"), QStringLiteral("Salvar opções"), {QKeySequence(Qt::CTRL | Qt::Key_S)});
  actLoadOpc = command(this, QStringLiteral("actLoadOpc"), QStringLiteral("Carregar opções"), {QKeySequence(Qt::CTRL | Qt::Key_O)});
  actFechar = command(this, QStringLiteral("actFechar"), QStringLiteral("Fechar"), {QKeySequence(Qt::Key_Escape)});
  actAtalhos = command(this, QStringLiteral("actAtalhos"), QStringLiteral("Atalhos"), {QKeySequence(Qt::Key_F1)});
  connect(actConfirma, &QAction::triggered, this, [this] { sbtConfirma->animateClick(); });
  connect(actSaveOpc, &QAction::triggered, this, [this] { btfSaveOpc->animateClick(); });
  connect(actLoadOpc, &QAction::triggered, this, [this] { btfLoadOpc->animateClick(); });
  connect(actFechar, &QAction::triggered, this, [this] { sbtFechar->animateClick(); });
  connect(actAtalhos, &QAction::triggered, this, [this] {
    toolkit::guarded([this] {
      framework::TfrmAtalhos page(dialogKeys(this));
      page.ShowModal();
    });
  });

  onCreate = [this](QObject* s) { FormCreate(s); };
  onClose = [this](QObject* s, toolkit::CloseAction& a) { FormClose(s, a); };
  // The confirm button is the dialog's OK: a confirmation that closes the
  // dialog (the screen's own handler closes it) ends its modal showing with mrOk.
  sbtConfirma->onClick = [this](QObject* s) {
    const toolkit::ClosingResult ok(*this, toolkit::mrOk);
    sbtConfirmaClick(s);
  };
  btfSaveOpc->onClick = [this](QObject* s) { btfSaveOpcClick(s); };
  // Loading gives what was last saved: the stored options are read before
  // the screen's handler takes its values from them (a confirmation may have
  // left others in memory).
  btfLoadOpc->onClick = [this](QObject* s) {
    slOpcoes.loadFromFile(optionsPath());
    btfLoadOpcClick(s);
  };
  sbtFechar->onClick = [this](QObject* s) { sbtFecharClick(s); };
}

void TfrmFiltroPadrao::setClientSize(int width, int height, int filterWidth) {
  setFixedSize(width, height);
  grbFiltroPadrao->setGeometry(0, 0, filterWidth, height);
  panMenu->setGeometry(filterWidth, 0, width - filterWidth, height);
  lblCodTela->setGeometry(1, height - 20, 52, 16);
  lblAviso->setGeometry(width / 2 - 90, height - 30, 180, 22);
}

QString TfrmFiltroPadrao::optionsPath() const {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QString user = UserName();
  user.replace(QLatin1Char('/'), QLatin1Char('_'));
  QString code = lblCodTela->text();
  code.replace(QLatin1Char('/'), QLatin1Char('_'));
  return base + QStringLiteral("/mrv-host/opcoes/") + user + QLatin1Char('/') + code + QStringLiteral(".txt");
}

void TfrmFiltroPadrao::FormCreate(QObject*) { slOpcoes.loadFromFile(optionsPath()); }

void TfrmFiltroPadrao::FormClose(QObject*, toolkit::CloseAction& action) { action = toolkit::CloseAction::Hide; }

void TfrmFiltroPadrao::sbtConfirmaClick(QObject*) { setModalResult(toolkit::mrOk); }

void TfrmFiltroPadrao::btfSaveOpcClick(QObject*) {
  slOpcoes.saveToFile(optionsPath());
  // Only once the file holds them: a failure is reported instead.
  showNotice(QStringLiteral("Opções salvas."));
}

// The load command read the stored options before the screen's handler ran;
// the base screen has no value of its own to take from them.
void TfrmFiltroPadrao::btfLoadOpcClick(QObject*) {}

void TfrmFiltroPadrao::sbtFecharClick(QObject*) {
  setModalResult(toolkit::mrCancel);
  if (isVisible()) Close();
}

void TfrmFiltroPadrao::showNotice(const QString& text) {
  lblAviso->setText(text);
  lblAviso->show();
  lblAviso->raise();
  noticeTimer_->start();
}

QList<QPair<QString, QString>> TfrmFiltroPadrao::dialogKeys(const QWidget* dialog) {
  QList<QPair<QString, QString>> keys = framework::TfrmAtalhos::commandsOf(dialog);
  keys.prepend(qMakePair(QStringLiteral("Confirmar (fora de um controle que use o Enter)"), QStringLiteral("Enter")));
  if (dialog->findChild<TBtnPesquisa*>())
    keys << qMakePair(QStringLiteral("Abrir a lista do critério (com \"Lista\" marcado)"), QStringLiteral("F9"));
  keys << qMakePair(QStringLiteral("Marcar \"Todos\" / \"Lista\""), QStringLiteral("Setas"))
       << qMakePair(QStringLiteral("Botão com o foco"), QStringLiteral("Enter / Espaço"))
       << qMakePair(QStringLiteral("Próximo / anterior controle"), QStringLiteral("Tab / Shift+Tab"));
  return keys;
}

void TfrmFiltroPadrao::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) {
    toolkit::Form::keyPressEvent(event);
    return;
  }
  // The key reaches the dialog only when the control with the focus left it.
  TButtonFlat* focused = qobject_cast<TButtonFlat*>(QApplication::focusWidget());
  TButtonFlat* target = focused && focused->window() == this ? focused : sbtConfirma;
  if (target->isEnabled()) target->animateClick();
  event->accept();
}

void TfrmFiltroPadrao::showEvent(QShowEvent* event) {
  toolkit::Form::showEvent(event);
  placeButtonsLastInTabOrder();
  fitScreenCode();
  // A first showing starts on the first control of the filter area (not on a
  // panel button, which the window's own first focus would pick), so that Tab
  // walks the criteria from the top.
  if (!focusWidget()) focusFirstControl();
}

void TfrmFiltroPadrao::focusFirstControl() {
  // In tab order, the first control of the filter area that takes Tab.
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) && grbFiltroPadrao->isAncestorOf(w)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
}

void TfrmFiltroPadrao::fitScreenCode() {
  // The label keeps its width; the face shrinks until the whole code shows.
  QFont font = lblCodTela->font();
  while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(lblCodTela->text()) + 2 * lblCodTela->margin() +
                                     2 * lblCodTela->frameWidth() + 2 > lblCodTela->width()) {
    font.setPixelSize(font.pixelSize() - 1);
    lblCodTela->setFont(font);
  }
}

void TfrmFiltroPadrao::placeButtonsLastInTabOrder() {
  const QList<QWidget*> buttons{sbtConfirma, btfSaveOpc, btfLoadOpc, sbtFechar};
  QWidget* last = previousInFocusChain();
  while (last != this && buttons.contains(last)) last = last->previousInFocusChain();
  for (QWidget* b : buttons) {
    setTabOrder(last, b);
    last = b;
  }
}
