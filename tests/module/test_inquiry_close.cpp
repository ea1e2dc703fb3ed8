// Closing the screen or re-filtering while a reason is being edited: the user
// is asked before the typed text goes, and No keeps the screen, the edit and
// the rows as they were.
#include "test_inquiry_fixture.h"

#include <QMdiSubWindow>
#include <QTimer>

#include <functional>

using namespace inquirytest;
using toolkit::DataSetState;

namespace {

// While it lives, answers every message box with `button` and closes the
// filter dialog whenever it shows, counting both; so that a question that
// does not come, or one that comes unasked, fails the test instead of
// leaving it in a modal loop.
class Answerer {
 public:
  explicit Answerer(QString button) : button_(std::move(button)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QMessageBox* box = testsupport::visibleMessageBox()) {
        asked << box->text();
        if (button_ == QLatin1String("Enter")) {  // the box's default button answers
          QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
          return;
        }
        for (QAbstractButton* b : box->buttons())
          if (b->text().remove(QLatin1Char('&')) == button_) return b->click();
        box->reject();
      } else if (testsupport::visibleWindow(QStringLiteral("frmFiltroContResc"))) {
        ++dialogsShown;
        Cli_mrv52801::frmFiltroContResc->Close();
      }
    });
    timer_.start();
  }
  QStringList asked;
  int dialogsShown = 0;

 private:
  QString button_;
  QTimer timer_;
};

class CloseTest : public InquiryTest {
 protected:
  // The user types into the reason memo of a tab; the first key puts the set
  // into edit.
  void typeInto(bool service, const QString& text) {
    if (service)
      screen->mnuServicoClick(screen->mnuServico);
    else
      screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
    toolkit::DataMemo* memo = service ? screen->dbmMotResServ : screen->dbmMotResLinPro;
    focus(memo);
    memo->moveCursor(QTextCursor::End);
    type(memo, text);
    ASSERT_EQ((service ? screen->cdsServico : screen->cdsLinhaProduto)->state(), DataSetState::Edit);
  }
  toolkit::DataMemo* memoOf(bool service) const { return service ? screen->dbmMotResServ : screen->dbmMotResLinPro; }
  toolkit::RecordSet* setOf(bool service) const { return service ? screen->cdsServico : screen->cdsLinhaProduto; }

  QString storedReason(bool service, int row) const {
    return service ? storedServiceReason(*screen->cdsServico, row) : storedProductLineReason(*screen->cdsLinhaProduto, row);
  }

  static void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

struct Road {
  const char* name;
  std::function<void(TfrmConsContResc*)> go;
};

}  // namespace

TEST_F(CloseTest, ClosingWithAnOpenEditAsksAndNoKeepsTheScreenAndTheEdit) {
  const Road roads[] = {
      {"Ctrl+F4", [](TfrmConsContResc* s) { QTest::keyClick(s->activeControl(), Qt::Key_F4, Qt::ControlModifier); }},
      {"the window's close button", [](TfrmConsContResc* s) { s->subWindow()->close(); }},
      {"sbtFechar", [](TfrmConsContResc* s) { s->sbtFechar->click(); }},
  };
  loadBoth();
  for (bool service : {true, false}) {
    const QString typed = QStringLiteral(" e mais um pouco");
    typeInto(service, typed);
    const QString shown = memoOf(service)->toPlainText();
    for (const Road& road : roads)
    for (const char* answer : {"Não", "Enter"}) {  // Enter presses the default, No
      SCOPED_TRACE(std::string(road.name) + (service ? ", service tab, " : ", product-line tab, ") + answer);
      Answerer no(QString::fromUtf8(answer));
      road.go(screen);
      settle();
      ASSERT_TRUE(screen);
      ASSERT_EQ(no.asked.size(), 1);
      EXPECT_EQ(no.asked[0], screen->msgMensagensPadroes->Msg(QStringLiteral("FechEdit")));
      EXPECT_TRUE(Cli_mrv52800::boIdCriado);
      EXPECT_TRUE(screen->subWindow()->isVisible());
      EXPECT_TRUE(screen->netConsContResc->Connected());
      EXPECT_EQ(setOf(service)->state(), DataSetState::Edit);
      EXPECT_EQ(memoOf(service)->toPlainText(), shown);
      EXPECT_EQ(setOf(service)->fieldByName(service ? QStringLiteral("DSCONTSERVRESC") : QStringLiteral("DSCONTLINPRESC"))
                    .asString(),
                shown);
    }
    // Typing can go on where it stopped.
    type(memoOf(service), QStringLiteral("!"));
    EXPECT_EQ(memoOf(service)->toPlainText(), shown + QStringLiteral("!"));
    setOf(service)->cancel();
  }

  // Yes closes, and the edit goes without reaching the server.
  const QString stored = storedReason(true, 0);
  QVariantList key;
  {
    toolkit::RecordSet::RowScope scope(*screen->cdsServico, 0);
    for (const char* f : {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"})
      key << screen->cdsServico->fieldByName(QString::fromLatin1(f)).asString();
  }
  screen->cdsServico->moveTo(0);
  typeInto(true, QStringLiteral(" descartado"));
  Answerer yes(QStringLiteral("Sim"));
  QTest::keyClick(screen->dbmMotResServ, Qt::Key_F4, Qt::ControlModifier);
  settle();
  EXPECT_EQ(yes.asked.size(), 1);
  EXPECT_TRUE(screen.isNull()) << "the screen frees itself on close";
  EXPECT_FALSE(Cli_mrv52800::boIdCriado);
  EXPECT_EQ(queryText(QStringLiteral("SELECT DSCONTSERVRESC FROM RESCSERV WHERE NRPROPOSFAS=? AND NRVERPROPFAS=? AND "
                                     "CDTIPOSERV=? AND NRSERVCONT=?"),
                      key),
            stored);
}

TEST_F(CloseTest, OnlyAnEditThatChangedSomethingAsksBeforeClosing) {
  loadServices();
  typeInto(true, QStringLiteral(" novo"));
  {
    Answerer no(QStringLiteral("Não"));
    QTest::keyClick(screen->dbmMotResServ, Qt::Key_F4, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(screen);
    ASSERT_EQ(no.asked.size(), 1);
  }
  // Cancelled, then the edit command again with nothing typed: nothing would
  // be lost, and nothing is asked.
  screen->cdsServico->cancel();
  focus(screen->dbmMotResServ);
  screen->sbtAlterar->click();
  ASSERT_EQ(screen->cdsServico->state(), DataSetState::Edit);
  Answerer watch(QStringLiteral("Não"));
  QTest::keyClick(screen->dbmMotResServ, Qt::Key_F4, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join('\n').toStdString();
  EXPECT_TRUE(screen.isNull());
  EXPECT_FALSE(Cli_mrv52800::boIdCriado);
}

TEST_F(CloseTest, ReFilterWithAnOpenEditAsksNoKeepsItYesDropsItAndShowsTheDialog) {
  filterDialog();
  const Road roads[] = {
      {"Ctrl+L", [](TfrmConsContResc* s) { QTest::keyClick(s->activeControl(), Qt::Key_L, Qt::ControlModifier); }},
      {"sbtFiltrar", [](TfrmConsContResc* s) { s->sbtFiltrar->click(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    loadBoth();
    const QString stored = storedReason(true, 0);
    typeInto(true, QStringLiteral(" ainda em edição"));
    ASSERT_TRUE(screen->mnuFiltroContResc->isEnabled());  // the focus entered the page control
    const QString shown = screen->dbmMotResServ->toPlainText();
    for (const char* answer : {"Não", "Enter"}) {  // Enter presses the default, No
      SCOPED_TRACE(answer);
      Answerer no(QString::fromUtf8(answer));
      road.go(screen);
      settle();
      ASSERT_EQ(no.asked.size(), 1);
      EXPECT_EQ(no.asked[0], screen->msgConsContResc->Msg(QStringLiteral("EditFiltro")));
      EXPECT_EQ(no.dialogsShown, 0);
      EXPECT_EQ(screen->cdsServico->state(), DataSetState::Edit);
      EXPECT_EQ(screen->dbmMotResServ->toPlainText(), shown);
      EXPECT_TRUE(screen->cdsLinhaProduto->active());
    }
    {
      Answerer yes(QStringLiteral("Sim"));
      road.go(screen);
      settle();
      EXPECT_EQ(yes.asked.size(), 1);
      EXPECT_EQ(yes.dialogsShown, 1);
      EXPECT_EQ(screen->cdsServico->state(), DataSetState::Inactive);
      EXPECT_EQ(screen->cdsLinhaProduto->state(), DataSetState::Inactive);
      EXPECT_EQ(screen->dbmMotResServ->toPlainText(), QString());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    loadServices();
    EXPECT_EQ(storedReason(true, 0), stored);  // nothing was sent
    EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), stored);
    focus(screen->dbgServico);
  }
  // An edit with nothing changed goes without a question.
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  focus(screen->dbmMotResServ);
  screen->sbtAlterar->click();
  ASSERT_EQ(screen->cdsServico->state(), DataSetState::Edit);
  Answerer watch(QStringLiteral("Não"));
  screen->sbtFiltrar->click();
  settle();
  EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join('\n').toStdString();
  EXPECT_EQ(watch.dialogsShown, 1);
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Inactive);
}
