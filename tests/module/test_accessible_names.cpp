// What a screen reader reads of every window of the inquiry, through Qt's own
// accessibility interfaces: each window a dialog or a frame, every interactive
// control shown with a name and its true role, every table column titled.
#include "support/AccessibleAudit.h"
#include "test_filter_support.h"

#include "framework/grid/TfrmFiltroColuna.h"
#include "framework/journal/TfrmConflitoMotivo.h"
#include "framework/journal/TfrmMotivosPendentes.h"
#include "framework/summary/TfrmResumo.h"
#include "framework/summary/TfrmTabelaDinamica.h"

#include <QPushButton>

using filtertest::date;
using filtertest::FilterTest;
using testsupport::AccessibleAudit;
using testsupport::auditWindow;

namespace {

// Audits windows while they are on screen and judges the result with expectAllNamed; nameOf and
// roleOf read single controls for the checks that need an exact name or role. The fixture supplies
// the dialog, the screen and the collected error reports.
class AccessibleNames : public FilterTest {
 protected:
  // Requires at least one interactive control first, since an audit that found none would have
  // empty lists of unnamed controls and pass for nothing. The window's name goes into the trace so
  // that a failure tells which window it was.
  static void expectAllNamed(const char* window, const AccessibleAudit& audit) {
    SCOPED_TRACE(window);
    EXPECT_GT(audit.interactive, 0);
    EXPECT_TRUE(audit.unnamed.isEmpty()) << audit.unnamed.size() << " of " << audit.interactive
                                         << " without a name: " << audit.unnamed.join(", ").toStdString();
    EXPECT_TRUE(audit.unnamedColumns.isEmpty()) << audit.unnamedColumns.join(", ").toStdString();
    EXPECT_TRUE(audit.windowRole == QAccessible::Dialog || audit.windowRole == QAccessible::Window)
        << "window role " << testsupport::roleName(audit.windowRole).toStdString();
  }
  static std::string nameOf(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString(); }
  static QAccessible::Role roleOf(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); }
};

// The filter dialog comes first because its confirmed query fills the inquiry, and the summary and
// pivot windows are then built over the inquiry's services grid.
TEST_F(AccessibleNames, EveryWindowOfTheInquiryNamesEachOfItsControls) {
  TfrmFiltroContResc* d = dlg();
  // Filled while each window is visible and judged after the dialog has closed.
  AccessibleAudit filter, pick;
  showDialog([&] {
    filter = auditWindow(d);
    // The fixed names a reader must tell apart.
    EXPECT_EQ(nameOf(d->depDtRescIni), "Data de rescisão inicial");
    EXPECT_EQ(nameOf(d->depDtRescFin), "Data de rescisão final");
    for (QWidget* radio : std::initializer_list<QWidget*>{d->rbtTCliente, d->rbtLCliente, d->rbtTServico,
                                                          d->rbtLServico, d->rbtTLinhaProd, d->rbtLLinhaProd})
      EXPECT_EQ(roleOf(radio), QAccessible::RadioButton) << radio->objectName().toStdString();
    // A pick list, over the services.
    d->rbtLServico->click();
    // Registered before the F9 below, which opens the list; the handler audits it and cancels, so
    // no service is picked.
    whenPickList([&](framework::TfrmPesquisaLista* list) {
      pick = auditWindow(list);
      list->btnCancelar->click();
    });
    d->focusControl(d->rbtLServico);
    QTest::keyClick(d->rbtLServico, Qt::Key_F9);
    // A span of four decades, so that the query finds rows for the grids.
    typeDate(d->depDtRescIni, date(1, 1, 1990));
    typeDate(d->depDtRescFin, date(31, 12, 2030));
    // Leaves the option that was chosen only to reach the pick list, so the query is not held to a
    // list of services.
    d->rbtTServico->click();
    // Return in the last date field confirms the filter; the wait then allows up to 10 seconds for
    // the dialog to hide.
    QTest::keyClick(d->depDtRescFin, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 10000);
  });
  // Stops here if anything was reported during the query, before the checks that depend on its
  // rows.
  ASSERT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
  expectAllNamed("filter dialog", filter);
  expectAllNamed("pick list", pick);

  TfrmConsContResc* s = screen();
  // The grid must hold rows, or the windows audited from here on would be built over an empty one.
  ASSERT_GT(s->cdsServico->recordCount(), 0);
  for (QWidget* tab : {static_cast<QWidget*>(s->tshPadrao), static_cast<QWidget*>(s->tshServico)}) {
    // Each tab is brought to the front and its events processed before the audit, which covers the
    // controls shown.
    s->pgcPadrao->setCurrentWidget(tab);
    QApplication::processEvents();
    expectAllNamed(tab == s->tshPadrao ? "inquiry, product lines" : "inquiry, services", auditWindow(s));
  }
  EXPECT_EQ(nameOf(s->dbgPadrao), "Linha de Produto");
  EXPECT_EQ(nameOf(s->dbgServico), "Serviço");
  EXPECT_EQ(nameOf(s->dbmMotResServ), "Motivo da Rescisão");
  EXPECT_EQ(nameOf(s->sbtConfirmar), "Confirmar");

  framework::TfrmResumo summary(*s->dbgServico, {}, QStringLiteral("MRV52800"), QStringLiteral("Serviço"));
  summary.show();
  QApplication::processEvents();
  expectAllNamed("summary", auditWindow(&summary));
  summary.close();

  framework::TfrmTabelaDinamica pivot(*s->dbgServico, {}, QStringLiteral("MRV52800"), QStringLiteral("Serviço"));
  pivot.show();
  QApplication::processEvents();
  expectAllNamed("pivot", auditWindow(&pivot));
  pivot.close();

  // The column filter is audited once for each of these kinds, with a new window on each pass that
  // is destroyed at the end of it.
  for (auto kind : {framework::TfrmFiltroColuna::Kind::Text, framework::TfrmFiltroColuna::Kind::Number,
                    framework::TfrmFiltroColuna::Kind::Date}) {
    framework::TfrmFiltroColuna column(s, QStringLiteral("Rescisão"), kind);
    column.show();
    QApplication::processEvents();
    expectAllNamed("column filter", auditWindow(&column));
  }

  // An invented entry, enough to open both journal windows without typing a reason in the grid;
  // the accents and the middle dot also pass through their texts.
  framework::JournalEntry entry;
  entry.screen = QStringLiteral("MRV52800");
  entry.tab = QStringLiteral("Serviço");
  entry.row = QStringLiteral("Cliente: Agropecuária Machado · Serviço: Manutenção");
  entry.oldText = QStringLiteral("Antes");
  entry.newText = QStringLiteral("Digitado");
  entry.typedAt = QDateTime::currentDateTimeUtc();
  framework::TfrmMotivosPendentes pending({entry}, QStringLiteral("http://127.0.0.1:8101"), s);
  pending.show();
  QApplication::processEvents();
  expectAllNamed("pending reasons", auditWindow(&pending));
  pending.close();
  // Takes the same entry plus a differing text, standing for what another user saved in the
  // meantime.
  framework::TfrmConflitoMotivo conflict(entry, QStringLiteral("Gravado por outro usuário"), s);
  conflict.show();
  QApplication::processEvents();
  expectAllNamed("reason changed by another user", auditWindow(&conflict));
  conflict.close();
}

}  // namespace
