// The inquiry screen's record sets, grids and coded fields over small packets.
#include "test_inquiry_fixture.h"

#include "toolkit/DataGrid.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace inquirytest;
using toolkit::DataSetState;

namespace {

// A packet over the set's declared fields; each row gives values by field name
// (absent names are null).
std::string packetFor(const toolkit::RecordSet& set, const std::vector<QJsonObject>& rows) {
  // The field descriptions are read from the set itself, so one helper serves both record sets and
  // the packet keeps matching the declarations when a field is added, resized or moved.
  QJsonArray fields;
  for (int i = 0; i < set.fieldCount(); ++i) {
    const toolkit::Field& f = set.field(i);
    // Two kinds go over the wire here: String is sent as "string" and whatever else the field
    // reports as "float". A set that gains a field of a third kind needs a branch here, or its
    // packet will describe that field as a number.
    QJsonObject d{{"name", f.fieldName()},
                  {"kind", f.kind() == wire::FieldKind::String ? "string" : "float"},
                  {"size", f.size()}};
    fields.append(d);
  }
  QJsonArray data;
  for (const QJsonObject& r : rows) {
    QJsonArray row;
    // Row values are positional: they follow the set's field order, whatever order the test wrote
    // them in. A name the set does not declare is never looked up, so a misspelt field in a test
    // raises no error and simply leaves the real field null.
    for (int i = 0; i < set.fieldCount(); ++i) row.append(r.value(set.field(i).fieldName()));
    data.append(row);
  }
  return QJsonDocument(QJsonObject{{"fields", fields}, {"rows", data}}).toJson(QJsonDocument::Compact).toStdString();
}

// Finds a grid column by its field name, or -1 when no declared column shows it. Grid order is not
// the set's field order: IDTIPLINPC is field 6 of the product lines but column 5 of their grid, so
// a field index must not be passed to cellText.
int column(const toolkit::DataGrid* grid, const QString& field) {
  for (int c = 0; c < grid->columnCountDeclared(); ++c)
    if (grid->columnFieldName(c) == field) return c;
  return -1;
}

}  // namespace

using LayoutTest = InquiryTest;

// Compares the declarations position by position, so a field that is present but moved fails as
// well as one that is missing or altered.
TEST_F(LayoutTest, RecordSetsDeclareEveryFieldInOrder) {
  // Expected declaration of one field. The size counts for strings only (the 0 of the floats is
  // never compared), and the one format stands for both the display and the edit format.
  struct Decl {
    const char* name;
    wire::FieldKind kind;
    int size;
    const char* label;
    bool visible;
    const char* format;
  };
  using K = wire::FieldKind;
  // The hidden CDCLIENTE and CDLINPCLIE at the end are the pair by which the fixture's
  // storedProductLineReason finds a row in the database. Hidden does not mean absent from the
  // grid: VRLICENCUSOLINP has visible false here, yet the grid test expects a column for it.
  const std::vector<Decl> linha{
      {"NMFANTCLIE", K::String, 50, "Cliente", true, ""},
      {"PROPOSTA", K::String, 25, "Proposta", true, ""},
      {"RESCISAO", K::String, 67, "Rescisão", true, ""},
      {"DSREFEPROPOSFAS", K::String, 100, "Referência da Proposta", true, ""},
      {"NMLINPCLIE", K::String, 50, "Linha de Produto", true, ""},
      {"NRUSUALINPC", K::Float, 0, "NRUSUALINPC", false, ""},
      {"IDTIPLINPC", K::String, 1, "Tipo Linha Produto", true, ""},
      {"IDMPROCLINPC", K::String, 1, "Modo", true, ""},
      {"IDLPROCLINPC", K::String, 1, "Local", true, ""},
      {"DSCONTLINPRESC", K::String, 1000, "DSCONTLINPRESC", false, ""},
      {"QTMINIMAFATLINP", K::Float, 0, "QTMINIMAFATLINP", false, ""},
      {"VRLICENCUSOLINP", K::Float, 0, "VRLICENCUSOLINP", false, "###,##0.00"},
      {"VRMENSALIDALINP", K::Float, 0, "VRMENSALIDALINP", false, "###,##0.00"},
      {"CDCLIENTE", K::String, 21, "CDCLIENTE", false, ""},
      {"CDLINPCLIE", K::String, 20, "CDLINPCLIE", false, ""},
  };
  // The last four fields, all hidden, together identify a service row, and storedServiceReason
  // binds them in this order. Where a label is just the field name, as with DSLOCALCONT, the grid
  // column brings its own title ("Descrição").
  const std::vector<Decl> servico{
      {"NMFANTCLIE", K::String, 50, "Cliente", true, ""},
      {"PROPOSTA", K::String, 25, "Proposta", true, ""},
      {"RESCISAO", K::String, 67, "Rescisão", true, ""},
      {"DSREFEPROPOSFAS", K::String, 100, "Referência da Proposta", true, ""},
      {"NMTIPOSERV", K::String, 80, "Serviço", true, ""},
      {"DSLOCALCONT", K::String, 250, "DSLOCALCONT", false, ""},
      {"IDTIPOCOBRCONT", K::String, 1, "Modalidade", true, ""},
      {"VRPEACHECONT", K::Float, 0, "VRPEACHECONT", false, "###,##0.00"},
      {"QTSERVCONT", K::Float, 0, "QTSERVCONT", false, ""},
      {"DSCONTSERVRESC", K::String, 1000, "DSCONTSERVRESC", false, ""},
      {"VRHORACLIE", K::Float, 0, "VRHORACLIE", false, "###,##0.00"},
      {"VRDEHORACONT", K::Float, 0, "Vr. Hora Faturar", true, "###,##0.00"},
      {"VREXCEDCONT", K::Float, 0, "Vr. Excedente", true, "###,##0.00"},
      {"NRPROPOSFAS", K::String, 20, "NRPROPOSFAS", false, ""},
      {"NRVERPROPFAS", K::String, 2, "NRVERPROPFAS", false, ""},
      {"CDTIPOSERV", K::String, 3, "CDTIPOSERV", false, ""},
      {"NRSERVCONT", K::String, 3, "NRSERVCONT", false, ""},
  };
  for (auto [set, decls] : {std::pair{screen->cdsLinhaProduto, &linha}, std::pair{screen->cdsServico, &servico}}) {
    // Fatal on purpose: the loop below indexes the expected list by the set's field number, and a
    // set with more fields than expected would read past its end.
    ASSERT_EQ(set->fieldCount(), static_cast<int>(decls->size()));
    for (int i = 0; i < set->fieldCount(); ++i) {
      const toolkit::Field& f = set->field(i);
      const Decl& d = (*decls)[i];
      SCOPED_TRACE(d.name);
      EXPECT_EQ(f.fieldName(), QString::fromUtf8(d.name));
      EXPECT_EQ(f.kind(), d.kind);
      // Float sizes are left unchecked, so the test does not pin what a number field reports as
      // its size.
      if (d.kind == K::String) {
        EXPECT_EQ(f.size(), d.size);
      }
      EXPECT_EQ(f.displayLabel(), QString::fromUtf8(d.label));
      EXPECT_EQ(f.visible(), d.visible);
      EXPECT_EQ(f.displayFormat(), QString::fromUtf8(d.format));
      EXPECT_EQ(f.editFormat(), QString::fromUtf8(d.format));
      EXPECT_EQ(f.tag(), 0);
    }
  }
  EXPECT_EQ(screen->dtsPadrao->dataSet(), screen->cdsLinhaProduto);
  EXPECT_EQ(screen->dtsServico->dataSet(), screen->cdsServico);
  // Auto edit is what lets typing in the reason memo open the row for editing without a prior
  // command; the keyboard tests depend on it when they expect the Edit state after the first key.
  EXPECT_TRUE(screen->dtsServico->autoEdit());
}

// Checks the screen as SetUp leaves it: created, shown, maximized and activated, but with no rows
// loaded. Values that the showing or activation sets, such as the connection, are therefore those
// after it and not the bare layout's.
TEST_F(LayoutTest, FormTabsMenusAndToolbarAsLaidOut) {
  EXPECT_EQ(screen->caption(), QStringLiteral("Consulta de Contrato Rescindido"));
  EXPECT_EQ(screen->lblCodTela->text(), QStringLiteral("MRV52800"));
  EXPECT_EQ(screen->formStyle(), toolkit::FormStyle::MDIChild);
  ASSERT_EQ(screen->pgcPadrao->count(), 2);
  EXPECT_EQ(screen->pgcPadrao->widget(0), screen->tshPadrao);
  EXPECT_EQ(screen->pgcPadrao->tabText(0), QStringLiteral("Linha de Produto"));
  EXPECT_EQ(screen->pgcPadrao->widget(1), screen->tshServico);
  EXPECT_EQ(screen->pgcPadrao->tabText(1), QStringLiteral("Serviço"));

  const QList<QAction*> op = screen->mnuOperacao->actions();
  // At least four, because entries 0 to 3 are indexed next; further entries after them are
  // allowed.
  ASSERT_GE(op.size(), 4);
  EXPECT_EQ(op[0], screen->mnuLinhaProduto);
  EXPECT_EQ(op[1], screen->mnuServico);
  EXPECT_TRUE(op[2]->isSeparator());
  EXPECT_EQ(op[2], screen->mnuLinha1);
  EXPECT_EQ(op[3], screen->mnuProcurar);
  EXPECT_TRUE(screen->mnuLinhaProduto->isChecked());
  EXPECT_FALSE(screen->mnuServico->isChecked());
  // This menu is checked from its end: the filter entry comes last with its separator just before
  // it, and whatever precedes them is left open.
  const QList<QAction*> man = screen->mnuManutencao->actions();
  EXPECT_EQ(man.last(), screen->mnuFiltroContResc);
  EXPECT_EQ(man[man.size() - 2], screen->mnuLinha);
  EXPECT_TRUE(screen->mnuLinha->isSeparator());
  EXPECT_EQ(screen->mnuFiltroContResc->text(), QStringLiteral("&Filtro de Contrato Rescindido"));
  EXPECT_EQ(screen->mnuFiltroContResc->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

  // The buttons keep a step of 36 px: 181, 217, 253, 289. With a width of 21 the filter button
  // ends at 202, leaving 15 px before the print button, so widening it or inserting another means
  // moving those to its right.
  EXPECT_EQ(screen->sbtFiltrar->geometry(), QRect(181, 3, 21, 21));
  EXPECT_EQ(screen->sbtFiltrar->toolTip(), QStringLiteral("Filtro de Contrato Rescindido"));
  EXPECT_TRUE(screen->sbtFiltrar->autoRaise());
  // value(0) yields an invalid size when the icon has no image for the disabled state, so a
  // missing image fails the comparison instead of indexing an empty list.
  EXPECT_EQ(screen->sbtFiltrar->icon().availableSizes(QIcon::Disabled).value(0), QSize(18, 18));
  EXPECT_EQ(screen->sbtImprimir->x(), 217);
  EXPECT_EQ(screen->sbtAjuda->x(), 253);
  EXPECT_EQ(screen->sbtFechar->x(), 289);
  EXPECT_FALSE(screen->sbtImprimir->isEnabled());

  // Each entry is a key, a bar and the text. The order matters as well as the content:
  // TypeWordsFollowTheMessageTable replaces PTO_LOCACAO by its index 6. The last four entries
  // supply the words shown for the IDTIPLINPC codes L, P, M and A.
  EXPECT_EQ(screen->msgPadrao->Items,
            (QStringList{"Excl|Confirma exclusão?", "Cli_Not|Cliente não cadastrado.", "Cli_Inf|Cliente deve ser informado.",
                         "PROD_LOCACAO|Produto - Locação", "PTO_LU_MANU|Pto. Acesso - LU/Manutenção",
                         "PROD_LU_MANU|Produto - LU/Manutenção", "PTO_LOCACAO|Pto. Acesso - Locação"}));

  EXPECT_EQ(screen->netConsContResc->ServerName(), QStringLiteral("MRV52800.rdmConsContResc"));
  EXPECT_FALSE(screen->netConsContResc->ThrowException());
  EXPECT_TRUE(screen->netConsContResc->Connected());  // the activation connected
  // SetUp wrote the server's port into the host settings as text before creating the screen; here
  // it must have reached the connection as the same number.
  EXPECT_EQ(screen->netConsContResc->Port(), server->port());

  for (auto* memo : {screen->dbmMotResLinPro, screen->dbmMotResServ}) {
    // The limit equals the declared size of DSCONTLINPRESC and DSCONTSERVRESC, so a memo cannot
    // hold more than its field. Change the field sizes and this limit together.
    EXPECT_EQ(memo->maxLength(), 1000);
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }
  EXPECT_EQ(screen->dbmMotResLinPro->dataField(), QStringLiteral("DSCONTLINPRESC"));
  EXPECT_EQ(screen->dbmMotResLinPro->dataSource(), screen->dtsPadrao);
  EXPECT_EQ(screen->dbmMotResServ->dataField(), QStringLiteral("DSCONTSERVRESC"));
  EXPECT_EQ(screen->dbmMotResServ->dataSource(), screen->dtsServico);
  EXPECT_EQ(screen->dbmMotResLinPro->font().pointSize(), 8);
  for (QLabel* caption : {screen->panMotResLinPro, screen->panMotResServ}) {
    // The two leading blanks belong to the caption and indent it from the panel's edge.
    EXPECT_EQ(caption->text(), QStringLiteral("  Motivo da Rescisão"));
    EXPECT_EQ(caption->height(), 16);
  }
  EXPECT_EQ(screen->panLinhaProdutoMotRes->height(), 90);
  EXPECT_EQ(screen->PanServicoMotRes->height(), 90);
  // Compares two roles of the same palette rather than a fixed colour, so the check holds under
  // whatever colours the platform gives tooltips.
  EXPECT_EQ(screen->dbgServico->palette().color(QPalette::Base),
            screen->dbgServico->palette().color(QPalette::ToolTipBase));
}

// Equal counts together with a match at each position make the list exact: an extra, missing or
// reordered column fails.
TEST_F(LayoutTest, GridsShowExactlyTheDeclaredColumns) {
  struct Col {
    const char* field;
    int width;  // -1: the column's default
    const char* title;
    Qt::Alignment align;
  };
  const Qt::Alignment L = Qt::AlignLeft, R = Qt::AlignRight;
  // Alignment is a property of the column and does not follow from the field's kind: NRUSUALINPC
  // is a number and stands left, while QTMINIMAFATLINP and the two amounts stand right.
  const std::vector<Col> padrao{{"NMFANTCLIE", 283, "Cliente", L},        {"PROPOSTA", 89, "Proposta", L},
                                {"RESCISAO", 294, "Rescisão", L},         {"DSREFEPROPOSFAS", 285, "Referência da Proposta", L},
                                {"NMLINPCLIE", 265, "Linha de Produto", L}, {"IDTIPLINPC", 154, "Tipo", L},
                                {"NRUSUALINPC", -1, "Nº. Usuários", L},   {"QTMINIMAFATLINP", 61, "Qt.Mínima", R},
                                {"IDMPROCLINPC", 48, "Modo", L},          {"IDLPROCLINPC", 49, "Local", L},
                                {"VRLICENCUSOLINP", 85, "Vr.Licença Uso", R}, {"VRMENSALIDALINP", 92, "Vr.Mensal", R}};
  // Here even the amounts are left-aligned, unlike those of the product lines, so a general rule
  // that aligns numbers right would break this grid.
  const std::vector<Col> servico{{"NMFANTCLIE", 281, "Cliente", L},     {"PROPOSTA", 93, "Proposta", L},
                                 {"RESCISAO", 299, "Rescisão", L},      {"DSREFEPROPOSFAS", 279, "Referência da Proposta", L},
                                 {"NMTIPOSERV", 261, "Serviço", L},     {"DSLOCALCONT", 58, "Descrição", L},
                                 {"IDTIPOCOBRCONT", 62, "Modalidade", L}, {"VRPEACHECONT", 43, "Fator", L},
                                 {"QTSERVCONT", 47, "Qt.Horas", L},     {"VRHORACLIE", 93, "Vr.Hora Contratual", L},
                                 {"VRDEHORACONT", 77, "Vr.Hora Faturar", L}, {"VREXCEDCONT", -1, "Vr.Excedente", L}};
  for (auto [grid, cols] : {std::pair{screen->dbgPadrao, &padrao}, std::pair{screen->dbgServico, &servico}}) {
    ASSERT_EQ(grid->columnCountDeclared(), static_cast<int>(cols->size()));
    for (int c = 0; c < grid->columnCountDeclared(); ++c) {
      const Col& col = (*cols)[c];
      SCOPED_TRACE(col.field);
      EXPECT_EQ(grid->columnFieldName(c), QString::fromUtf8(col.field));
      EXPECT_EQ(grid->columnTitle(c), QString::fromUtf8(col.title));
      // Columns marked -1 have no width of their own in the layout, so there is no figure to hold
      // them to.
      if (col.width >= 0) {
        EXPECT_EQ(grid->columnWidthPixels(c), col.width);
      }
      // The model may combine the horizontal alignment with a vertical one; the mask drops the
      // vertical part, so right plus vertically centred still compares equal to AlignRight.
      EXPECT_EQ(Qt::Alignment(grid->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) &
                    Qt::AlignHorizontal_Mask,
                col.align);
    }
    // Cells cannot be edited in place; a reason is changed through the memo under the grid.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  }
}

TEST_F(LayoutTest, CodedFieldsShowWordsAndValuesTheirFormat) {
  toolkit::RecordSet* l = screen->cdsLinhaProduto;
  // Rows 0 to 3 carry the four known type codes; rows 4 and 5 carry only a bad one, which leaves
  // their other fields null. Rows 3 and 4 thus set an empty code against a null one for
  // IDMPROCLINPC, and both must show blank.
  l->loadPacket(packetFor(*l, {
                                  {{"IDTIPLINPC", "P"}, {"IDMPROCLINPC", "M"}, {"IDLPROCLINPC", "F"},
                                   {"VRLICENCUSOLINP", 1234.5}, {"VRMENSALIDALINP", 0}, {"NRUSUALINPC", 12},
                                   {"QTMINIMAFATLINP", 2.5}, {"NMFANTCLIE", "Padaria Pão Quente"}},
                                  {{"IDTIPLINPC", "A"}, {"IDMPROCLINPC", "F"}, {"IDLPROCLINPC", "M"},
                                   {"VRLICENCUSOLINP", 1234567.891}},
                                  {{"IDTIPLINPC", "M"}, {"IDMPROCLINPC", "m"}, {"IDLPROCLINPC", "X"}},
                                  {{"IDTIPLINPC", "L"}, {"IDMPROCLINPC", ""}, {"IDLPROCLINPC", "F "}},
                                  {{"IDTIPLINPC", "p"}},
                                  {{"IDTIPLINPC", "Z"}},
                              }));
  const toolkit::DataGrid* g = screen->dbgPadrao;
  auto cell = [&](int row, const char* field) { return g->cellText(row, column(g, QString::fromLatin1(field))); };
  struct Case {
    int row;
    const char* field;
    const char* shown;
  };
  // With "###,##0.00" the shown text uses a point for thousands and a comma for decimals:
  // 1234567.891 becomes 1.234.567,89, and 0 still shows as 0,00 because the pattern's zeros force
  // digits. A float without a format keeps just the digits it needs, as 12 and 2,5 do, but with
  // the same decimal comma.
  const Case cases[] = {
      {0, "IDTIPLINPC", "Pto. Acesso - LU/Manutenção"},
      {1, "IDTIPLINPC", "Pto. Acesso - Locação"},
      {2, "IDTIPLINPC", "Produto - LU/Manutenção"},
      {3, "IDTIPLINPC", "Produto - Locação"},
      {4, "IDTIPLINPC", ""},  // lower case
      {5, "IDTIPLINPC", ""},  // unknown
      {0, "IDMPROCLINPC", "Matriz"},
      {1, "IDMPROCLINPC", "Filial"},
      {2, "IDMPROCLINPC", ""},  // lower case
      {3, "IDMPROCLINPC", ""},  // empty
      {4, "IDMPROCLINPC", ""},  // null
      {0, "IDLPROCLINPC", "Filial"},
      {1, "IDLPROCLINPC", "Matriz"},
      {2, "IDLPROCLINPC", ""},
      {3, "IDLPROCLINPC", ""},  // trailing blank: no trimming
      {0, "VRLICENCUSOLINP", "1.234,50"},
      {1, "VRLICENCUSOLINP", "1.234.567,89"},
      {0, "VRMENSALIDALINP", "0,00"},
      {0, "NRUSUALINPC", "12"},
      {0, "QTMINIMAFATLINP", "2,5"},
      {0, "NMFANTCLIE", "Padaria Pão Quente"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " row " + std::to_string(c.row));
    EXPECT_EQ(cell(c.row, c.field), QString::fromUtf8(c.shown));
  }

  toolkit::RecordSet* s = screen->cdsServico;
  // 99999.999 is chosen because rounding to two decimals carries through all its digits, to
  // 100.000,00. The code M has a word in other fields but none in this one, so the last row must
  // stay blank.
  s->loadPacket(packetFor(*s, {{{"IDTIPOCOBRCONT", "H"}, {"VRPEACHECONT", 1.5}, {"QTSERVCONT", 40}, {"VREXCEDCONT", 99999.999}},
                               {{"IDTIPOCOBRCONT", "F"}},
                               {{"IDTIPOCOBRCONT", "P"}},
                               {{"IDTIPOCOBRCONT", "M"}}}));
  const toolkit::DataGrid* gs = screen->dbgServico;
  auto scell = [&](int row, const char* field) { return gs->cellText(row, column(gs, QString::fromLatin1(field))); };
  EXPECT_EQ(scell(0, "IDTIPOCOBRCONT"), QStringLiteral("Vr. Hora"));
  EXPECT_EQ(scell(1, "IDTIPOCOBRCONT"), QStringLiteral("Vr. Fixo"));
  EXPECT_EQ(scell(2, "IDTIPOCOBRCONT"), QStringLiteral("Vr. Pacote"));
  EXPECT_EQ(scell(3, "IDTIPOCOBRCONT"), QString());
  EXPECT_EQ(scell(0, "VRPEACHECONT"), QStringLiteral("1,50"));
  EXPECT_EQ(scell(0, "QTSERVCONT"), QStringLiteral("40"));
  EXPECT_EQ(scell(0, "VREXCEDCONT"), QStringLiteral("100.000,00"));
  EXPECT_EQ(scell(1, "VRPEACHECONT"), QString());  // null value: empty cell
  // The edit text is the same word.
  EXPECT_EQ(s->fieldByName(QStringLiteral("IDTIPOCOBRCONT")).text(), QStringLiteral("Vr. Hora"));
}

// The reverse of the previous test: setText looks for the whole word, with case, accents and
// blanks as they are, and stores its code. Text that matches none of the field's own words leaves
// the value as it was, and even an empty text does not clear it.
TEST_F(LayoutTest, SettingTextStoresTheCodeOfAnExactWordOnly) {
  toolkit::RecordSet* l = screen->cdsLinhaProduto;
  toolkit::RecordSet* s = screen->cdsServico;
  // These codes are the values a refused text must keep: L for the type, M for both IDMPROCLINPC
  // and IDLPROCLINPC, and H for the service. An expected H, L or M below therefore mostly means
  // "unchanged".
  l->loadPacket(packetFor(*l, {{{"IDTIPLINPC", "L"}, {"IDMPROCLINPC", "M"}, {"IDLPROCLINPC", "M"}}}));
  s->loadPacket(packetFor(*s, {{{"IDTIPOCOBRCONT", "H"}}}));
  struct Case {
    toolkit::Field* field;
    const char* text;
    const char* stored;  // what the field holds afterwards
  };
  const Case cases[] = {
      {screen->cdsServicoIDTIPOCOBRCONT, "Vr. Pacote", "P"},
      {screen->cdsServicoIDTIPOCOBRCONT, "vr. pacote", "H"},
      {screen->cdsServicoIDTIPOCOBRCONT, "Vr.Pacote", "H"},
      {screen->cdsServicoIDTIPOCOBRCONT, "Vr. Pacote ", "H"},
      {screen->cdsServicoIDTIPOCOBRCONT, "P", "H"},  // the code itself is not a word
      {screen->cdsServicoIDTIPOCOBRCONT, "Vr. Fixo", "F"},
      {screen->cdsServicoIDTIPOCOBRCONT, "Filial", "H"},  // another field's word
      {screen->cdsLinhaProdutoIDLPROCLINPC, "Filial", "F"},
      {screen->cdsLinhaProdutoIDLPROCLINPC, "filial", "M"},
      {screen->cdsLinhaProdutoIDMPROCLINPC, "Filial", "F"},
      {screen->cdsLinhaProdutoIDMPROCLINPC, "Vr. Fixo", "M"},
      {screen->cdsLinhaProdutoIDTIPLINPC, "Pto. Acesso - Locação", "A"},
      {screen->cdsLinhaProdutoIDTIPLINPC, "Produto - LU/Manutenção", "M"},
      {screen->cdsLinhaProdutoIDTIPLINPC, "Pto. Acesso - Locacao", "L"},
      {screen->cdsLinhaProdutoIDTIPLINPC, "Matriz", "L"},
      {screen->cdsLinhaProdutoIDTIPLINPC, "", "L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field->fieldName().toStdString()) + " <- '" + c.text + "'");
    // The field names its own set, so one loop serves cases from both; the set has to be in edit
    // before a value is assigned.
    c.field->dataSet()->edit();
    const QString before = c.field->asString();
    if (before != QLatin1String(c.stored)) {
      // Start from the value a mismatch must keep.
    }
    c.field->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(c.field->asString(), QString::fromUtf8(c.stored));
    // Cancelling restores the loaded row, so cases do not build on each other: the first one
    // stores P, yet the second starts from H again.
    c.field->dataSet()->cancel();
  }
  // One field's word leaves the other field of the same row alone.
  l->edit();
  // Both fields start at M and know the same two words, so a handler that wrote to the wrong one,
  // or to both, would show here.
  screen->cdsLinhaProdutoIDLPROCLINPC->setText(QStringLiteral("Filial"));
  EXPECT_EQ(screen->cdsLinhaProdutoIDLPROCLINPC->asString(), QStringLiteral("F"));
  EXPECT_EQ(screen->cdsLinhaProdutoIDMPROCLINPC->asString(), QStringLiteral("M"));
  l->cancel();
  // A refused word is silent: none of the mismatches above may reach the error reporter.
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The type words are looked up in msgPadrao at the time of use, in both directions, and not fixed
// in the code: changing the table changes what the grid shows and what setText accepts.
TEST_F(LayoutTest, TypeWordsFollowTheMessageTable) {
  // Only this test sees the change, since SetUp creates a new screen for each one. The key before
  // the bar must stay as it is, because the lookup goes by it.
  screen->msgPadrao->Items[6] = QStringLiteral("PTO_LOCACAO|Ponto de Acesso Alugado");
  toolkit::RecordSet* l = screen->cdsLinhaProduto;
  l->loadPacket(packetFor(*l, {{{"IDTIPLINPC", "A"}}, {{"IDTIPLINPC", "L"}}}));
  EXPECT_EQ(screen->dbgPadrao->cellText(0, column(screen->dbgPadrao, QStringLiteral("IDTIPLINPC"))),
            QStringLiteral("Ponto de Acesso Alugado"));
  // Fields read and write the current row. The second row holds L, so the old word being refused
  // (still L) can be told from the new one being accepted (A); on the first row, already A, both
  // would look alike.
  l->moveTo(1);
  l->edit();
  screen->cdsLinhaProdutoIDTIPLINPC->setText(QStringLiteral("Pto. Acesso - Locação"));
  EXPECT_EQ(screen->cdsLinhaProdutoIDTIPLINPC->asString(), QStringLiteral("L"));
  screen->cdsLinhaProdutoIDTIPLINPC->setText(QStringLiteral("Ponto de Acesso Alugado"));
  EXPECT_EQ(screen->cdsLinhaProdutoIDTIPLINPC->asString(), QStringLiteral("A"));
  l->cancel();
}

// Tells two states apart that look the same on screen: a set never loaded is Inactive, while one
// loaded with a packet of no rows is open in Browse and empty.
TEST_F(LayoutTest, ClosedAndEmptySetsShowNothing) {
  // Showing the screen fetches nothing by itself; rows arrive only when a test loads them.
  for (toolkit::RecordSet* set : {screen->cdsLinhaProduto, screen->cdsServico}) {
    EXPECT_EQ(set->state(), DataSetState::Inactive);
  }
  EXPECT_EQ(screen->dbgPadrao->model()->rowCount(), 0);
  EXPECT_EQ(screen->dbgServico->model()->rowCount(), 0);
  EXPECT_TRUE(screen->dbmMotResLinPro->toPlainText().isEmpty());
  EXPECT_TRUE(screen->dbmMotResServ->toPlainText().isEmpty());
  // A code field of a closed set reads as null: no word.
  EXPECT_EQ(screen->cdsLinhaProdutoIDTIPLINPC->displayText(), QString());

  // The packet still describes its fields, which is enough to open the set.
  screen->cdsServico->loadPacket(packetFor(*screen->cdsServico, {}));
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Browse);
  EXPECT_TRUE(screen->cdsServico->isEmpty());
  EXPECT_EQ(screen->dbgServico->model()->rowCount(), 0);
  // The columns come from the layout and not from the data, so all 12 stand without a single row.
  EXPECT_EQ(screen->dbgServico->model()->columnCount(), 12);
  EXPECT_TRUE(screen->dbmMotResServ->toPlainText().isEmpty());
}

// Uses rows from the real server instead of hand-made packets, so its field descriptions and codes
// are tried against the screen's own declarations.
TEST_F(LayoutTest, ServerRowsLoadWithWordsAndTheMemoShowsTheReason) {
  loadBoth();
  ASSERT_GT(screen->cdsLinhaProduto->recordCount(), 0);
  ASSERT_GT(screen->cdsServico->recordCount(), 0);
  const int col = column(screen->dbgServico, QStringLiteral("IDTIPOCOBRCONT"));
  // A sample of at most 20 rows. Blank is accepted because a null or unknown code shows no word;
  // what must not appear is a raw code such as H.
  for (int r = 0; r < std::min(20, screen->cdsServico->recordCount()); ++r) {
    const QString word = screen->dbgServico->cellText(r, col);
    EXPECT_TRUE(word == "Vr. Hora" || word == "Vr. Fixo" || word == "Vr. Pacote" || word.isEmpty()) << word.toStdString();
  }
  // Memo and field both follow the set's current row, so they are compared with each other and the
  // check does not depend on what the demo data holds there.
  EXPECT_EQ(screen->dbmMotResServ->toPlainText(), screen->cdsServicoDSCONTSERVRESC->asString());
}
