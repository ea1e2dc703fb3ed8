// The filter dialog's lookups: clients and services from the local database,
// product lines from the application server.
#include "framework/app/Application.h"
#include "framework/lookup/PesquisaLista.h"
#include "framework/lookup/PictPess.h"
#include "framework/net/CheckResultServ.h"
#include "framework/widgets/BusyIndicator.h"
#include "module/Cli_mrv52801.h"
#include "toolkit/MaskFormat.h"
#include "wire/packets.h"

#include <QMainWindow>

namespace {

// How a pick list shows a field: label, display width in characters, visibility.
toolkit::Field& dress(toolkit::Field& f, const QString& label = {}, int width = -1, bool visible = true) {
  if (!label.isEmpty()) f.setDisplayLabel(label);
  if (width >= 0) f.setDisplayWidth(width);
  f.setVisible(visible);
  return f;
}

toolkit::Field& stringField(toolkit::RecordSet* set, const QString& name, int size, const QString& label = {},
                            int width = -1, bool visible = true) {
  return dress(set->addField(name, wire::FieldKind::String, size), label, width, visible);
}

void linkToDBGeral(TADOIBQuery* query) {
  query->LockType = TADOIBQuery::ltReadOnly;
  query->CursorLocation = TADOIBQuery::clUseClient;
  query->CursorType = TADOIBQuery::ctKeyset;
  query->CacheSize = 1;
  query->MaxRecords = 0;
  query->Connection = &dtmDBGeral().adcGeral;
  query->Database = &dtmDBGeral().dtbGeral;
  query->Transaction = &dtmDBGeral().ibtGeral;
}

toolkit::DataSource* dataSource(QObject* parent, const QString& name, toolkit::RecordSet* set) {
  auto* source = new toolkit::DataSource(parent);
  source->setObjectName(name);
  source->setDataSet(set);
  return source;
}

// Title and empty-list text as the pick list takes them; the title is looked
// up first.
QString pickText(const TMessages* messages, const QString& titleKey, const QString& emptyKey) {
  const QString title = messages->Msg(titleKey);
  return title + QLatin1Char('|') + messages->Msg(emptyKey);
}

// The registration number through the mask of its row's person kind.
QString maskedNumber(const toolkit::RecordSet& set) {
  const QString number = set.fieldByName(QStringLiteral("NRINSJURCLIE")).asString();
  const QString kind = set.fieldByName(QStringLiteral("IDTPIJURCLIE")).asString();
  return toolkit::FormatMaskText(PictPess(kind), number);
}

}  // namespace

void TfrmFiltroContResc::createLookupSources() {
  qryCliente = new TADOIBQuery(this);
  qryCliente->setObjectName(QStringLiteral("qryCliente"));
  qryCliente->SQL = {QStringLiteral("SELECT"),
                     QStringLiteral("   CDCLIENTE, NRINSJURCLIE, NMFANTCLIE, IDTPIJURCLIE, NMRAZSOCCLIE"),
                     QStringLiteral("FROM"),
                     QStringLiteral("   CLIENTE"),
                     QStringLiteral("ORDER BY"),
                     QStringLiteral("   NRINSJURCLIE"),
                     QStringLiteral(" ")};
  linkToDBGeral(qryCliente);
  toolkit::RecordSet* clientes = qryCliente->Query();
  clientes->setObjectName(QStringLiteral("qryClienteQuery"));
  stringField(clientes, QStringLiteral("CDCLIENTE"), 0, {}, -1, false);
  stringField(clientes, QStringLiteral("NRINSJURCLIE"), 0, QStringLiteral("Inscrição"), 25);
  stringField(clientes, QStringLiteral("NMFANTCLIE"), 50, QStringLiteral("Nome Fantasia"));
  stringField(clientes, QStringLiteral("IDTPIJURCLIE"), 1, {}, -1, false);
  stringField(clientes, QStringLiteral("NMRAZSOCCLIE"), 50, QStringLiteral("Razão Social"));
  dtsCliente = dataSource(this, QStringLiteral("dtsCliente"), clientes);

  qryServico = new TADOIBQuery(this);
  qryServico->setObjectName(QStringLiteral("qryServico"));
  qryServico->SQL = {QStringLiteral("SELECT"),   QStringLiteral("   CDTIPOSERV,"), QStringLiteral("   NMTIPOSERV"),
                     QStringLiteral("FROM"),     QStringLiteral("   TIPOSERV"),    QStringLiteral("ORDER BY"),
                     QStringLiteral("   CDTIPOSERV")};
  linkToDBGeral(qryServico);
  toolkit::RecordSet* servicos = qryServico->Query();
  servicos->setObjectName(QStringLiteral("qryServicoQuery"));
  stringField(servicos, QStringLiteral("CDTIPOSERV"), 3, QStringLiteral("Código"));
  stringField(servicos, QStringLiteral("NMTIPOSERV"), 80, QStringLiteral("Nome"));
  dtsServico = dataSource(this, QStringLiteral("dtsServico"), servicos);

  cdsPesqLinhaProd = new toolkit::RecordSet(this);
  cdsPesqLinhaProd->setObjectName(QStringLiteral("cdsPesqLinhaProd"));
  // The fields are those of the server's packet; the pick list's look is ours.
  using PL = wire::PesqLinhaProd;
  toolkit::RecordSet* linhas = cdsPesqLinhaProd;
  linhas->declareFields(wire::shapeOf<PL>());
  dress(linhas->field(PL::IDMARCADO), {}, 3).setReadOnly(true);
  dress(linhas->field(PL::IDLINHAPROD), {}, -1, false).setReadOnly(true);
  dress(linhas->field(PL::CDLINPCLIEINFOR), QStringLiteral("Código"), 25);
  dress(linhas->field(PL::NMLINPCLIE), QStringLiteral("Nome"));
  dress(linhas->field(PL::NRINSJURCLIE), QStringLiteral("Inscrição"), 25);
  dress(linhas->field(PL::NMFANTCLIE), QStringLiteral("Nome Fantasia"));
  dress(linhas->field(PL::IDTPIJURCLIE), {}, -1, false);
  dtsLinhaProduto = dataSource(this, QStringLiteral("dtsLinhaProduto"), cdsPesqLinhaProd);
}

void TfrmFiltroContResc::btpClienteClick(QObject*) {
  // Read afresh at every lookup: clients may have been added meanwhile.
  qryCliente->Close();
  qryCliente->Open();
  const QString text = pickText(msgPadrao, QStringLiteral("Cliente"), QStringLiteral("Clie_Not"));
  PesquisaLista(dtsCliente, QStringLiteral("CDCLIENTE"), text, false, stLCliente);
  showPickedCounts();
}

void TfrmFiltroContResc::btpServicoClick(QObject*) {
  qryServico->Close();
  qryServico->Open();
  const QString text = pickText(msgPadrao, QStringLiteral("Servico"), QStringLiteral("Serv_Not"));
  PesquisaLista(dtsServico, QStringLiteral("CDTIPOSERV"), text, false, stLServico);
  showPickedCounts();
}

void TfrmFiltroContResc::btpLinhaProdutoClick(QObject*) {
  // The product lines offered are those of the client choice as it stands;
  // the choice is written into the criteria now and stays if the call fails.
  setCriterion(rbtTCliente->isChecked(), stTCliente, stLCliente);
  {
    framework::BusyScope busy(Application()->MainForm(), framework::aviLoading);
    // A closed connection opens itself when asked for its server object.
    wire::Payload linhas = CheckResultServ(
        netFiltroContResc->AppServer().call(QStringLiteral("GetPesqLinhaProd"), {stLCliente, stTCliente}), true, 0);
    cdsPesqLinhaProd->loadPacket(std::move(linhas));
  }
  const QString text = pickText(msgPadrao, QStringLiteral("Produto"), QStringLiteral("Prod_Not"));
  PesquisaLista(dtsLinhaProduto, QStringLiteral("IDLINHAPROD"), text, false, stLProduto);
  showPickedCounts();
}

// Both display handlers ignore the display/edit flag: the edit text is masked
// too, and an empty number shows the bare mask.
void TfrmFiltroContResc::qryClienteNRINSJURCLIEGetText(toolkit::Field&, QString& text, bool) {
  text = maskedNumber(*qryCliente->Query());
}

void TfrmFiltroContResc::cdsPesqLinhaProdNRINSJURCLIEGetText(toolkit::Field&, QString& text, bool) {
  text = maskedNumber(*cdsPesqLinhaProd);
}
