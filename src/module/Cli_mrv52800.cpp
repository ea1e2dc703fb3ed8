/*
 * Shows rescinded contracts on two tabs, product lines and services, and lets the user edit the
 * rescission reason of a row. The exported entry creates or reuses one screen, shows it maximized
 * and then opens the filter dialog, whose criteria feed both tabs. Each tab is described once to
 * the base class as a page, with its server methods for reading and storing, and most commands are
 * passed on to the page in front. A posted reason is sent to the server at once; a flag for each
 * tab remembers reasons that were not stored, and closing asks about them.
 */
#include "module/Cli_mrv52800.h"

#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/grid/GridPageServer.h"
#include "framework/widgets/ToolbarGlyphs.h"
#include "module/Cli_mrv52801.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/TextLength.h"
#include "wire/packets.h"

#include <QDate>
#include <QHeaderView>
#include <QMainWindow>
#include <QVBoxLayout>

namespace Cli_mrv52800 {

QPointer<TfrmConsContResc> frmConsContResc;
// True from the creation of the screen until FormClose lets it go. It is tested together with the
// pointer, so a screen that was closed is not reused even if its object still exists.
bool boIdCriado = false;

void initialization() { boIdCriado = false; }
void finalization() {}

// Called each time the host opens the module. While the screen is open a further call makes no
// second one: it brings the same screen forward and opens the filter again.
void CriaConsContResc() {
  Screen()->setCursor(crHourGlass);
  try {
    if (!boIdCriado || !frmConsContResc) {
      Application()->CreateForm<TfrmConsContResc>(frmConsContResc);
      boIdCriado = true;
    }
    frmConsContResc->Show();
    frmConsContResc->setWindowStateTo(toolkit::WindowState::Maximized);
  } catch (...) {
    // The failure goes on to the host unchanged, but the hourglass must not
    // stay for the rest of the session.
    Screen()->setCursor(crDefault);
    throw;
  }
  // Restored before the filter opens, since the dialog waits for the user. The pointer is tested
  // again after the dialog because the screen may have gone while it was up.
  Screen()->setCursor(crDefault);
  // A confirmed filter leaves the user on the rows it brought.
  if (Cli_mrv52801::CriaFiltroContResc() == toolkit::mrOk && frmConsContResc) frmConsContResc->focusShownGrid();
}

}  // namespace Cli_mrv52800

using namespace Cli_mrv52800;
using toolkit::Field;
using toolkit::RecordSet;

namespace {

constexpr const char* kValueFormat = "###,##0.00";

// The layout's font is "MS Sans Serif" 8 pt, the screen's face and its grids':
// the column widths are drawn for it (the framework draws it in a face of its
// metrics where the family is missing).
QFont layoutFont() {
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// What the screen adds to a field of its record sets: the member that names
// it, its label, visibility and format. Name, kind, size and order are the
// packet's (wire/packets.h), and a field the screen says nothing of keeps the
// defaults: visible, its name as its label.
template <class Column>
struct FieldLook {
  Column column;
  // A pointer to member, so that the tables can be constants that exist before any screen does;
  // recordSet applies it to the screen being built.
  Field* TfrmConsContResc::*member;
  const char* label;  // null: the field's name
  bool visible;
  const char* format = nullptr;  // display and edit; null: the general format
};

template <class Column>
constexpr FieldLook<Column> shown(Column column, Field* TfrmConsContResc::*member, const char* label,
                                  const char* format = nullptr) {
  return {column, member, label, true, format};
}

// The label stays null, so the field keeps its own name. A grid may still add a column for such a
// field under a title of its own, as dbgPadrao does with "Qt.Mínima" for QTMINIMAFATLINP.
template <class Column>
constexpr FieldLook<Column> hidden(Column column, Field* TfrmConsContResc::*member, const char* format = nullptr) {
  return {column, member, nullptr, false, format};
}

using LP = wire::LinhaProduto;
using SV = wire::Servico;

// The order of rows here does not matter, as the packet's shape sets the order of the fields. A
// field missing from the table would still exist in the record set, but its member on the screen
// would never be set, and bindHandlers goes through some of those members. The reason,
// DSCONTLINPRESC, is hidden because the memo shows it, not a column.
const FieldLook<LP> kLinhaProdutoLook[] = {
    shown(LP::NMFANTCLIE, &TfrmConsContResc::cdsLinhaProdutoNMFANTCLIE, "Cliente"),
    shown(LP::PROPOSTA, &TfrmConsContResc::cdsLinhaProdutoPROPOSTA, "Proposta"),
    shown(LP::RESCISAO, &TfrmConsContResc::cdsLinhaProdutoRESCISAO, "Rescisão"),
    shown(LP::DSREFEPROPOSFAS, &TfrmConsContResc::cdsLinhaProdutoDSREFEPROPOSFAS, "Referência da Proposta"),
    shown(LP::NMLINPCLIE, &TfrmConsContResc::cdsLinhaProdutoNMLINPCLIE, "Linha de Produto"),
    hidden(LP::NRUSUALINPC, &TfrmConsContResc::cdsLinhaProdutoNRUSUALINPC),
    shown(LP::IDTIPLINPC, &TfrmConsContResc::cdsLinhaProdutoIDTIPLINPC, "Tipo Linha Produto"),
    shown(LP::IDMPROCLINPC, &TfrmConsContResc::cdsLinhaProdutoIDMPROCLINPC, "Modo"),
    shown(LP::IDLPROCLINPC, &TfrmConsContResc::cdsLinhaProdutoIDLPROCLINPC, "Local"),
    hidden(LP::DSCONTLINPRESC, &TfrmConsContResc::cdsLinhaProdutoDSCONTLINPRESC),
    hidden(LP::QTMINIMAFATLINP, &TfrmConsContResc::cdsLinhaProdutoQTMINIMAFATLINP),
    hidden(LP::VRLICENCUSOLINP, &TfrmConsContResc::cdsLinhaProdutoVRLICENCUSOLINP, kValueFormat),
    hidden(LP::VRMENSALIDALINP, &TfrmConsContResc::cdsLinhaProdutoVRMENSALIDALINP, kValueFormat),
    hidden(LP::CDCLIENTE, &TfrmConsContResc::cdsLinhaProdutoCDCLIENTE),
    hidden(LP::CDLINPCLIE, &TfrmConsContResc::cdsLinhaProdutoCDLINPCLIE),
};

// The compiler checks that a column belongs to the service packet, but not that the member beside
// it is the matching one. A wrong pair would compile and attach handlers and formats to another
// field.
const FieldLook<SV> kServicoLook[] = {
    shown(SV::NMFANTCLIE, &TfrmConsContResc::cdsServicoNMFANTCLIE, "Cliente"),
    shown(SV::PROPOSTA, &TfrmConsContResc::cdsServicoPROPOSTA, "Proposta"),
    shown(SV::RESCISAO, &TfrmConsContResc::cdsServicoRESCISAO, "Rescisão"),
    shown(SV::DSREFEPROPOSFAS, &TfrmConsContResc::cdsServicoDSREFEPROPOSFAS, "Referência da Proposta"),
    shown(SV::NMTIPOSERV, &TfrmConsContResc::cdsServicoNMTIPOSERV, "Serviço"),
    hidden(SV::DSLOCALCONT, &TfrmConsContResc::cdsServicoDSLOCALCONT),
    shown(SV::IDTIPOCOBRCONT, &TfrmConsContResc::cdsServicoIDTIPOCOBRCONT, "Modalidade"),
    hidden(SV::VRPEACHECONT, &TfrmConsContResc::cdsServicoVRPEACHECONT, kValueFormat),
    hidden(SV::QTSERVCONT, &TfrmConsContResc::cdsServicoQTSERVCONT),
    hidden(SV::DSCONTSERVRESC, &TfrmConsContResc::cdsServicoDSCONTSERVRESC),
    hidden(SV::VRHORACLIE, &TfrmConsContResc::cdsServicoVRHORACLIE, kValueFormat),
    shown(SV::VRDEHORACONT, &TfrmConsContResc::cdsServicoVRDEHORACONT, "Vr. Hora Faturar", kValueFormat),
    shown(SV::VREXCEDCONT, &TfrmConsContResc::cdsServicoVREXCEDCONT, "Vr. Excedente", kValueFormat),
    hidden(SV::NRPROPOSFAS, &TfrmConsContResc::cdsServicoNRPROPOSFAS),
    hidden(SV::NRVERPROPFAS, &TfrmConsContResc::cdsServicoNRVERPROPFAS),
    hidden(SV::CDTIPOSERV, &TfrmConsContResc::cdsServicoCDTIPOSERV),
    hidden(SV::NRSERVCONT, &TfrmConsContResc::cdsServicoNRSERVCONT),
};

// A record set of the screen with the fields of its packet, as `looks` dress
// them; each look's member then names its field.
template <class Column, std::size_t N>
RecordSet* recordSet(TfrmConsContResc* screen, const QString& name, const FieldLook<Column> (&looks)[N]) {
  auto* set = new RecordSet(screen);
  set->setObjectName(name);
  // Must come before the loop, which looks up each field by its column.
  set->declareFields(wire::shapeOf<Column>());
  for (const FieldLook<Column>& look : looks) {
    Field& f = set->field(look.column);
    if (look.label) f.setDisplayLabel(QString::fromUtf8(look.label));
    f.setVisible(look.visible);
    if (look.format) {
      f.setDisplayFormat(QString::fromUtf8(look.format));
      f.setEditFormat(QString::fromUtf8(look.format));
    }
    // From here on the handlers and the coded-field methods reach the field through this member,
    // so the record sets have to be built before bindHandlers runs.
    screen->*look.member = &f;
  }
  return set;
}

// A reason panel: 90 pixels at the foot of its tab, a caption strip over a
// borderless scroll box that the memo fills.
struct ReasonPanel {
  // Plain pointers for the caller to copy into the screen's members. The widgets themselves belong
  // to their Qt parents, so nothing is freed when this struct goes out of scope.
  QFrame* panel;
  QLabel* caption;
  QScrollArea* scroll;
  toolkit::DataMemo* memo;
};

// Builds the same panel for both tabs, with only the object names differing. The caller still has
// to put the panel into a layout and bind the memo to its data source and field.
ReasonPanel makeReasonPanel(QWidget* parent, const QString& panelName, const QString& captionName,
                            const QString& scrollName, const QString& memoName) {
  ReasonPanel r;
  r.panel = new QFrame(parent);
  r.panel->setObjectName(panelName);
  r.panel->setFixedHeight(90);
  r.panel->setFrameShape(QFrame::Panel);
  r.panel->setFrameShadow(QFrame::Sunken);
  auto* layout = new QVBoxLayout(r.panel);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  r.caption = new QLabel(QStringLiteral("  Motivo da Rescisão"), r.panel);
  r.caption->setObjectName(captionName);
  r.caption->setFixedHeight(16);
  r.caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(r.caption);
  r.scroll = new QScrollArea(r.panel);
  r.scroll->setObjectName(scrollName);
  r.scroll->setFrameShape(QFrame::NoFrame);
  r.scroll->setWidgetResizable(true);
  layout->addWidget(r.scroll, 1);
  // Created without a parent; the scroll area takes ownership at setWidget below.
  r.memo = new toolkit::DataMemo;
  r.memo->setObjectName(memoName);
  r.memo->setFrameShape(QFrame::NoFrame);
  r.memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  r.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  r.memo->setReadOnly(false);
  // The notice under the memo takes its number from maxLength(), so it must be built after this
  // call, and a new limit set here changes the text too.
  r.memo->setMaxLength(1000);
  r.memo->setAccessibleName(r.caption->text().trimmed());  // named by its caption strip
  r.scroll->setWidget(r.memo);
  // Under the memo, while what was typed or pasted went past the limit: a
  // line, no box, so that typing goes on.
  auto* limit = new QLabel(QStringLiteral("O motivo tem no máximo %1 caracteres: o que passou disso não entrou.")
                               .arg(r.memo->maxLength()),
                           r.panel);
  // Drops the three-letter prefix of the memo's name: dbmMotResLinPro gives lblLimiteMotResLinPro.
  // A memo name therefore needs a prefix of exactly three letters.
  limit->setObjectName(QStringLiteral("lblLimite") + memoName.mid(3));
  // The panel's height is fixed and only the scroll box stretches, so the memo gives up these
  // pixels while the notice is visible and gets them back when it is hidden.
  limit->setFixedHeight(14);
  limit->hide();
  layout->addWidget(limit);
  QObject::connect(r.memo, &toolkit::DataMemo::textRefused, limit, &QWidget::show);
  // A copy for the lambda below, which outlives the local struct.
  toolkit::DataMemo* memo = r.memo;
  // The notice goes away only once there is room again: at exactly 1000 characters it stays, at
  // 999 it is hidden. The label is the connection's context object, so the lambda is no longer
  // called after the label is destroyed.
  QObject::connect(r.memo, &QPlainTextEdit::textChanged, limit, [memo, limit] {
    if (toolkit::characterCount(memo->toPlainText()) < memo->maxLength()) limit->hide();
  });
  return r;
}

// Product-line types: code and the key of its word in msgPadrao.
struct CodeKey {
  const char* code;
  const char* key;
};
// The keys must exist in the msgPadrao items set by the constructor. Code "L" leads to
// PROD_LOCACAO and from there to "Produto - Locação".
constexpr CodeKey kTipoLinha[] = {{"L", "PROD_LOCACAO"}, {"P", "PTO_LU_MANU"}, {"M", "PROD_LU_MANU"}, {"A", "PTO_LOCACAO"}};

struct CodeWord {
  const char* code;
  const char* word;
};
// Mode and location share one vocabulary.
constexpr CodeWord kFilialMatriz[] = {{"F", "Filial"}, {"M", "Matriz"}};
// The same letter differs between the tables: "F" is "Vr. Fixo" here and "Filial" in
// kFilialMatriz, so each field must be given its own table.
constexpr CodeWord kModalidade[] = {{"H", "Vr. Hora"}, {"F", "Vr. Fixo"}, {"P", "Vr. Pacote"}};

template <std::size_t N>
void wordOfCode(const Field* field, QString& text, const CodeWord (&table)[N]) {
  // `text` is changed only on a match: "M" with kFilialMatriz gives "Matriz", while an empty or
  // unknown code leaves the text as the caller passed it. The comparison is exact, including case.
  for (const CodeWord& row : table)
    if (field->asString() == QLatin1String(row.code)) text = QString::fromUtf8(row.word);
}

template <std::size_t N>
void codeOfWord(Field* field, const QString& text, const CodeWord (&table)[N]) {
  // The reverse of wordOfCode. "Matriz" stores "M"; a text that is not exactly one of the words,
  // such as "matriz", leaves the field as it was and raises no error.
  for (const CodeWord& row : table)
    if (text == QString::fromUtf8(row.word)) field->setAsString(QLatin1String(row.code));
}

// The arguments of a tab's read at a refresh: the filter dialog's criteria as
// they stand, the clients', then the tab's own list and "all" flag, then the
// dates.
std::function<QVariantList()> criteriaWith(QString TfrmFiltroContResc::*list, QString TfrmFiltroContResc::*all) {
  // Captures which members to read, not their values. The dialog is read when the function is
  // called, so each load uses the criteria of that moment, although the pages are described only
  // once, before any filter was confirmed.
  return [list, all] {
    const TfrmFiltroContResc* f = Cli_mrv52801::frmFiltroContResc;
    if (!f) throw toolkit::Error(QStringLiteral("O filtro de contrato rescindido não está disponível."));
    // Both tabs send these six values in the same order; only the third and fourth, the tab's own
    // list and its flag, differ. The dates go as the numbers the filter keeps.
    return QVariantList{f->stLCliente, f->stTCliente, f->*list, f->*all, f->dtRescIni, f->dtRescFin};
  };
}

// The rescission period the filter asked for, as days (the filter keeps
// them as OLE automation dates).
framework::RowsPeriod daysOfFilter() {
  const TfrmFiltroContResc* f = Cli_mrv52801::frmFiltroContResc;
  if (!f) return {};
  // Day zero of OLE automation dates. The value 45292 gives 1 January 2024, and 45292.75 gives the
  // same day because the conversion to qint64 drops the fraction that holds the time.
  const QDate origin(1899, 12, 30);
  return {origin.addDays(qint64(f->dtRescIni)), origin.addDays(qint64(f->dtRescFin))};
}

// The same, as an export's pages say it.
QString periodOfFilter() {
  // Tested here as well, although daysOfFilter copes with a missing filter: its empty period would
  // be formatted into a sentence without dates, where an empty string is wanted.
  if (!Cli_mrv52801::frmFiltroContResc) return {};
  const framework::RowsPeriod days = daysOfFilter();
  return QStringLiteral("Rescisão de %1 a %2")
      .arg(days.first.toString(QStringLiteral("dd/MM/yyyy")), days.last.toString(QStringLiteral("dd/MM/yyyy")));
}

}  // namespace

// ====================================================================== layout

TfrmConsContResc::TfrmConsContResc() : TfrmPadraoGrid(layoutFont()) {
  setObjectName(QStringLiteral("frmConsContResc"));
  setCaption(QStringLiteral("Consulta de Contrato Rescindido"));
  setFont(layoutFont());
  lblCodTela->setText(QStringLiteral("MRV52800"));

  // Each entry is a key, a bar and the text. The last four are the words of kTipoLinha. Both
  // directions of the product-line type look them up here, so rewording one keeps display and
  // input in step, while renaming a key breaks the link to its code.
  msgPadrao->Items = {
      QStringLiteral("Excl|Confirma exclusão?"),
      QStringLiteral("Cli_Not|Cliente não cadastrado."),
      QStringLiteral("Cli_Inf|Cliente deve ser informado."),
      QStringLiteral("PROD_LOCACAO|Produto - Locação"),
      QStringLiteral("PTO_LU_MANU|Pto. Acesso - LU/Manutenção"),
      QStringLiteral("PROD_LU_MANU|Produto - LU/Manutenção"),
      QStringLiteral("PTO_LOCACAO|Pto. Acesso - Locação"),
  };
  // FormClose picks between the first two questions, depending on whether only the screen or the
  // whole program is closing. EditFiltro and RecusaFiltro belong to opening the filter again, and
  // RecusaVerif to the refresh.
  msgConsContResc = new TMessages(
      this, QStringLiteral("msgConsContResc"),
      {QStringLiteral("DescPend|Há motivos de rescisão não gravados no servidor. "
                      "Deseja fechar a tela e descartá-los?"),
       QStringLiteral("SairPend|Há motivos de rescisão não gravados no servidor. "
                      "Deseja sair do programa e descartá-los?"),
       QStringLiteral("EditFiltro|Há um motivo de rescisão em edição que ainda não foi confirmado. "
                      "Deseja abrir o filtro e descartá-lo?"),
       QStringLiteral("RecusaVerif|Os motivos de rescisão não gravados desta aba não podem mais ser gravados. "
                      "Deseja recarregar a aba com os dados atuais do servidor e descartá-los?"),
       QStringLiteral("RecusaFiltro|Os motivos de rescisão não gravados não podem mais ser gravados. "
                      "Deseja abrir o filtro e descartá-los?")});

  netConsContResc = new TNetConnection(this);
  netConsContResc->setObjectName(QStringLiteral("netConsContResc"));
  netConsContResc->setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
  netConsContResc->setThrowException(false);
  netConsContResc->setHost(QStringLiteral("localhost"));  // placeholder: set before every connect

  // The order matters. The tabs bind their grids and memos to the record sets and data sources,
  // describePages gathers the widgets and menu items made by the three steps before it, and
  // bindHandlers goes through the pointers all of them have set.
  buildRecordSets();
  buildProductLineTab();
  buildServiceTab();
  buildCommands();
  describePages();
  bindHandlers();
}

void TfrmConsContResc::buildRecordSets() {
  cdsLinhaProduto = recordSet(this, QStringLiteral("cdsLinhaProduto"), kLinhaProdutoLook);
  cdsServico = recordSet(this, QStringLiteral("cdsServico"), kServicoLook);

  // The product-line tab uses the data source, sheet and grid that the base class already has;
  // only the service tab needs its own set of them.
  dtsPadrao->setDataSet(cdsLinhaProduto);
  dtsServico = new toolkit::DataSource(this);
  dtsServico->setObjectName(QStringLiteral("dtsServico"));
  dtsServico->setAutoEdit(true);
  dtsServico->setDataSet(cdsServico);
}

void TfrmConsContResc::buildProductLineTab() {
  pgcPadrao->setTabText(pgcPadrao->indexOf(tshPadrao), QStringLiteral("Linha de Produto"));

  // The grid comes from the base class, so whatever columns it holds are removed before this
  // screen's own are added.
  dbgPadrao->clearColumns();
  dbgPadrao->addColumn(QStringLiteral("NMFANTCLIE"), 283);
  dbgPadrao->addColumn(QStringLiteral("PROPOSTA"), 89);
  dbgPadrao->addColumn(QStringLiteral("RESCISAO"), 294);
  dbgPadrao->addColumn(QStringLiteral("DSREFEPROPOSFAS"), 285);
  dbgPadrao->addColumn(QStringLiteral("NMLINPCLIE"), 265);
  // The title given here is shorter than the field's own label, "Tipo Linha Produto".
  dbgPadrao->addColumn(QStringLiteral("IDTIPLINPC"), 154, QStringLiteral("Tipo"));
  dbgPadrao->addColumn(QStringLiteral("NRUSUALINPC"), -1, QStringLiteral("Nº. Usuários"));
  dbgPadrao->addColumn(QStringLiteral("QTMINIMAFATLINP"), 61, QStringLiteral("Qt.Mínima"), Qt::AlignRight);
  dbgPadrao->addColumn(QStringLiteral("IDMPROCLINPC"), 48);
  dbgPadrao->addColumn(QStringLiteral("IDLPROCLINPC"), 49);
  dbgPadrao->addColumn(QStringLiteral("VRLICENCUSOLINP"), 85, QStringLiteral("Vr.Licença Uso"), Qt::AlignRight);
  dbgPadrao->addColumn(QStringLiteral("VRMENSALIDALINP"), 92, QStringLiteral("Vr.Mensal"), Qt::AlignRight);
  // No cell opens an editor; the reason is edited in the memo below the grid.
  dbgPadrao->setEditTriggers(QAbstractItemView::NoEditTriggers);

  ReasonPanel r = makeReasonPanel(tshPadrao, QStringLiteral("panLinhaProdutoMotRes"), QStringLiteral("panMotResLinPro"),
                                  QStringLiteral("scbMotResLinPro"), QStringLiteral("dbmMotResLinPro"));
  panLinhaProdutoMotRes = r.panel;
  panMotResLinPro = r.caption;
  scbMotResLinPro = r.scroll;
  dbmMotResLinPro = r.memo;
  dbmMotResLinPro->setFont(layoutFont());
  QPalette memoPalette = dbmMotResLinPro->palette();
  // Typed text takes the colour of ordinary window text. Only this memo gets the layout font and
  // this palette; the service tab's memo is left as makeReasonPanel built it.
  memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::WindowText));
  dbmMotResLinPro->setPalette(memoPalette);
  dbmMotResLinPro->setDataSource(dtsPadrao);
  dbmMotResLinPro->setDataField(QStringLiteral("DSCONTLINPRESC"));
  // Relies on the sheet already having a layout from the base class. The service sheet is new, and
  // buildServiceTab gives it one itself.
  tshPadrao->layout()->addWidget(panLinhaProdutoMotRes);
}

void TfrmConsContResc::buildServiceTab() {
  tshServico = new TTabSheet(QStringLiteral("tshServico"), QStringLiteral("Serviço"));
  pgcPadrao->addPage(tshServico);
  auto* tabLayout = new QVBoxLayout(tshServico);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  panServico = new QFrame(tshServico);
  panServico->setObjectName(QStringLiteral("panServico"));
  panServico->setFrameShape(QFrame::Panel);
  panServico->setFrameShadow(QFrame::Sunken);
  panServico->setLineWidth(1);
  tabLayout->addWidget(panServico);
  auto* layout = new QVBoxLayout(panServico);
  layout->setContentsMargins(2, 2, 2, 2);  // border width 2
  layout->setSpacing(0);

  dbgServico = new toolkit::DataGrid(panServico);
  dbgServico->setObjectName(QStringLiteral("dbgServico"));
  dbgServico->setDataSource(dtsServico);
  dbgServico->setFrameShape(QFrame::NoFrame);
  QPalette gridPalette = dbgServico->palette();
  // The cells get the tooltip background colour of the current palette, so it follows the
  // desktop's theme instead of being fixed.
  gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::ToolTipBase));
  dbgServico->setPalette(gridPalette);
  dbgServico->setTitleFont(layoutFont());
  QPalette titlePalette = dbgServico->horizontalHeader()->palette();
  titlePalette.setColor(QPalette::ButtonText, titlePalette.color(QPalette::WindowText));
  dbgServico->horizontalHeader()->setPalette(titlePalette);
  dbgServico->horizontalHeader()->setVisible(true);                                   // titles
  dbgServico->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);     // column resizing
  dbgServico->setColumnLines(true);
  dbgServico->setRowLines(true);
  dbgServico->setTabKeyNavigation(true);  // tab moves between cells
  dbgServico->setRowIndicator(false);
  dbgServico->setRowSelect(false);
  dbgServico->setEditTriggers(QAbstractItemView::NoEditTriggers);  // read-only
  dbgServico->addColumn(QStringLiteral("NMFANTCLIE"), 281);
  dbgServico->addColumn(QStringLiteral("PROPOSTA"), 93);
  dbgServico->addColumn(QStringLiteral("RESCISAO"), 299);
  dbgServico->addColumn(QStringLiteral("DSREFEPROPOSFAS"), 279);
  dbgServico->addColumn(QStringLiteral("NMTIPOSERV"), 261);
  dbgServico->addColumn(QStringLiteral("DSLOCALCONT"), 58, QStringLiteral("Descrição"));
  dbgServico->addColumn(QStringLiteral("IDTIPOCOBRCONT"), 62);
  dbgServico->addColumn(QStringLiteral("VRPEACHECONT"), 43, QStringLiteral("Fator"));
  dbgServico->addColumn(QStringLiteral("QTSERVCONT"), 47, QStringLiteral("Qt.Horas"));
  dbgServico->addColumn(QStringLiteral("VRHORACLIE"), 93, QStringLiteral("Vr.Hora Contratual"));
  dbgServico->addColumn(QStringLiteral("VRDEHORACONT"), 77, QStringLiteral("Vr.Hora Faturar"));
  dbgServico->addColumn(QStringLiteral("VREXCEDCONT"), -1, QStringLiteral("Vr.Excedente"));
  // The grid has the only stretch in this layout, so it takes all the height that the fixed reason
  // panel leaves.
  layout->addWidget(dbgServico, 1);

  ReasonPanel r = makeReasonPanel(panServico, QStringLiteral("PanServicoMotRes"), QStringLiteral("panMotResServ"),
                                  QStringLiteral("scbMotResServ"), QStringLiteral("dbmMotResServ"));
  PanServicoMotRes = r.panel;
  panMotResServ = r.caption;
  scbMotResServ = r.scroll;
  dbmMotResServ = r.memo;
  dbmMotResServ->setDataSource(dtsServico);
  dbmMotResServ->setDataField(QStringLiteral("DSCONTSERVRESC"));
  layout->addWidget(PanServicoMotRes);
}

void TfrmConsContResc::buildCommands() {
  sbtFiltrar = new TButtonFlat(panTool, QStringLiteral("sbtFiltrar"), QStringLiteral("Filtro de Contrato Rescindido"),
                               toolbarGlyph(Glyph::Filter));
  // The four buttons stand 36 pixels apart: 181, 217, 253 and 289. Moving one means moving those
  // after it.
  sbtFiltrar->setGeometryAt(181, 3, 21, 21);
  sbtFiltrar->setAutoRaise(true);
  // Stays off until the focus enters the page control; pgcPadraoEnter then enables the button and
  // its menu item together.
  sbtFiltrar->setEnabled(false);
  sbtImprimir->setGeometryAt(217, 3);
  sbtAjuda->setGeometryAt(253, 3);
  sbtFechar->setGeometryAt(289, 3);
  sbtImprimir->setEnabled(false);

  mnuLinhaProduto = new TMenuItem(this, QStringLiteral("mnuLinhaProduto"), QStringLiteral("Linha de Produto"));
  mnuLinhaProduto->setCheckable(true);
  // The marks start out matching the product-line tab, the one FormActivate brings to the front.
  mnuLinhaProduto->setChecked(true);
  mnuServico = new TMenuItem(this, QStringLiteral("mnuServico"), QStringLiteral("Serviço"));
  mnuServico->setCheckable(true);
  mnuServico->setChecked(false);
  // Taken before anything is added. All three insertions go before this same action, so they end
  // up in the order of the calls: product line, service, separator, then the base's own items.
  QAction* firstBase = mnuOperacao->actions().value(0);
  addMenuItemBefore(mnuOperacao, firstBase, mnuLinhaProduto);
  addMenuItemBefore(mnuOperacao, firstBase, mnuServico);
  mnuLinha1 = mnuOperacao->insertSeparator(firstBase);
  mnuLinha1->setObjectName(QStringLiteral("mnuLinha1"));

  mnuLinha = mnuManutencao->addSeparator();
  mnuLinha->setObjectName(QStringLiteral("mnuLinha"));
  mnuFiltroContResc = new TMenuItem(this, QStringLiteral("mnuFiltroContResc"),
                                    QStringLiteral("&Filtro de Contrato Rescindido"), QKeySequence(Qt::CTRL | Qt::Key_L));
  // A disabled action does not answer its shortcut either, so Ctrl+L does nothing until
  // pgcPadraoEnter has run.
  mnuFiltroContResc->setEnabled(false);
  addMenuItem(mnuManutencao, mnuFiltroContResc);
}

void TfrmConsContResc::describePages() {
  // The period and argument entries are functions, not values, so they follow the filter as it
  // changes. notStored points to a flag that lives in the screen, which therefore has to outlive
  // the page description.
  setPage({.sheet = tshPadrao,
           .source = dtsPadrao,
           .grid = dbgPadrao,
           .memo = dbmMotResLinPro,
           .memoTitle = QStringLiteral("Motivo da Rescisão"),
           .tabItem = mnuLinhaProduto,
           .describeRows = periodOfFilter,
           .periodOfRows = daysOfFilter,
           .server = netConsContResc,
           .loadMethod = QStringLiteral("GetLinhaProduto"),
           .loadArguments = criteriaWith(&TfrmFiltroContResc::stLProduto, &TfrmFiltroContResc::stTProduto),
           .storeMethod = QStringLiteral("SetDescResi"),
           .notStored = &boLinhaProdutoNaoGravado});
  // Uses the same connection and filter period as the first page, but its own pair of server
  // methods, its own criteria and its own flag, so a failed store on one tab is not mistaken for
  // one on the other.
  setPage({.sheet = tshServico,
           .source = dtsServico,
           .grid = dbgServico,
           .memo = dbmMotResServ,
           .memoTitle = QStringLiteral("Motivo da Rescisão"),
           .tabItem = mnuServico,
           .totalFields = {QStringLiteral("VRDEHORACONT"), QStringLiteral("VREXCEDCONT")},  // factor and rate are no amounts
           .describeRows = periodOfFilter,
           .periodOfRows = daysOfFilter,
           .server = netConsContResc,
           .loadMethod = QStringLiteral("GetServico"),
           .loadArguments = criteriaWith(&TfrmFiltroContResc::stLServico, &TfrmFiltroContResc::stTServico),
           .storeMethod = QStringLiteral("SetDescServico"),
           .notStored = &boServicoNaoGravado});
}

void TfrmConsContResc::bindHandlers() {
  onActivate = [this](QObject* s) { FormActivate(s); };
  netConsContResc->OnBeforeConnect = [this](QObject* s) { netConsContRescBeforeConnect(s); };

  // Ties confirming an edit to storing it: once a row is posted, the handler sends that tab's
  // changes to the server.
  cdsLinhaProduto->afterPost = [this](RecordSet& set) { cdsLinhaProdutoAfterPost(set); };
  cdsServico->afterPost = [this](RecordSet& set) { cdsServicoAfterPost(set); };

  // Each coded field gets a pair of handlers, one turning the stored code into a word and one
  // turning the word back. Changing only one of the pair would let the screen show words it cannot
  // read back.
  cdsLinhaProdutoIDTIPLINPC->onGetText = [this](Field& f, QString& t, bool d) { cdsLinhaProdutoIDTIPLINPCGetText(f, t, d); };
  cdsLinhaProdutoIDTIPLINPC->onSetText = [this](Field& f, const QString& t) { cdsLinhaProdutoIDTIPLINPCSetText(f, t); };
  cdsLinhaProdutoIDMPROCLINPC->onGetText = [this](Field& f, QString& t, bool d) { cdsLinhaProdutoIDMPROCLINPCGetText(f, t, d); };
  cdsLinhaProdutoIDMPROCLINPC->onSetText = [this](Field& f, const QString& t) { cdsLinhaProdutoIDMPROCLINPCSetText(f, t); };
  cdsLinhaProdutoIDLPROCLINPC->onGetText = [this](Field& f, QString& t, bool d) { cdsLinhaProdutoIDLPROCLINPCGetText(f, t, d); };
  cdsLinhaProdutoIDLPROCLINPC->onSetText = [this](Field& f, const QString& t) { cdsLinhaProdutoIDLPROCLINPCSetText(f, t); };
  cdsServicoIDTIPOCOBRCONT->onGetText = [this](Field& f, QString& t, bool d) { cdsServicoIDTIPOCOBRCONTGetText(f, t, d); };
  cdsServicoIDTIPOCOBRCONT->onSetText = [this](Field& f, const QString& t) { cdsServicoIDTIPOCOBRCONTSetText(f, t); };

  dtsServico->onStateChange = [this](QObject* s) { dtsServicoStateChange(s); };
  pgcPadrao->onChange = [this](QObject* s) { pgcPadraoChange(s); };
  mnuLinhaProduto->onClick = [this](QObject* s) { mnuLinhaProdutoClick(s); };
  mnuServico->onClick = [this](QObject* s) { mnuServicoClick(s); };
  setEnterHandler(pgcPadrao, [this](QObject* s) { pgcPadraoEnter(s); });
  setEnterHandler(dbgPadrao, [this](QObject* s) { dbgPadraoEnter(s); });
  setEnterHandler(dbmMotResLinPro, [this](QObject* s) { dbmMotResLinProEnter(s); });
  setEnterHandler(dbgServico, [this](QObject* s) { dbgServicoEnter(s); });
  setEnterHandler(dbmMotResServ, [this](QObject* s) { dbmMotResServEnter(s); });
  dbnPadrao->onClick = [this](QObject* s, toolkit::DataNavigator::NavButton b) { dbnPadraoClick(s, b); };

  sbtFiltrar->onClick = [this](QObject* s) { sbtFiltrarClick(s); };
  mnuFiltroContResc->onClick = [this](QObject* s) { mnuFiltroContRescClick(s); };
}

// ====================================================================== form

void TfrmConsContResc::FormCreate(QObject* sender) {
  TfrmPadraoGrid::FormCreate(sender);  // base first
  boFiltroCriado = false;
}

void TfrmConsContResc::FormActivate(QObject*) {
  // Connecting fires netConsContRescBeforeConnect first, which puts the configured host and port
  // in place of the placeholder.
  netConsContResc->setConnected(true);
  pgcPadrao->SetActivePage(tshPadrao);
}

void TfrmConsContResc::FormClose(QObject* sender, toolkit::CloseAction& action) {
  TfrmPadraoGrid::FormClose(sender, action);  // base first: it asks before an open edit is dropped
  if (action == toolkit::CloseAction::None) return;  // the user keeps the screen
  // Reasons whose store failed would be lost without a word: the user decides.
  if (pages().anyNotStored() &&
      msgConsContResc->ShowMsg(leavingProgram() ? QStringLiteral("SairPend") : QStringLiteral("DescPend"), mtConfirmation,
                               mbYes | mbNo, 0, mbNo) != toolkit::mrYes) {
    // Whatever the answer, anything other than Yes keeps the screen open with its pending reasons;
    // No is also the preselected button.
    action = toolkit::CloseAction::None;
    return;
  }
  // Reached only when the screen really closes. The pending marks are dropped here and not
  // earlier, because until the user's answer they are what the question is based on.
  pages().forgetNotStored();
  // Makes the next CriaConsContResc build a new screen instead of showing this one again.
  boIdCriado = false;
  netConsContResc->setConnected(false);
}

void TfrmConsContResc::netConsContRescBeforeConnect(QObject*) {
  // Read from the settings at each connection, so a changed address counts from the next one. A
  // port that is not a number becomes 0.
  netConsContResc->setHost(WebURL());
  netConsContResc->setPort(WebPort().toInt());
}

// ====================================================================== coded fields

void TfrmConsContResc::cdsLinhaProdutoIDTIPLINPCGetText(Field&, QString& text, bool) {
  // Works like wordOfCode, except that the words come from msgPadrao. A code outside the table
  // leaves `text` as it was passed in.
  for (const CodeKey& row : kTipoLinha)
    if (cdsLinhaProdutoIDTIPLINPC->asString() == QLatin1String(row.code)) text = msgPadrao->Msg(QLatin1String(row.key));
}

void TfrmConsContResc::cdsLinhaProdutoIDTIPLINPCSetText(Field&, const QString& text) {
  // Finds the row whose message equals the text, so "Produto - Locação" stores "L". A text that
  // matches none of the four leaves the field unchanged.
  for (const CodeKey& row : kTipoLinha) {
    const QString word = msgPadrao->Msg(QLatin1String(row.key));
    if (text == word) cdsLinhaProdutoIDTIPLINPC->setAsString(QLatin1String(row.code));
  }
}

void TfrmConsContResc::cdsLinhaProdutoIDMPROCLINPCGetText(Field&, QString& text, bool) {
  wordOfCode(cdsLinhaProdutoIDMPROCLINPC, text, kFilialMatriz);
}

void TfrmConsContResc::cdsLinhaProdutoIDMPROCLINPCSetText(Field&, const QString& text) {
  codeOfWord(cdsLinhaProdutoIDMPROCLINPC, text, kFilialMatriz);
}

void TfrmConsContResc::cdsLinhaProdutoIDLPROCLINPCGetText(Field&, QString& text, bool) {
  wordOfCode(cdsLinhaProdutoIDLPROCLINPC, text, kFilialMatriz);
}

void TfrmConsContResc::cdsLinhaProdutoIDLPROCLINPCSetText(Field&, const QString& text) {
  codeOfWord(cdsLinhaProdutoIDLPROCLINPC, text, kFilialMatriz);
}

// A stored "P" is displayed as "Vr. Pacote"; the field itself keeps the letter.
void TfrmConsContResc::cdsServicoIDTIPOCOBRCONTGetText(Field&, QString& text, bool) {
  wordOfCode(cdsServicoIDTIPOCOBRCONT, text, kModalidade);
}

void TfrmConsContResc::cdsServicoIDTIPOCOBRCONTSetText(Field&, const QString& text) {
  codeOfWord(cdsServicoIDTIPOCOBRCONT, text, kModalidade);
}

// ====================================================================== page and command state

void TfrmConsContResc::dtsPadraoStateChange(QObject* sender) {
  pageStateChange(pageOf(tshPadrao), sender);  // runs the base handler first
}

void TfrmConsContResc::dtsServicoStateChange(QObject* sender) { pageStateChange(pageOf(tshServico), sender); }

// Brings the menu marks and then the commands into line with the tab in front, so the page must
// already have been switched when this is called.
void TfrmConsContResc::pgcPadraoChange(QObject*) {
  markActivePage();
  runActivePageRule();
}

void TfrmConsContResc::mnuLinhaProdutoClick(QObject*) {
  pgcPadrao->SetActivePage(tshPadrao);
  // Called by hand after the switch, so that the menu marks and commands are updated for a menu
  // click as they are for a click on the tab.
  pgcPadraoChange(pgcPadrao);
}

void TfrmConsContResc::mnuServicoClick(QObject*) {
  pgcPadrao->SetActivePage(tshServico);
  pgcPadraoChange(pgcPadrao);
}

void TfrmConsContResc::pgcPadraoEnter(QObject*) {
  mnuFiltroContResc->setEnabled(true);
  sbtFiltrar->setEnabled(true);
}

// Moving the focus into a grid or memo runs its tab's state handler again, with the data source as
// sender, just as if the state had changed. The commands then fit the part the user is working in.
void TfrmConsContResc::dbgPadraoEnter(QObject*) { dtsPadraoStateChange(dtsPadrao); }
void TfrmConsContResc::dbmMotResLinProEnter(QObject*) { dtsPadraoStateChange(dtsPadrao); }
void TfrmConsContResc::dbgServicoEnter(QObject*) { dtsServicoStateChange(dtsServico); }
void TfrmConsContResc::dbmMotResServEnter(QObject*) { dtsServicoStateChange(dtsServico); }

void TfrmConsContResc::dbnPadraoClick(QObject*, toolkit::DataNavigator::NavButton) {
  // One navigator serves both tabs, so it is pointed at the data source of the page in front.
  dbnPadrao->setDataSource(activePage().source);
}

// ====================================================================== editing and storing

void TfrmConsContResc::sbtAlterarClick(QObject* sender) { runOnActivePage(PageAction::Edit, sender); }
// Posting has a second step: the record set's afterPost handler then stores the page's changes on
// the server.
void TfrmConsContResc::sbtConfirmarClick(QObject* sender) { runOnActivePage(PageAction::Post, sender); }
void TfrmConsContResc::sbtCancelarClick(QObject* sender) { runOnActivePage(PageAction::Cancel, sender); }

// Names its tab outright instead of asking for the active one, so the changes go to the right
// server method even if the other tab is in front when the post happens.
void TfrmConsContResc::cdsLinhaProdutoAfterPost(RecordSet&) { framework::storePageChanges(pageOf(tshPadrao)); }
void TfrmConsContResc::cdsServicoAfterPost(RecordSet&) { framework::storePageChanges(pageOf(tshServico)); }

// ====================================================================== refresh, search, re-filter

void TfrmConsContResc::sbtProcurarClick(QObject* sender) { runOnActivePage(PageAction::Search, sender); }

void TfrmConsContResc::sbtVerificarClick(QObject*) {
  // The text is the question for the case where the server will no longer accept the tab's pending
  // reasons; it offers to reload and discard them.
  refreshActivePage(msgConsContResc->Msg(QStringLiteral("RecusaVerif")));
}

void TfrmConsContResc::sbtFiltrarClick(QObject*) {
  // Closing the sets drops an edit never posted, and the user decides; and it
  // drops the pending changes, so what a failed store left must reach the
  // server first (or be let go when the server refuses it for good).
  if (hasUnpostedEdit() &&
      msgConsContResc->ShowMsg(QStringLiteral("EditFiltro"), mtConfirmation, mbYes | mbNo, 0, mbNo) != toolkit::mrYes)
    return;
  // Both sets are closed before the dialog opens. This method loads nothing itself: after mrOk it
  // only moves the focus to the rows the filter brought, and after any other answer it leaves the
  // focus alone.
  closePages(msgConsContResc->Msg(QStringLiteral("RecusaFiltro")));  // cdsLinhaProduto, then cdsServico
  if (Cli_mrv52801::CriaFiltroContResc() == toolkit::mrOk) focusShownGrid();  // on the rows it brought
}

void TfrmConsContResc::mnuFiltroContRescClick(QObject* sender) { sbtFiltrarClick(sender); }

// C linkage keeps the name unmangled, and the export makes it visible outside the library, so the
// host's loader finds it as plain "IniProc". The loader calls it through a pointer to a function
// with no arguments and no result, so the signature must stay as it is; exceptions pass on to the
// host.
extern "C" Q_DECL_EXPORT void IniProc() { CriaConsContResc(); }
