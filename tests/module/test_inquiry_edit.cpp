// Editing the rescission reason, storing it through the server, and what the
// screen does with changes a failed store left behind.
#include "test_inquiry_fixture.h"

#include "framework/widgets/BusyIndicator.h"

#include <QClipboard>

using namespace inquirytest;
using toolkit::DataSetState;

namespace {

// Puts a reason straight into the server's SQLite file, so neither the server nor the set's change
// log sees the write; a test uses it to play another user. The row is found by the four key fields
// read from the set at `row`, so the scope has to stay alive until they are bound.
void writeServiceReason(const QString& dbPath, const toolkit::RecordSet& set, int row, const QString& text) {
  toolkit::RecordSet::RowScope scope(set, row);
  const QString name = QStringLiteral("inquiry-write");
  {
    // The named connection stays registered in Qt after this block, so a second call takes it up
    // again instead of adding the same name twice.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(dbPath);
    // A failed ASSERT in a helper returns from the helper alone; the calling test is marked as
    // failed but runs on.
    ASSERT_TRUE(db.isOpen() || db.open());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE RESCSERV SET DSCONTSERVRESC=? WHERE NRPROPOSFAS=? AND NRVERPROPFAS=? AND "
                             "CDTIPOSERV=? AND NRSERVCONT=?"));
    q.addBindValue(text);
    // Bound after the text, in the order of the placeholders in the WHERE clause.
    for (const char* f : {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT"})
      q.addBindValue(set.fieldByName(QString::fromLatin1(f)).asString());
    ASSERT_TRUE(q.exec());
  }
}

}  // namespace

// Drives the service memo the way a user would and can take the server down in the middle of a
// test. `down_` remembers that it is down, so that TearDown can bring it back even when a failed
// ASSERT left the test early.
class EditTest : public InquiryTest {
 protected:
  // Edit command in the service memo, the memo's text replaced by typing, post.
  void editServiceRow(int row, const QString& text, bool post = true) {
    // The row is chosen before the edit command, since the command edits the row under the cursor.
    // With `post` false the set is left in Edit with the text typed but not posted.
    screen->cdsServico->moveTo(row);
    focus(screen->dbmMotResServ);
    screen->sbtAlterar->click();
    // With everything selected, the first key replaces the old reason instead of adding to it.
    screen->dbmMotResServ->selectAll();
    type(screen->dbmMotResServ, text);
    if (post) screen->sbtConfirmar->click();
  }
  void killServer() {
    server->kill();
    down_ = true;
  }
  void restartServer() {
    server->start();
    down_ = false;
  }
  void TearDown() override {
    // Tests that end with the server killed rely on this: the base fixture's TearDown finds it
    // running again.
    if (down_) restartServer();
    InquiryTest::TearDown();
  }
  bool down_ = false;
};

TEST_F(EditTest, AReasonTypedAndPostedIsStoredOnTheServer) {
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  editServiceRow(1, QStringLiteral("Cliente encerrou as atividades em março"));
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Browse);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 1), QStringLiteral("Cliente encerrou as atividades em março"));
  EXPECT_FALSE(framework::BusyIndicatorShown());

  // The product-line tab goes through the base commands and SetDescResi.
  screen->mnuLinhaProdutoClick(screen->mnuLinhaProduto);
  screen->cdsLinhaProduto->moveTo(2);
  focus(screen->dbmMotResLinPro);
  screen->sbtAlterar->click();
  ASSERT_EQ(screen->cdsLinhaProduto->state(), DataSetState::Edit);
  screen->dbmMotResLinPro->selectAll();
  type(screen->dbmMotResLinPro, QStringLiteral("Troca de fornecedor"));
  screen->sbtConfirmar->click();
  EXPECT_EQ(storedProductLineReason(*screen->cdsLinhaProduto, 2), QStringLiteral("Troca de fornecedor"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A reason at its limit of 1000 characters, pasted or typed into the service
// memo, reaches the server with every character whole.
TEST_F(EditTest, AReasonAtItsLimitReachesTheServerWhole) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  // One character but two UTF-16 units, so a limit counted in QString units would show up as a
  // shorter text.
  const QString smile = QString::fromUtf8("\U0001F600");
  const QString thumbs = QString::fromUtf8("\U0001F44D\U0001F3FD");  // two characters, one for a reader
  const QString accent = QString::fromUtf8("e\u0301");
  struct Case {
    int row;
    QString pasted, typed, stored;
  };
  // The limit counts code points and does not split what a reader sees as one character. Row 0:
  // 600 smiles are 1200 units but 600 characters, and all stay. Row 1: 999 + 1 reaches 1000, so
  // the "b" goes. Row 2: 999 + 2 would be 1001, and the thumb is dropped along with its skin tone
  // rather than kept without it. Row 3 does the same with a typed "e" and its accent. Row 4: 998 +
  // 2 is exactly 1000 and fits.
  const Case cases[] = {
      {0, smile.repeated(600), {}, smile.repeated(600)},
      {1, QString(999, u'a') + smile + QStringLiteral("b"), {}, QString(999, u'a') + smile},
      {2, QString(999, u'a') + thumbs, {}, QString(999, u'a')},
      {3, QString(999, u'a'), accent, QString(999, u'a')},
      {4, QString(998, u'a'), thumbs, QString(998, u'a') + thumbs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    screen->cdsServico->moveTo(c.row);
    focus(screen->dbmMotResServ);
    screen->sbtAlterar->click();
    screen->dbmMotResServ->selectAll();
    QApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(screen->dbmMotResServ, Qt::Key_V, Qt::ControlModifier);
    // A single key event carries the whole text, so the memo has to take or refuse the two code
    // points together.
    if (!c.typed.isEmpty())
      QTest::sendKeyEvent(QTest::Click, screen->dbmMotResServ, Qt::Key_unknown, c.typed, Qt::NoModifier);
    // The text is compared at each stage: in the memo before the post, then in the field and in
    // the server's row after it.
    EXPECT_EQ(screen->dbmMotResServ->toPlainText(), c.stored);
    screen->sbtConfirmar->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), c.stored);
    EXPECT_EQ(storedServiceReason(*screen->cdsServico, c.row), c.stored);
  }
}

TEST_F(EditTest, TheSecondStoreCarriesBothChanges) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  editServiceRow(0, QStringLiteral("primeiro motivo"));
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // Someone else changes the first row on the server in between: the next store
  // of this screen sends its first change again, with the new one. That change
  // was stored already, so it travels from what it stored and the server writes
  // it over nothing: the other user's newer reason stays, the new change goes in.
  writeServiceReason(server->dbPath(), *screen->cdsServico, 0, QStringLiteral("outro"));
  editServiceRow(3, QStringLiteral("segundo motivo"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // A store that succeeds does not empty the log, so the first change is still counted beside the
  // second.
  EXPECT_EQ(screen->cdsServico->changeCount(), 2);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 0), QStringLiteral("outro"));
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 3), QStringLiteral("segundo motivo"));
}

TEST_F(EditTest, AStoreWhileTheServerIsDownKeepsTheTextForTheNextStore) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  killServer();
  editServiceRow(0, QStringLiteral("gravado depois"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_FALSE(errors[0].trimmed().isEmpty());
  EXPECT_FALSE(framework::BusyIndicatorShown());
  // The post itself went through locally: the set left Edit and the change is in its log, although
  // the server never got it.
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Browse);
  EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), QStringLiteral("gravado depois"));
  EXPECT_EQ(screen->cdsServico->changeCount(), 1);
  EXPECT_TRUE(screen->boServicoNaoGravado);

  restartServer();
  editServiceRow(2, QStringLiteral("junto"));
  // The list was not cleared after the failed store, so one entry means that this second store
  // added no error. It carried row 0's pending change along with row 2's.
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 0), QStringLiteral("gravado depois"));
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 2), QStringLiteral("junto"));
  EXPECT_FALSE(screen->boServicoNaoGravado);
}

TEST_F(EditTest, CancelAsksAndOnlyYesDropsTheEdit) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  const QString stored = screen->cdsServicoDSCONTSERVRESC->asString();
  editServiceRow(0, QStringLiteral("descartar"), false);

  QString asked;
  // Set up before the click, because the click does not return until the box has been answered.
  testsupport::answerMessageBox(QStringLiteral("Não"), &asked);
  screen->sbtCancelar->click();
  EXPECT_EQ(asked, screen->msgMensagensPadroes->Msg(QStringLiteral("Canc")));
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Edit);
  EXPECT_EQ(screen->dbmMotResServ->toPlainText(), QStringLiteral("descartar"));

  testsupport::answerMessageBox(QStringLiteral("Sim"));
  screen->sbtCancelar->click();
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Browse);
  EXPECT_EQ(screen->dbmMotResServ->toPlainText(), stored);
  EXPECT_EQ(screen->cdsServico->changeCount(), 0);
  EXPECT_EQ(storedServiceReason(*screen->cdsServico, 0), stored);
}

TEST_F(EditTest, ConfirmInBrowsePostsNothing) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  // The handler is called directly, so it runs whatever state the button is in.
  screen->sbtConfirmarClick(screen->sbtConfirmar);
  EXPECT_EQ(screen->cdsServico->state(), DataSetState::Browse);
  EXPECT_EQ(screen->cdsServico->changeCount(), 0);
  // A post with nothing pending calls nothing, even with the server gone.
  killServer();
  // Nothing is changed between edit and post, so the log stays empty; a call to the killed server
  // would have left an error.
  screen->cdsServico->edit();
  screen->cdsServico->post();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(framework::BusyIndicatorShown());
}

TEST_F(EditTest, EditCommandMovesTheFocusPastTheFirstOddTag) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  toolkit::RecordSet* s = screen->cdsServico;
  const int reason = screen->cdsServicoDSCONTSERVRESC->index();
  struct Case {
    std::vector<std::pair<int, int>> tags;  // field index, tag
    bool memoFocused;                       // after the command, starting in the grid
  };
  const int last = s->fieldCount() - 1;
  // The command looks for the first field with an odd tag and goes to the control of the field
  // after it. The memo shows field `reason`, so it gets the focus when that first odd tag sits on
  // `reason - 1`. An odd tag on the last field has no field after it, and the memo is not focused.
  const Case cases[] = {
      {{}, false},
      {{{reason - 1, 3}}, true},
      {{{reason - 1, 1}, {reason + 2, 5}}, true},
      {{{0, 2}, {reason - 1, 1}}, true},   // an even tag does not count
      {{{0, 1}, {reason - 1, 1}}, false},  // only the first odd tag counts
      {{{last, 1}}, false},
  };
  for (const Case& c : cases) {
    // Tags stay on the fields from one case to the next, so each case starts by clearing them.
    for (int i = 0; i < s->fieldCount(); ++i) s->field(i).setTag(0);
    for (auto [i, tag] : c.tags) s->field(i).setTag(tag);
    // Starting in the grid matters: the memo could still hold the focus from the case before and
    // pass the check by itself.
    focus(screen->dbgServico);
    screen->sbtAlterarClick(screen->sbtAlterar);
    EXPECT_EQ(s->state(), DataSetState::Edit);
    EXPECT_EQ(QApplication::focusWidget() == screen->dbmMotResServ, c.memoFocused);
    s->cancel();
  }
}

TEST_F(EditTest, RefreshStoresWhatAFailedStoreLeftFirst) {
  filterDialog();
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  killServer();
  editServiceRow(1, QStringLiteral("pendente"));
  ASSERT_TRUE(screen->boServicoNaoGravado);

  // Still down: the refresh ends with the error, rows and change kept.
  errors.clear();
  // The refresh tries to store the pending change before it loads; as that fails, it stops there
  // and the old rows remain.
  screen->sbtVerificar->click();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(screen->cdsServico->changeCount(), 1);
  EXPECT_EQ(screen->cdsServico->recNo(), 1);
  EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), QStringLiteral("pendente"));

  restartServer();
  errors.clear();
  // The store has to come before the load, which replaces the rows and empties the log: the other
  // way round, "pendente" would be lost.
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_FALSE(screen->boServicoNaoGravado);
  EXPECT_EQ(screen->cdsServico->changeCount(), 0);
  EXPECT_EQ(screen->cdsServico->recNo(), 1);
  EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), QStringLiteral("pendente"));  // read back from the server
}

TEST_F(EditTest, ClosingWithUnstoredReasonsAsksFirst) {
  loadServices();
  screen->mnuServicoClick(screen->mnuServico);
  killServer();
  editServiceRow(0, QStringLiteral("sem servidor"));
  // The set is back in Browse here, so the question below comes from the unstored change and not
  // from an open edit.
  ASSERT_TRUE(screen->boServicoNaoGravado);

  QString asked;
  testsupport::answerMessageBox(QStringLiteral("Não"), &asked);
  EXPECT_FALSE(screen->Close());
  EXPECT_TRUE(asked.startsWith(QStringLiteral("Há motivos de rescisão não gravados")));
  EXPECT_TRUE(Cli_mrv52800::boIdCriado);
  EXPECT_EQ(screen->cdsServicoDSCONTSERVRESC->asString(), QStringLiteral("sem servidor"));

  // Yes closes although the server is still down, giving up the unstored reason.
  testsupport::answerMessageBox(QStringLiteral("Sim"));
  EXPECT_TRUE(screen->Close());
  EXPECT_FALSE(Cli_mrv52800::boIdCriado);
}
