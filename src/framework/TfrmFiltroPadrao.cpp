/*
 * Builds the common frame of a filter dialog: a filter area on the left, a narrow panel with four
 * buttons and the screen code on the right. The constructor creates the widgets and binds the
 * events to virtual handlers, so a derived screen changes behaviour by overriding them. Confirm
 * and close report through the modal result. Saving and loading move slOpcoes to and from a text
 * file whose path depends on the user and the screen code.
 */
#include "framework/TfrmFiltroPadrao.h"

#include "framework/LayoutFonts.h"
#include "framework/Settings.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>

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

  QStyle* style = QApplication::style();
  sbtConfirma = new TButtonFlat(panMenu, QStringLiteral("sbtConfirma"), QStringLiteral("Confirmar"),
                                style->standardIcon(QStyle::SP_DialogOkButton));
  btfSaveOpc = new TButtonFlat(panMenu, QStringLiteral("btfSaveOpc"), QStringLiteral("Salvar opções"),
                               style->standardIcon(QStyle::SP_DialogSaveButton));
  btfLoadOpc = new TButtonFlat(panMenu, QStringLiteral("btfLoadOpc"), QStringLiteral("Carregar opções"),
                               style->standardIcon(QStyle::SP_DialogOpenButton));
  sbtFechar = new TButtonFlat(panMenu, QStringLiteral("sbtFechar"), QStringLiteral("Fechar"),
                              style->standardIcon(QStyle::SP_DialogCloseButton));
  int top = 6;
  // Each button is 27 high with a gap of 4, which puts the tops at 6, 37, 68 and 99.
  for (TButtonFlat* b : {sbtConfirma, btfSaveOpc, btfLoadOpc, sbtFechar}) {
    b->setGeometryAt(14, top, 27, 27);
    top += 31;
  }
  lblCodTela = new QLabel(panMenu);
  lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
  lblCodTela->setAlignment(Qt::AlignCenter);
  QFont codeFont = lblCodTela->font();
  codeFont.setPixelSize(10);  // the code fits the panel's width with the platform's font
  lblCodTela->setFont(codeFont);

  // Leaves a panel of 363 - 308 = 55 pixels, just wide enough for the code label, which spans 1 to
  // 53. A derived layout may call this again with its own sizes.
  setClientSize(363, 163, 308);

  // Enter confirms and Esc closes, as in any dialog.
  auto* confirmKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  connect(confirmKey, &QShortcut::activated, this, [this] { sbtConfirma->animateClick(); });
  auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(closeKey, &QShortcut::activated, this, [this] { sbtFechar->animateClick(); });

  onCreate = [this](QObject* s) { FormCreate(s); };
  onClose = [this](QObject* s, toolkit::CloseAction& a) { FormClose(s, a); };
  // The lambdas call the virtual methods when the event comes, by which time the derived object is
  // complete, so its overrides run although the binding happens in the base constructor.
  sbtConfirma->onClick = [this](QObject* s) { sbtConfirmaClick(s); };
  btfSaveOpc->onClick = [this](QObject* s) { btfSaveOpcClick(s); };
  btfLoadOpc->onClick = [this](QObject* s) { btfLoadOpcClick(s); };
  sbtFechar->onClick = [this](QObject* s) { sbtFecharClick(s); };
}

void TfrmFiltroPadrao::setClientSize(int width, int height, int filterWidth) {
  setFixedSize(width, height);
  grbFiltroPadrao->setGeometry(0, 0, filterWidth, height);
  panMenu->setGeometry(filterWidth, 0, width - filterWidth, height);
  lblCodTela->setGeometry(1, height - 20, 52, 16);
}

// Reads the code from the label at each call, so the label must have its final text before
// FormCreate or the option handlers run. Slashes become underscores: the code "A/B" gives the file
// A_B.txt and no subfolder.
QString TfrmFiltroPadrao::optionsPath() const {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QString user = UserName();
  user.replace(QLatin1Char('/'), QLatin1Char('_'));
  QString code = lblCodTela->text();
  code.replace(QLatin1Char('/'), QLatin1Char('_'));
  return base + QStringLiteral("/mrv-host/opcoes/") + user + QLatin1Char('/') + code + QStringLiteral(".txt");
}

void TfrmFiltroPadrao::FormCreate(QObject*) { slOpcoes.loadFromFile(optionsPath()); }

// Hiding keeps the object and its controls, so the filter's values can still be read after it
// closes.
void TfrmFiltroPadrao::FormClose(QObject*, toolkit::CloseAction& action) { action = toolkit::CloseAction::Hide; }

void TfrmFiltroPadrao::sbtConfirmaClick(QObject*) { setModalResult(toolkit::mrOk); }

// Writes the list as it stands; an override has to fill slOpcoes before it calls this.
void TfrmFiltroPadrao::btfSaveOpcClick(QObject*) { slOpcoes.saveToFile(optionsPath()); }

void TfrmFiltroPadrao::btfLoadOpcClick(QObject*) { slOpcoes.loadFromFile(optionsPath()); }

void TfrmFiltroPadrao::sbtFecharClick(QObject*) {
  setModalResult(toolkit::mrCancel);
  // Setting the result may already have taken the dialog off the screen; Close is for the case
  // where it is still shown.
  if (isVisible()) Close();
}
