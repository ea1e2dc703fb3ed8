// The base filter screen: a fixed dialog, its saved options and how it closes.
#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/screens/OptionList.h"
#include "framework/screens/TfrmFiltroPadrao.h"
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using testsupport::answerMessageBox;

namespace {

// Drives the filter screen and its option list through window flags, saved options, the Enter key
// and the ways a modal dialog ends. A modal call holds the test until the window closes, so each
// interaction is handed to runWhen first and runs inside that call's event loop. The screen code
// set here, together with the host's user name, decides which saved options a screen gets back
// from runCreate.
class Filtro : public TfrmFiltroPadrao {
 public:
  explicit Filtro(const QString& code) { lblCodTela->setText(code); }
};

// What the window manager is told of a fixed dialog: a title and a close
// button, no minimize or maximize, one size.
void expectFixedDialog(const QWidget* w) {
  const Qt::WindowFlags flags = w->windowFlags();
  // Compared under the mask because Qt::Dialog includes the Qt::Window bit: a plain "and" with
  // Qt::Dialog would also be nonzero for an ordinary window.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
}

TEST(FixedDialogs, MessageBoxesAndTheFilterScreenHaveTheHintsOfAFixedDialog) {
  QMainWindow main;
  main.show();
  toolkit::activateNow(&main);
  bool checked = false;
  // Queued before MessageDlg, which returns only once the click below has closed the box; the flag
  // proves that the checks inside really ran.
  testsupport::runWhen([] { return testsupport::visibleMessageBox() != nullptr; }, [&] {
    QMessageBox* box = testsupport::visibleMessageBox();
    expectFixedDialog(box);
    checked = true;
    box->buttons().value(0)->click();
  });
  MessageDlg(QStringLiteral("Aviso"), mtWarning, mbOK);
  EXPECT_TRUE(checked);
  Filtro dialog(QStringLiteral("MRV99997"));
  expectFixedDialog(&dialog);
}

TEST(OptionList, AbsentNameIsEmptyAndEmptyValueRemovesTheLine) {
  framework::OptionList list;
  EXPECT_EQ(list.Values(QStringLiteral("stLCliente")), QString());
  // The value has an "=" of its own, so only the first one in a line may divide name from value:
  // stLServico='01','a=b' must give back '01','a=b'.
  list.setValues(QStringLiteral("stLServico"), QStringLiteral("'01','a=b'"));
  list.setValues(QStringLiteral("stLCliente"), QStringLiteral("'7'"));
  EXPECT_EQ(list.Values(QStringLiteral("stLServico")), QStringLiteral("'01','a=b'"));
  list.setValues(QStringLiteral("stLServico"), QString());
  EXPECT_EQ(list.lines(), QStringList({QStringLiteral("stLCliente='7'")}));
  list.setValues(QStringLiteral("stLServico"), QString());  // removing what is not there changes nothing
  EXPECT_EQ(list.Count(), 1);
}

TEST(TfrmFiltroPadrao, SavedOptionsSurviveANewScreenPerUserAndCode) {
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  framework::hostSettings().userName = QStringLiteral("ana");
  {
    // The block destroys this screen before the next is created, so the options can come back only
    // from what btfSaveOpcClick stored.
    Filtro first(QStringLiteral("MRV52801"));
    first.runCreate();
    EXPECT_EQ(first.slOpcoes.Count(), 0);
    // Commas, a doubled quote and a line break in one value: the break must not end the entry when
    // it is saved and read back.
    first.slOpcoes.setValues(QStringLiteral("stLCliente"), QStringLiteral("'001','it''s\nnova linha'"));
    first.btfSaveOpcClick(&first);
  }
  Filtro again(QStringLiteral("MRV52801"));
  again.runCreate();
  EXPECT_EQ(again.slOpcoes.Values(QStringLiteral("stLCliente")), QStringLiteral("'001','it''s\nnova linha'"));
  Filtro otherScreen(QStringLiteral("MRV99999"));
  otherScreen.runCreate();
  EXPECT_EQ(otherScreen.slOpcoes.Count(), 0);
  // Same code as the saved screen, another user: the name has to change before runCreate, which is
  // where the options are loaded.
  framework::hostSettings().userName = QStringLiteral("bia");
  Filtro otherUser(QStringLiteral("MRV52801"));
  otherUser.runCreate();
  EXPECT_EQ(otherUser.slOpcoes.Count(), 0);
  framework::hostSettings().userName.clear();
}

TEST(TfrmFiltroPadrao, EnterIsTheConfirmButtonsUnlessTheControlUsesItItself) {
  QMainWindow main;
  main.show();
  Filtro dialog(QStringLiteral("MRV99998"));
  auto* line = new QLineEdit(dialog.grbFiltroPadrao);
  auto* memo = new QPlainTextEdit(dialog.grbFiltroPadrao);
  line->setGeometry(4, 4, 200, 22);
  memo->setGeometry(4, 30, 200, 60);
  int confirmed = 0;
  dialog.sbtConfirma->onClick = [&](QObject*) { ++confirmed; };
  // Both halves run within ShowModal below: Enter in the memo must stay a line break, and Enter in
  // the line edit must reach the confirm button.
  testsupport::runWhen([&] { return QApplication::activeWindow() == &dialog; },
                       [&] {
                         dialog.focusControl(memo);
                         QTest::keyClick(memo, Qt::Key_Return);
                         // A press of the button shows it down at once.
                         EXPECT_FALSE(dialog.sbtConfirma->isDown());
                         EXPECT_EQ(confirmed, 0);
                         EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n"));  // the memo took it
                         dialog.focusControl(line);
                         QTest::keyClick(line, Qt::Key_Return);
                         EXPECT_TRUE(dialog.sbtConfirma->isDown());
                         // The button goes down at once but its click arrives later, so the count
                         // is awaited with events running instead of being read straight away.
                         QTRY_COMPARE_WITH_TIMEOUT(confirmed, 1, 10000);
                         dialog.Close();
                       },
                       10000, [&] { dialog.Close(); });
  dialog.ShowModal();
  EXPECT_EQ(confirmed, 1);
}

// A screen whose confirmation, when it has its own, checks first and closes
// the dialog itself, as a filter dialog's does.
class Confirming : public Filtro {
 public:
  Confirming() : Filtro(QStringLiteral("MRV99997")) {}
  bool own = true;
  bool checkFails = false;
  // Three ways through: the base handler when own is false, an exception that leaves before Close
  // and so keeps the dialog open, or a plain Close that sets no result here, yet ShowModal is
  // expected to answer mrOk.
  void sbtConfirmaClick(QObject* sender) override {
    if (!own) return TfrmFiltroPadrao::sbtConfirmaClick(sender);
    if (checkFails) throw toolkit::Abort();  // as a failed check ends the handler
    Close();
  }
};

TEST(TfrmFiltroPadrao, ShowModalAnswersHowTheDialogWasClosed) {
  struct Case {
    const char* how;
    bool ownConfirmation;
    std::function<void(Confirming&)> close;
    int result;
  };
  const std::vector<Case> cases{
      {"its confirm button", false, [](Confirming& d) { d.sbtConfirma->click(); }, toolkit::mrOk},
      {"Enter", false, [](Confirming& d) { QTest::keyClick(&d, Qt::Key_Return); }, toolkit::mrOk},
      {"the screen's confirmation", true, [](Confirming& d) { d.sbtConfirma->click(); }, toolkit::mrOk},
      {"a confirmation whose check fails, then Fechar", true,
       [](Confirming& d) {
         // The aborted confirmation must leave no mrOk behind: the dialog is still visible, and
         // closing it afterwards with Fechar answers mrCancel.
         d.checkFails = true;
         d.sbtConfirma->click();
         EXPECT_TRUE(d.isVisible());
         d.sbtFechar->click();
       },
       toolkit::mrCancel},
      {"Fechar", true, [](Confirming& d) { d.sbtFechar->click(); }, toolkit::mrCancel},
      {"Esc", true, [](Confirming& d) { QTest::keyClick(&d, Qt::Key_Escape); }, toolkit::mrCancel},
      {"the window's close button", true, [](Confirming& d) { d.close(); }, toolkit::mrCancel},
  };
  QMainWindow main;
  main.show();
  toolkit::activateNow(&main);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // A new dialog for each case, so neither checkFails nor an earlier modal result carries over
    // into the next.
    Confirming dialog;
    dialog.own = c.ownConfirmation;
    testsupport::runWhen([&] { return QApplication::activeWindow() == &dialog; }, [&] { c.close(dialog); }, 10000,
                         [&] { dialog.Close(); });
    EXPECT_EQ(dialog.ShowModal(), c.result);
    EXPECT_FALSE(dialog.isVisible());
    // Once the dialog is gone the main window must be active again, which is why it was activated
    // before the loop.
    EXPECT_EQ(QApplication::activeWindow(), &main);
  }
}

}  // namespace
