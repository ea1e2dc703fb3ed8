#include "framework/TfrmPadraoGrid.h"

#include "framework/Procura.h"
#include "framework/RefreshGrid.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QIcon standardIcon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

}  // namespace

TfrmPadraoGrid::TfrmPadraoGrid() {
  setObjectName(QStringLiteral("frmPadraoGrid"));
  setFormStyle(toolkit::FormStyle::MDIChild);
  resize(800, 560);

  msgPadrao = new TMessages(this, QStringLiteral("msgPadrao"));
  msgMensagensPadroes = new TMessages(
      this, QStringLiteral("msgMensagensPadroes"),
      {QStringLiteral("Canc|Deseja cancelar as alterações?"), QStringLiteral("Excl|Confirma exclusão?"),
       QStringLiteral("Grav|Confirma a gravação?"), QStringLiteral("Sair|Deseja sair da tela?")});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  mnuPrincipal = new QMenuBar(this);
  mnuPrincipal->setObjectName(QStringLiteral("mnuPrincipal"));
  mnuPrincipal->setNativeMenuBar(false);
  mnuOperacao = mnuPrincipal->addMenu(QStringLiteral("&Operação"));
  mnuOperacao->setObjectName(QStringLiteral("mnuOperacao"));
  mnuManutencao = mnuPrincipal->addMenu(QStringLiteral("&Manutenção"));
  mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
  layout->addWidget(mnuPrincipal);

  mnuIncluir = new TMenuItem(this, QStringLiteral("mnuIncluir"), QStringLiteral("&Incluir"), QKeySequence(Qt::CTRL | Qt::Key_N));
  mnuAlterar = new TMenuItem(this, QStringLiteral("mnuAlterar"), QStringLiteral("&Alterar"), QKeySequence(Qt::Key_F2));
  mnuExcluir = new TMenuItem(this, QStringLiteral("mnuExcluir"), QStringLiteral("&Excluir"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  mnuProcurar = new TMenuItem(this, QStringLiteral("mnuProcurar"), QStringLiteral("&Procurar"), QKeySequence(Qt::CTRL | Qt::Key_F));
  mnuVerificar = new TMenuItem(this, QStringLiteral("mnuVerificar"), QStringLiteral("&Verificar"), QKeySequence(Qt::Key_F5));
  mnuConfirmar = new TMenuItem(this, QStringLiteral("mnuConfirmar"), QStringLiteral("&Confirmar"), QKeySequence(Qt::CTRL | Qt::Key_S));
  mnuCancelar = new TMenuItem(this, QStringLiteral("mnuCancelar"), QStringLiteral("Ca&ncelar"), QKeySequence(Qt::Key_Escape));
  mnuFechar = new TMenuItem(this, QStringLiteral("mnuFechar"), QStringLiteral("&Fechar"), QKeySequence(Qt::CTRL | Qt::Key_F4));
  for (TMenuItem* item : {mnuProcurar, mnuVerificar}) addMenuItem(mnuOperacao, item);
  mnuOperacao->addSeparator();
  addMenuItem(mnuOperacao, mnuFechar);
  for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuExcluir, mnuConfirmar, mnuCancelar}) addMenuItem(mnuManutencao, item);
  mnuLinhaBase = mnuManutencao->addSeparator();
  mnuLinhaBase->setObjectName(QStringLiteral("mnuLinhaBase"));
  mnuLinhaBase->setVisible(false);  // a derived screen's own items come after it

  panTool = new QFrame(this);
  panTool->setObjectName(QStringLiteral("panTool"));
  panTool->setFrameShape(QFrame::StyledPanel);
  panTool->setFixedHeight(31);
  layout->addWidget(panTool);

  auto makeButton = [this](const char* name, const char* hint, QStyle::StandardPixmap icon, int left) {
    auto* b = new TButtonFlat(panTool, QString::fromLatin1(name), QString::fromUtf8(hint), standardIcon(icon));
    b->setGeometryAt(left, 3);
    return b;
  };
  sbtIncluir = makeButton("sbtIncluir", "Incluir", QStyle::SP_FileDialogNewFolder, 4);
  sbtAlterar = makeButton("sbtAlterar", "Alterar", QStyle::SP_FileDialogContentsView, 29);
  sbtExcluir = makeButton("sbtExcluir", "Excluir", QStyle::SP_TrashIcon, 54);
  sbtProcurar = makeButton("sbtProcurar", "Procurar", QStyle::SP_FileDialogDetailedView, 79);
  sbtVerificar = makeButton("sbtVerificar", "Verificar", QStyle::SP_BrowserReload, 104);
  sbtConfirmar = makeButton("sbtConfirmar", "Confirmar", QStyle::SP_DialogApplyButton, 129);
  sbtCancelar = makeButton("sbtCancelar", "Cancelar", QStyle::SP_DialogCancelButton, 154);
  sbtImprimir = makeButton("sbtImprimir", "Imprimir", QStyle::SP_FileIcon, 181);
  sbtAjuda = makeButton("sbtAjuda", "Ajuda", QStyle::SP_DialogHelpButton, 217);
  sbtFechar = makeButton("sbtFechar", "Fechar", QStyle::SP_DialogCloseButton, 253);

  lblCodTela = new QLabel(panTool);
  lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
  lblCodTela->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The code label keeps to the right end of the toolbar.
  struct KeepRight : QObject {
    QLabel* label;
    explicit KeepRight(QLabel* l) : QObject(l), label(l) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::Resize) label->setGeometry(static_cast<QWidget*>(watched)->width() - 90, 6, 84, 19);
      return false;
    }
  };
  panTool->installEventFilter(new KeepRight(lblCodTela));

  pgcPadrao = new TPageControl(this, QStringLiteral("pgcPadrao"));
  tshPadrao = new TTabSheet(QStringLiteral("tshPadrao"), QStringLiteral("Padrão"));
  pgcPadrao->addPage(tshPadrao);
  layout->addWidget(pgcPadrao, 1);

  dtsPadrao = new toolkit::DataSource(this);
  dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));
  auto* tabLayout = new QVBoxLayout(tshPadrao);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  tabLayout->setSpacing(0);
  dbgPadrao = new toolkit::DataGrid(tshPadrao);
  dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
  dbgPadrao->setDataSource(dtsPadrao);
  tabLayout->addWidget(dbgPadrao, 1);

  panNavegador = new QFrame(this);
  panNavegador->setObjectName(QStringLiteral("panNavegador"));
  panNavegador->setFrameShape(QFrame::StyledPanel);
  auto* navLayout = new QHBoxLayout(panNavegador);
  navLayout->setContentsMargins(4, 2, 4, 2);
  dbnPadrao = new toolkit::DataNavigator(panNavegador);
  dbnPadrao->setObjectName(QStringLiteral("dbnPadrao"));
  dbnPadrao->setDataSource(dtsPadrao);
  navLayout->addWidget(dbnPadrao);
  navLayout->addStretch(1);
  layout->addWidget(panNavegador);

  // Bindings of the base layout; a derived screen's override takes each place.
  onCreate = [this](QObject* s) { FormCreate(s); };
  onClose = [this](QObject* s, toolkit::CloseAction& a) { FormClose(s, a); };
  dtsPadrao->onStateChange = [this](QObject* s) { dtsPadraoStateChange(s); };
  auto bind = [](TMenuItem* item, TButtonFlat* button, std::function<void(QObject*)> handler) {
    if (item) item->onClick = handler;
    if (button) button->onClick = handler;
  };
  bind(mnuIncluir, sbtIncluir, [this](QObject* s) { sbtIncluirClick(s); });
  bind(mnuAlterar, sbtAlterar, [this](QObject* s) { sbtAlterarClick(s); });
  bind(mnuExcluir, sbtExcluir, [this](QObject* s) { sbtExcluirClick(s); });
  bind(mnuProcurar, sbtProcurar, [this](QObject* s) { sbtProcurarClick(s); });
  bind(mnuVerificar, sbtVerificar, [this](QObject* s) { sbtVerificarClick(s); });
  bind(mnuConfirmar, sbtConfirmar, [this](QObject* s) { sbtConfirmarClick(s); });
  bind(mnuCancelar, sbtCancelar, [this](QObject* s) { sbtCancelarClick(s); });
  bind(nullptr, sbtImprimir, [this](QObject* s) { sbtImprimirClick(s); });
  bind(nullptr, sbtAjuda, [this](QObject* s) { sbtAjudaClick(s); });
  bind(mnuFechar, sbtFechar, [this](QObject* s) { sbtFecharClick(s); });
}

TfrmPadraoGrid::~TfrmPadraoGrid() = default;

void TfrmPadraoGrid::addMenuItem(QMenu* menu, TMenuItem* item) {
  menu->addAction(item);
  addAction(item);
}

void TfrmPadraoGrid::addMenuItemBefore(QMenu* menu, QAction* before, TMenuItem* item) {
  menu->insertAction(before, item);
  addAction(item);
}

void TfrmPadraoGrid::setCommand(TMenuItem* item, TButtonFlat* button, bool enabled) {
  item->setEnabled(enabled);
  button->setEnabled(item->isEnabled());
}

void TfrmPadraoGrid::FormCreate(QObject*) {
  for (TMenuItem* item : {mnuIncluir, mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar, mnuConfirmar, mnuCancelar})
    item->setEnabled(false);
  for (TButtonFlat* b : {sbtIncluir, sbtAlterar, sbtExcluir, sbtProcurar, sbtVerificar, sbtConfirmar, sbtCancelar})
    b->setEnabled(false);
}

void TfrmPadraoGrid::FormClose(QObject*, toolkit::CloseAction& action) {
  // A grid screen is freed when it closes; what refers to it must hold a
  // guarded pointer.
  action = toolkit::CloseAction::Free;
}

void TfrmPadraoGrid::dtsPadraoStateChange(QObject*) {
  const toolkit::RecordSet* set = dtsPadrao->dataSet();
  const toolkit::DataSetState state = dtsPadrao->state();
  const bool browsing = state == toolkit::DataSetState::Browse;
  const bool editing = state == toolkit::DataSetState::Edit || state == toolkit::DataSetState::Insert;
  const bool modifiable = set && set->canModify();
  const bool hasRow = set && !set->isEmpty();
  setCommand(mnuIncluir, sbtIncluir, browsing && modifiable);
  setCommand(mnuAlterar, sbtAlterar, browsing && modifiable && hasRow);
  setCommand(mnuExcluir, sbtExcluir, browsing && modifiable && hasRow);
  setCommand(mnuProcurar, sbtProcurar, browsing && hasRow);
  setCommand(mnuVerificar, sbtVerificar, browsing && hasRow);
  setCommand(mnuConfirmar, sbtConfirmar, editing);
  setCommand(mnuCancelar, sbtCancelar, editing);
}

void TfrmPadraoGrid::editDataSet(toolkit::RecordSet* set) {
  if (!set || set->state() != toolkit::DataSetState::Browse) return;
  const int n = set->fieldCount();
  for (int i = 0; i < n; ++i) {
    if ((set->field(i).tag() & 1) && i < n - 1) {
      set->field(i + 1).focusControl();
      break;
    }
  }
  set->edit();
}

void TfrmPadraoGrid::postDataSet(toolkit::RecordSet* set) {
  RefreshGrid(this);
  if (set && (set->state() == toolkit::DataSetState::Edit || set->state() == toolkit::DataSetState::Insert))
    set->post();
}

void TfrmPadraoGrid::cancelDataSet(toolkit::RecordSet* set) {
  if (!set || (set->state() != toolkit::DataSetState::Edit && set->state() != toolkit::DataSetState::Insert)) return;
  if (msgMensagensPadroes->ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0) == toolkit::mrYes)
    set->cancel();
}

void TfrmPadraoGrid::sbtIncluirClick(QObject*) {}
void TfrmPadraoGrid::sbtAlterarClick(QObject*) { editDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtExcluirClick(QObject*) {}
void TfrmPadraoGrid::sbtProcurarClick(QObject*) {
  if (toolkit::RecordSet* set = dtsPadrao->dataSet()) Procura(set);
}
void TfrmPadraoGrid::sbtVerificarClick(QObject*) {}
void TfrmPadraoGrid::sbtConfirmarClick(QObject*) { postDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtCancelarClick(QObject*) { cancelDataSet(dtsPadrao->dataSet()); }
void TfrmPadraoGrid::sbtImprimirClick(QObject*) {}
void TfrmPadraoGrid::sbtAjudaClick(QObject*) {}
void TfrmPadraoGrid::sbtFecharClick(QObject*) { Close(); }
