// The inquiry screen with what the base grid screen adds: totals of the
// active tab after a load, a refresh and a re-filter; Ctrl+C; the export
// command through its save dialog; the layout kept for the next screen; the
// "Atalhos" page behind sbtAjuda.
#include "framework/widgets/TfrmAtalhos.h"
#include "test_inquiry_fixture.h"
#include "toolkit/NumberFormat.h"

#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

using inquirytest::InquiryTest;
using testsupport::runWhen;
using testsupport::visibleWindow;

namespace {

// The totals text as a person would add up the set: count, then each named
// column's sum in the column's format.
QString expectedTotals(const toolkit::RecordSet& set, const std::vector<std::pair<QString, QString>>& columns) {
  // The count goes through the default QLocale, so any digit grouping follows the locale the test
  // runs in, as it must in the label compared with it.
  QStringList parts{QStringLiteral("Registros: %1").arg(QLocale().toString(set.recordCount()))};
  for (const auto& [title, field] : columns) {
    const toolkit::Field& f = set.fieldByName(field);
    // The sum stays in long double and is narrowed only for formatting, so rounding does not build
    // up row by row.
    long double sum = 0;
    for (int row = 0; row < set.recordCount(); ++row) sum += set.cellNumber(row, f.index());
    parts << title + QStringLiteral(": ") + toolkit::formatFloat(f.displayFormat(), double(sum));
  }
  return parts.join(QStringLiteral("    "));
}

// Pairs of caption and field name. The label is compared as one string, so their order here must
// be the order in which the screen writes them.
const std::vector<std::pair<QString, QString>> kProductLineTotals{{"Vr.Licença Uso", "VRLICENCUSOLINP"},
                                                                  {"Vr.Mensal", "VRMENSALIDALINP"}};
const std::vector<std::pair<QString, QString>> kServiceTotals{{"Vr.Hora Faturar", "VRDEHORACONT"},
                                                              {"Vr.Excedente", "VREXCEDCONT"}};

class BeyondTest : public InquiryTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so that whatever it creates already resolves its configuration to
    // this test's own directory and no layout from another run or from the user gets in.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    InquiryTest::SetUp();
  }
  // Lives as long as the fixture, so a second screen opened in the same test finds what the first
  // one kept; the directory is removed with it.
  QTemporaryDir config;
};

TEST_F(BeyondTest, TotalsFollowTheActiveTabAfterLoadRefreshAndRefilter) {
  EXPECT_EQ(screen->lblTotais->text(), QString()) << "nothing loaded";
  loadBoth();
  // With a single row, a label showing just the current row's values would pass as a total.
  ASSERT_GT(screen->cdsLinhaProduto->recordCount(), 1);
  EXPECT_EQ(screen->lblTotais->text(), expectedTotals(*screen->cdsLinhaProduto, kProductLineTotals));
  // Checks the format without the helper above: "Vr.Mensal: 1.234,50" matches, and the "$"
  // requires this total to be the last one.
  EXPECT_TRUE(screen->lblTotais->text().contains(QRegularExpression(QStringLiteral("Vr.Mensal: [0-9.]+,[0-9]{2}$"))));

  screen->pgcPadrao->setCurrentWidget(screen->tshServico);  // as a click on the tab
  EXPECT_EQ(screen->lblTotais->text(), expectedTotals(*screen->cdsServico, kServiceTotals));

  // Refresh with one client's rows only: the totals are those of the new rows.
  TfrmFiltroContResc* filtro = filterDialog();
  const int before = screen->cdsServico->recordCount();
  {
    // The scope makes row 0 the one the field object reads, and the block ends it before the
    // refresh below.
    toolkit::RecordSet::RowScope first(*screen->cdsLinhaProduto, 0);
    filtro->stLCliente = QStringLiteral("'%1'").arg(screen->cdsLinhaProdutoCDCLIENTE->asString());
  }
  // A blank here makes the client list count; asking for everything takes the reverse, a blank
  // list with "T".
  filtro->stTCliente = QStringLiteral(" ");
  screen->sbtVerificarClick(screen->sbtVerificar);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // Without a strict drop in rows, the totals check below could pass on data that never changed.
  EXPECT_LT(screen->cdsServico->recordCount(), before);
  EXPECT_EQ(screen->lblTotais->text(), expectedTotals(*screen->cdsServico, kServiceTotals));

  // Re-filter: both sets closed while the dialog is open, so no totals.
  QString whileFiltering = QStringLiteral("?");
  // Armed before the click, because sbtFiltrarClick does not return until the dialog is closed.
  // The initial "?" tells a callback that never ran from a label that was really empty.
  runWhen([] { return visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; }, [&] {
    whileFiltering = screen->lblTotais->text();
    Cli_mrv52801::frmFiltroContResc->Close();
  });
  screen->sbtFiltrarClick(screen->sbtFiltrar);
  EXPECT_EQ(whileFiltering, QString());
  loadServices();
  EXPECT_EQ(screen->lblTotais->text(), expectedTotals(*screen->cdsServico, kServiceTotals));
}

TEST_F(BeyondTest, CtrlCCopiesTheCurrentRowWithCodesAsWords) {
  loadProductLines();
  focus(screen->dbgPadrao);
  // Row 1 rather than 0, so that a copy that always took the first row would fail.
  screen->cdsLinhaProduto->moveTo(1);
  QApplication::processEvents();
  QTest::keyClick(screen->dbgPadrao, Qt::Key_C, Qt::ControlModifier);
  const QStringList cells = QApplication::clipboard()->text().split(QLatin1Char('\t'));
  ASSERT_EQ(cells.size(), 12);
  toolkit::RecordSet::RowScope row(*screen->cdsLinhaProduto, 1);
  EXPECT_EQ(cells[0], screen->cdsLinhaProdutoNMFANTCLIE->asString());
  // Compared with displayText, not asString: the clipboard must hold the words the grid shows for
  // the code.
  EXPECT_EQ(cells[5], screen->cdsLinhaProdutoIDTIPLINPC->displayText());
  EXPECT_TRUE(cells[8] == QStringLiteral("Filial") || cells[8] == QStringLiteral("Matriz")) << cells[8].toStdString();
  EXPECT_EQ(cells[11], screen->cdsLinhaProdutoVRMENSALIDALINP->displayText());
}

TEST_F(BeyondTest, CtrlEAsksWhereAndWritesTheGridAsShown) {
  loadBoth();
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("servicos.csv"));
  focus(screen->dbgPadrao);
  // Makes the service tab the active one, so the export must follow the tab and not the grid
  // focused before.
  screen->mnuServicoClick(screen->mnuServico);
  QString title;
  // Waits for the dialog that the key press further down opens; that call returns only after
  // accept has run here.
  runWhen([] { return visibleWindow(QStringLiteral("dlgExportar")) != nullptr; }, [&] {
    auto* dialog = static_cast<QFileDialog*>(visibleWindow(QStringLiteral("dlgExportar")));
    title = dialog->windowTitle();
    dialog->selectNameFilter(dialog->nameFilters().value(1));
    // "fileNameEdit" is the name field inside Qt's own file dialog, so this relies on the native
    // dialog not being used.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QTest::keyClick(screen->dbgServico, Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(title, QStringLiteral("Exportar"));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Skips three bytes, the length of a UTF-8 byte order mark, which would otherwise stick to the
  // first heading. SkipEmptyParts drops the empty piece after the last line break.
  const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), screen->cdsServico->recordCount() + 1);
  // The rescission's date and kind are columns of their own, and the reason
  // the user types comes last.
  EXPECT_EQ(lines[0], QStringLiteral("Cliente;Proposta;Rescisão;Tipo de Rescisão;Referência da Proposta;Serviço;Descrição;"
                                     "Modalidade;Fator;Qt.Horas;Vr.Hora Contratual;Vr.Hora Faturar;Vr.Excedente;"
                                     "Motivo da Rescisão"));
  int checked = 0;
  // First and last rows as shown. rowAt turns the shown position into the set's own row, while the
  // file line is the position plus one for the headings: position 0 is lines[1].
  for (int row : {0, screen->cdsServico->recordCount() - 1}) {
    toolkit::RecordSet::RowScope scope(*screen->cdsServico, screen->cdsServico->rowAt(row));
    const QStringList cells = lines[row + 1].split(QLatin1Char(';'));
    if (cells.size() != 14) continue;  // a text with ";" is quoted; these rows are checked where plain
    ++checked;
    const QString rescisao = screen->cdsServicoRESCISAO->displayText();
    // The grid shows date and kind in one text, such as "05/03/2010 - X"; the file must split it
    // into "05/03/2010" and "X", and joining them again must give the same text.
    EXPECT_EQ(cells[2], rescisao.left(10));
    EXPECT_EQ(cells[2] + QStringLiteral(" - ") + cells[3], rescisao);
    EXPECT_EQ(cells[7], screen->cdsServicoIDTIPOCOBRCONT->displayText());
    EXPECT_TRUE(cells[7].startsWith(QStringLiteral("Vr. "))) << cells[7].toStdString();
    // Numbers are exported without thousands separators: "1.234,50" on screen is "1234,50" in the
    // file.
    EXPECT_EQ(cells[11], screen->cdsServicoVRDEHORACONT->displayText().remove(QLatin1Char('.')));
    EXPECT_EQ(cells[13], screen->cdsServicoDSCONTSERVRESC->displayText());
  }
  // Fails if both rows were skipped, which would leave the cell checks unrun.
  EXPECT_GT(checked, 0);
}

TEST_F(BeyondTest, ColumnsKeptForTheNextScreenWhileActivationShowsTheProductLines) {
  loadBoth();
  screen->dbgServico->horizontalHeader()->resizeSection(4, 333);
  screen->dbgPadrao->horizontalHeader()->moveSection(11, 0);  // "Vr.Mensal" first
  // Closes with the service tab active, so that finding the product lines afterwards shows the tab
  // was chosen anew.
  screen->mnuServicoClick(screen->mnuServico);
  ASSERT_TRUE(screen->Close());
  QApplication::processEvents();
  // processEvents does not deliver deferred deletions here, so they are sent explicitly; the old
  // screen is then gone before its successor is created.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  Application()->CreateForm<TfrmConsContResc>(Cli_mrv52800::frmConsContResc);
  screen = Cli_mrv52800::frmConsContResc;
  screen->Show();
  QApplication::processEvents();
  EXPECT_EQ(screen->dbgServico->columnWidthPixels(4), 333);
  EXPECT_EQ(screen->dbgServico->columnWidthPixels(3), 279) << "the others as declared";
  // Position 0 on screen now holds logical column 11, the one moved before closing.
  EXPECT_EQ(screen->dbgPadrao->horizontalHeader()->logicalIndex(0), 11);
  // The screen shows the product lines at each activation: its rule wins over
  // the tab kept.
  EXPECT_EQ(screen->pgcPadrao->currentWidget(), screen->tshPadrao);
  EXPECT_TRUE(screen->mnuLinhaProduto->isChecked());
  EXPECT_EQ(screen->sbtFiltrar->x(), 181) << "the toolbar stays as laid out";
}

TEST_F(BeyondTest, AjudaShowsTheScreensShortcuts) {
  QStringList commands;
  runWhen([] { return visibleWindow(QStringLiteral("frmAtalhos")) != nullptr; }, [&] {
    auto* grid = visibleWindow(QStringLiteral("frmAtalhos"))->findChild<QTableWidget*>(QStringLiteral("grdAtalhos"));
    for (int r = 0; r < grid->rowCount(); ++r) commands << grid->item(r, 0)->text() + '=' + grid->item(r, 1)->text();
    // Escape closes the page, which lets the click on sbtAjuda below return.
    QTest::keyClick(grid, Qt::Key_Escape);
  });
  screen->sbtAjuda->click();
  EXPECT_TRUE(commands.contains(QStringLiteral("Filtro de Contrato Rescindido=Ctrl+L"))) << commands.join(", ").toStdString();
  EXPECT_TRUE(commands.contains(QStringLiteral("Exportar=Ctrl+E")));
  EXPECT_TRUE(commands.contains(QStringLiteral("Procurar=Ctrl+F")));
  EXPECT_TRUE(commands.contains(QStringLiteral("Menu Operação=Alt+O")));
  EXPECT_EQ(visibleWindow(QStringLiteral("frmAtalhos")), nullptr);
}

}  // namespace
