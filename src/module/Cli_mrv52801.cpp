#include "module/Cli_mrv52801.h"

#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/messages/Routines.h"
#include "framework/net/CheckResultServ.h"
#include "framework/net/TNetConnection.h"
#include "framework/widgets/BusyIndicator.h"
#include "module/Cli_mrv52800.h"
#include "toolkit/ErrorReport.h"
#include "wire/criteria.h"

#include <QFont>
#include <QMainWindow>

namespace Cli_mrv52801 {

QPointer<TfrmFiltroContResc> frmFiltroContResc;
bool boidCriado = false;

void initialization() { boidCriado = false; }
void finalization() {}

int CriaFiltroContResc() {
  // An inquiry screen must be alive here, because its flag is read straight away.
  TfrmConsContResc* screen = Cli_mrv52800::frmConsContResc;
  // The flag belongs to the screen, so a new screen gets a fresh dialog while a second call on the
  // same screen shows the one it already has. It is set after CreateForm, so a creation that
  // throws is tried again on the next call.
  if (!screen->boFiltroCriado) {
    Application()->CreateForm<TfrmFiltroContResc>(frmFiltroContResc);
    screen->boFiltroCriado = true;
  }
  // The dialog still exists when this returns, since FormClose only hides it; its criteria can
  // therefore be read after the modal loop has ended.
  return frmFiltroContResc->ShowModal();
}

}  // namespace Cli_mrv52801

using namespace Cli_mrv52801;

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// A criterion's "all" flag as the server reads it: "T" for all, one blank for a list.
QString allFlag(bool all) {
  return latin1(wire::criteria::flag(all ? wire::criteria::Choice::All : wire::criteria::Choice::List));
}

// The dialog's captions are drawn in the classic 8-point dialog face; where
// it is not installed the framework draws it in a face of its metrics.
QFont dialogFont(bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  // Eight points at 96 dots per inch is 8 * 96 / 72 = 10.67, hence 11 pixels. A size in pixels
  // keeps the text in proportion to the fixed pixel geometry used below.
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

QGroupBox* groupBox(QWidget* parent, const QString& name, const QString& caption, int left, int top) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  // The fixed size sets the grid the constructor relies on: a box at left 6 ends at 149, just
  // before the next column at 151, and one at top 10 ends at 82, just above the next row at 85. A
  // larger box would overlap its neighbours.
  box->setGeometry(left, top, 143, 72);
  box->setFont(dialogFont(true));
  return box;
}

toolkit::RadioButton* radio(QGroupBox* box, const QString& name, const QString& caption, int top) {
  auto* r = new toolkit::RadioButton(box, name, caption);
  r->setGeometry(8, top, 113, 17);
  // The box's bold face is for its caption only.
  r->setFont(dialogFont(false));
  // The radio needs keyboard focus to take its place in the tab order, to be focused by a failed
  // check and to receive F9.
  r->setFocusPolicy(Qt::StrongFocus);
  return r;
}

TBtnPesquisa* lookupButton(QGroupBox* box, const QString& name, toolkit::RadioButton* associate,
                           toolkit::DataSource* source) {
  auto* b = new TBtnPesquisa(box, name, QStringLiteral("Pesquisar"));
  // This rectangle (72 to 93 across, 42 to 63 down) lies over the "Lista" radio, which spans 8 to
  // 121 and 43 to 60. Qt stacks later siblings on top, so the button has to be created after the
  // radios or the radio would cover it.
  b->setGeometry(72, 42, 21, 21);
  b->setEnabled(false);
  b->Associate = associate;
  b->DataSource = source;
  return b;
}

// In the room right of the lookup button (72, 42, 21 x 21), level with the
// "Lista" radio, in the date edits' face.
framework::PickedCountLabel* pickedCount(QGroupBox* box, const QString& name, toolkit::RadioButton* lista,
                                         const QString& one, const QString& many) {
  auto* l = new framework::PickedCountLabel(box, name, lista, one, many);
  l->setGeometry(96, 43, 44, 17);
  l->setFont(dialogFont(false));
  return l;
}

TDateEditPlus* dateEdit(QGroupBox* box, const QString& name, int left, int top) {
  auto* d = new TDateEditPlus(box, name);
  d->setGeometry(left, top, 100, 21);
  d->setFont(dialogFont(false));
  d->NomeSemana = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                   QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                   QStringLiteral("Sábado")};
  d->SaveTime = false;
  d->ValidColor = Qt::blue;
  d->setButtonGlyph(TDateEditPlus::defaultGlyph());
  return d;
}

QLabel* label(QGroupBox* box, const QString& name, const QString& caption, int left, int top) {
  auto* l = new QLabel(caption, box);
  l->setObjectName(name);
  l->move(left, top);
  l->setFont(dialogFont(true));
  // Comes after the font is set, because the bold face decides how much room the caption needs.
  l->adjustSize();
  return l;
}

}  // namespace

TfrmFiltroContResc::TfrmFiltroContResc() {
  setObjectName(QStringLiteral("frmFiltroContResc"));
  setCaption(QStringLiteral("Filtro de Contrato Rescindido"));
  setClientSize(363, 163, 308);
  lblCodTela->setText(QStringLiteral("MRV52801"));
  lblCodTela->setFixedWidth(52);

  msgPadrao->Items = {
      QStringLiteral("Serv_Not|Não há serviço cadastrado."),
      QStringLiteral("Prod_Not|Não há produto cadastrado."),
      QStringLiteral("Serv_Inf|Serviço deve ser informado."),
      QStringLiteral("Prod_Inf|Linha de produto deve ser informada."),
      QStringLiteral("DtIni_Inf|Data inicial deve ser informada."),
      QStringLiteral("Per_Inv|Data final deve ser maior ou igual a data inicial."),
      QStringLiteral("Servico|Serviço"),
      QStringLiteral("Produto|Linha de Produto"),
      QStringLiteral("DtFin_Inf|Data final deve ser informada."),
      QStringLiteral("Clie_Not|Não há cliente cadastrado."),
      QStringLiteral("Cliente|Cliente"),
      QStringLiteral("Clie_Inf|Cliente deve ser informado."),
  };

  createLookupSources();

  netFiltroContResc = new TNetConnection(this);
  netFiltroContResc->setObjectName(QStringLiteral("netFiltroContResc"));
  netFiltroContResc->setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
  netFiltroContResc->setThrowException(false);

  grbCliente = groupBox(grbFiltroPadrao, QStringLiteral("grbCliente"), QStringLiteral("Cliente"), 6, 10);
  rbtTCliente = radio(grbCliente, QStringLiteral("rbtTCliente"), QStringLiteral("Todos"), 19);
  rbtLCliente = radio(grbCliente, QStringLiteral("rbtLCliente"), QStringLiteral("Lista"), 43);
  btpCliente = lookupButton(grbCliente, QStringLiteral("btpCliente"), rbtLCliente, dtsCliente);
  lblQtdCliente = pickedCount(grbCliente, QStringLiteral("lblQtdCliente"), rbtLCliente,
                              QStringLiteral("1 cliente selecionado"), QStringLiteral("%1 clientes selecionados"));

  grbDtRescisao = groupBox(grbFiltroPadrao, QStringLiteral("grbDtRescisao"), QStringLiteral("Dt. Rescisão"), 151, 10);
  lblDe = label(grbDtRescisao, QStringLiteral("lblDe"), QStringLiteral("de"), 7, 20);
  depDtRescIni = dateEdit(grbDtRescisao, QStringLiteral("depDtRescIni"), 32, 16);
  depDtRescIni->setAccessibleName(QStringLiteral("Data de rescisão inicial"));  // the box's caption is both edits'
  lblAte = label(grbDtRescisao, QStringLiteral("lblAte"), QStringLiteral("até"), 7, 45);
  depDtRescFin = dateEdit(grbDtRescisao, QStringLiteral("depDtRescFin"), 32, 41);
  depDtRescFin->setAccessibleName(QStringLiteral("Data de rescisão final"));

  grbLinhaProduto = groupBox(grbFiltroPadrao, QStringLiteral("grbLinhaProduto"), QStringLiteral("Linha de Produto"), 6, 85);
  rbtLLinhaProd = radio(grbLinhaProduto, QStringLiteral("rbtLLinhaProd"), QStringLiteral("Lista"), 43);
  rbtTLinhaProd = radio(grbLinhaProduto, QStringLiteral("rbtTLinhaProd"), QStringLiteral("Todos"), 19);
  btpLinhaProduto = lookupButton(grbLinhaProduto, QStringLiteral("btpLinhaProduto"), rbtLLinhaProd, dtsLinhaProduto);
  lblQtdLinhaProduto = pickedCount(grbLinhaProduto, QStringLiteral("lblQtdLinhaProduto"), rbtLLinhaProd,
                                   QStringLiteral("1 linha de produto selecionada"),
                                   QStringLiteral("%1 linhas de produto selecionadas"));

  grbServico = groupBox(grbFiltroPadrao, QStringLiteral("grbServico"), QStringLiteral("Serviço"), 151, 85);
  rbtTServico = radio(grbServico, QStringLiteral("rbtTServico"), QStringLiteral("Todos"), 19);
  rbtLServico = radio(grbServico, QStringLiteral("rbtLServico"), QStringLiteral("Lista"), 43);
  btpServico = lookupButton(grbServico, QStringLiteral("btpServico"), rbtLServico, dtsServico);
  lblQtdServico = pickedCount(grbServico, QStringLiteral("lblQtdServico"), rbtLServico,
                              QStringLiteral("1 serviço selecionado"), QStringLiteral("%1 serviços selecionados"));

  rbtTCliente->setChecked(true);
  rbtTLinhaProd->setChecked(true);
  rbtTServico->setChecked(true);

  // Boxes in the order Cliente, Dt. Rescisão, Linha de Produto, Serviço; the
  // product-line box starts with its "Lista" radio.
  const QList<QWidget*> order{rbtTCliente,   rbtLCliente,   depDtRescIni, depDtRescFin,
                              rbtLLinhaProd, rbtTLinhaProd, rbtTServico,  rbtLServico};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  bindHandlers();
}

void TfrmFiltroContResc::bindHandlers() {
  onActivate = [this](QObject* s) { FormActivate(s); };
  // onCreate, onClose and the panel's buttons are bound by the base screen to
  // the virtual handlers, which this dialog overrides.
  rbtTCliente->onClick = [this](QObject* s) { rbtTClienteClick(s); };
  rbtLCliente->onClick = [this](QObject* s) { rbtLClienteClick(s); };
  rbtTServico->onClick = [this](QObject* s) { rbtTServicoClick(s); };
  rbtLServico->onClick = [this](QObject* s) { rbtLServicoClick(s); };
  rbtTLinhaProd->onClick = [this](QObject* s) { rbtTLinhaProdClick(s); };
  rbtLLinhaProd->onClick = [this](QObject* s) { rbtLLinhaProdClick(s); };
  rbtLCliente->onKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { rbtLClienteKeyDown(s, k, m); };
  rbtLServico->onKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { rbtLServicoKeyDown(s, k, m); };
  rbtLLinhaProd->onKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { rbtLLinhaProdKeyDown(s, k, m); };
  btpCliente->onClick = [this](QObject* s) { btpClienteClick(s); };
  btpServico->onClick = [this](QObject* s) { btpServicoClick(s); };
  btpLinhaProduto->onClick = [this](QObject* s) { btpLinhaProdutoClick(s); };
  // The same field name occurs in two separate sets, and each field object carries its own
  // handler, so both must be bound for the text to be formatted in both lookups.
  qryCliente->Query()->fieldByName(QStringLiteral("NRINSJURCLIE")).onGetText =
      [this](toolkit::Field& f, QString& t, bool d) { qryClienteNRINSJURCLIEGetText(f, t, d); };
  cdsPesqLinhaProd->fieldByName(QStringLiteral("NRINSJURCLIE")).onGetText =
      [this](toolkit::Field& f, QString& t, bool d) { cdsPesqLinhaProdNRINSJURCLIEGetText(f, t, d); };
  netFiltroContResc->OnBeforeConnect = [this](QObject* s) { netFiltroContRescBeforeConnect(s); };
}

void TfrmFiltroContResc::netFiltroContRescBeforeConnect(QObject*) {
  // Address and port are read at connection time rather than in the constructor, so a reconnection
  // after a close picks up the current settings. A port text that is not a number becomes 0.
  netFiltroContResc->setHost(WebURL());
  netFiltroContResc->setPort(WebPort().toInt());
}

// ---- creation, activation, close

void TfrmFiltroContResc::FormCreate(QObject* sender) {
  TfrmFiltroPadrao::FormCreate(sender);  // base first
  // The flag may still be true from an earlier dialog. Left so, the first showing of this one
  // would restore from its own Filtro, which holds no confirmed state yet.
  boidCriado = false;
}

// The snapshot comes back once per showing. The dialog is active again also
// when one of its own windows closes (a message of a failed check, a pick
// list, an error report); what the user typed meanwhile must stay, so that a
// failed check can be corrected and confirmed again.
void TfrmFiltroContResc::FormActivate(QObject*) {
  repaint();
  if (boidCriado && activatedByShowing()) Atualiza_Filtro(true);
}

void TfrmFiltroContResc::FormClose(QObject*, toolkit::CloseAction& action) {
  // Hiding keeps the controls, the lists and Filtro alive for the next showing. The connection is
  // not kept open meanwhile.
  action = toolkit::CloseAction::Hide;
  boidCriado = true;
  netFiltroContResc->setConnected(false);
}

void TfrmFiltroContResc::showPickedCounts() {
  lblQtdCliente->setList(stLCliente);
  lblQtdLinhaProduto->setList(stLProduto);
  lblQtdServico->setList(stLServico);
}

// ---- snapshot

void TfrmFiltroContResc::Atualiza_Filtro(bool restore) {
  TDados& d = Filtro.Dados;
  if (restore) {
    // A pair's choice comes back by selecting one of its radios, which runs
    // that radio's click: a "Lista" flag selects "Lista", a false one selects
    // "Todos", so one radio of each pair is always selected.
    auto restorePair = [](toolkit::RadioButton* lista, toolkit::RadioButton* todos, bool listaChosen) {
      if (listaChosen)
        lista->setChecked(true);
      else
        todos->setChecked(true);
    };
    restorePair(rbtLCliente, rbtTCliente, d.boListaCliente);
    stLCliente = d.stListaCliente;
    restorePair(rbtLServico, rbtTServico, d.boListaServico);
    stLServico = d.stListaServico;
    depDtRescIni->SetDate(d.dtIni);
    depDtRescFin->SetDate(d.dtFin);
    restorePair(rbtLLinhaProd, rbtTLinhaProd, d.boListaProduto);
    stLProduto = d.stListaProduto;
    showPickedCounts();
  } else {
    d.boListaCliente = rbtLCliente->isChecked();
    d.stListaCliente = stLCliente;
    d.boListaServico = rbtLServico->isChecked();
    d.stListaServico = stLServico;
    d.dtIni = depDtRescIni->GetDate();
    d.dtFin = depDtRescFin->GetDate();
    d.boListaProduto = rbtLLinhaProd->isChecked();
    d.stListaProduto = stLProduto;
  }
}

// ---- radio pairs

void TfrmFiltroContResc::rbtTClienteClick(QObject*) {
  // Enabled from the state of the "Lista" radio rather than from a constant, so the result is
  // right whichever radio of the pair ran its handler.
  btpCliente->setEnabled(rbtLCliente->isChecked());
  stTCliente = allFlag(true);
}

void TfrmFiltroContResc::rbtLClienteClick(QObject*) {
  btpCliente->setEnabled(rbtLCliente->isChecked());
  stTCliente = allFlag(false);
}

void TfrmFiltroContResc::rbtTServicoClick(QObject*) { btpServico->setEnabled(rbtLServico->isChecked()); }
void TfrmFiltroContResc::rbtLServicoClick(QObject*) { btpServico->setEnabled(rbtLServico->isChecked()); }
void TfrmFiltroContResc::rbtTLinhaProdClick(QObject*) { btpLinhaProduto->setEnabled(rbtLLinhaProd->isChecked()); }
void TfrmFiltroContResc::rbtLLinhaProdClick(QObject*) { btpLinhaProduto->setEnabled(rbtLLinhaProd->isChecked()); }

// F9 runs the lookup whatever the modifiers and whether or not its button is
// enabled; the key itself goes on to the radio.
void TfrmFiltroContResc::rbtLClienteKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_F9) btpCliente->Click();
}

void TfrmFiltroContResc::rbtLServicoKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_F9) btpServico->Click();
}

void TfrmFiltroContResc::rbtLLinhaProdKeyDown(QObject*, int& key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_F9) btpLinhaProduto->Click();
}

// ---- checks, confirmation, saved options

void TfrmFiltroContResc::setCriterion(bool all, QString& flag, QString& list) {
  // With all true the flag becomes "T" and the list is overwritten; with all false the flag
  // becomes a blank and the list stays as picked.
  flag = allFlag(all);
  if (all) list = latin1(wire::criteria::kListOfAll);
}

void TfrmFiltroContResc::checkCriteria() {
  depDtRescIni->CheckValidDate();
  depDtRescFin->CheckValidDate();
  // MensErro ends the handler: only the first failing check is reported.
  if (rbtLCliente->isChecked() && EmptyString(stLCliente)) {
    // Focus moves before the message, because nothing after MensErro runs.
    focusControl(rbtLCliente);
    MensErro(msgPadrao->Msg(QStringLiteral("Clie_Inf")), true);
  }
  if (rbtLServico->isChecked() && EmptyString(stLServico)) {
    focusControl(rbtLServico);
    MensErro(msgPadrao->Msg(QStringLiteral("Serv_Inf")), true);
  }
  if (rbtLLinhaProd->isChecked() && EmptyString(stLProduto)) {
    focusControl(rbtLLinhaProd);
    MensErro(msgPadrao->Msg(QStringLiteral("Prod_Inf")), true);
  }
  if (EmptyString(depDtRescIni->Text())) {
    focusControl(depDtRescIni);
    MensErro(msgPadrao->Msg(QStringLiteral("DtIni_Inf")), true);
  }
  if (EmptyString(depDtRescFin->Text())) {
    focusControl(depDtRescFin);
    MensErro(msgPadrao->Msg(QStringLiteral("DtFin_Inf")), true);
  }
  // Equal dates pass, so a single day is a valid period: 45000 to 45000 is accepted, while 45000
  // to 44999 is refused.
  if (!(depDtRescFin->GetDate() >= depDtRescIni->GetDate())) {
    focusControl(depDtRescFin);
    MensErro(msgPadrao->Msg(QStringLiteral("Per_Inv")), true);
  }
  // Reached only when no check failed, so slOpcoes does not receive lists from a refused filter.
  // The lists are stored whichever radio is chosen, under the keys btfLoadOpcClick reads back.
  slOpcoes.setValues(QStringLiteral("stLServico"), stLServico);
  slOpcoes.setValues(QStringLiteral("stLProduto"), stLProduto);
  slOpcoes.setValues(QStringLiteral("stLCliente"), stLCliente);
}

void TfrmFiltroContResc::btfSaveOpcClick(QObject* sender) {
  checkCriteria();
  TfrmFiltroPadrao::btfSaveOpcClick(sender);  // base last, with the lists in place
}

void TfrmFiltroContResc::btfLoadOpcClick(QObject* sender) {
  stLServico = slOpcoes.Values(QStringLiteral("stLServico"));
  stLProduto = slOpcoes.Values(QStringLiteral("stLProduto"));
  stLCliente = slOpcoes.Values(QStringLiteral("stLCliente"));
  showPickedCounts();
  netFiltroContResc->setConnected(true);
  TfrmFiltroPadrao::btfLoadOpcClick(sender);  // base last, after the lists were read
}

void TfrmFiltroContResc::sbtConfirmaClick(QObject*) {
  checkCriteria();

  setCriterion(rbtTCliente->isChecked(), stTCliente, stLCliente);
  setCriterion(rbtTServico->isChecked(), stTServico, stLServico);
  setCriterion(rbtTLinhaProd->isChecked(), stTProduto, stLProduto);
  dtRescIni = depDtRescIni->GetDate();
  dtRescFin = depDtRescFin->GetDate();
  Atualiza_Filtro(false);

  TfrmConsContResc* screen = Cli_mrv52800::frmConsContResc;
  if (!screen) throw toolkit::Error(QStringLiteral("A consulta de contrato rescindido não está aberta."));
  {
    framework::BusyScope busy(Application()->MainForm(), framework::aviLoading);
    // Both reads go out at once and their answers are taken in this order:
    // the product lines first; a failure of theirs ends the handler before
    // the services are taken, whose answer is then dropped unread. A
    // payload's columns become its set's own as it loads, with no copy.
    framework::ReadsInFlight reads = screen->netConsContResc->AppServer().readTogether(
        {{QStringLiteral("GetLinhaProduto"),
          {stLCliente, stTCliente, stLProduto, stTProduto, dtRescIni, dtRescFin},
          msgPadrao->Msg(QStringLiteral("Produto"))},
         {QStringLiteral("GetServico"),
          {stLCliente, stTCliente, stLServico, stTServico, dtRescIni, dtRescFin},
          msgPadrao->Msg(QStringLiteral("Servico"))}});
    {
      wire::Payload linhas = CheckResultServ(reads.next(), true, 0);
      screen->cdsLinhaProduto->loadPacket(std::move(linhas));
    }
    wire::Payload servicos = CheckResultServ(reads.next(), true, 0);
    screen->cdsServico->loadPacket(std::move(servicos));
  }
  Close();
}
