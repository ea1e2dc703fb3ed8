// The screen framework's frames: message tables, checking routines, the error
// route, the busy indicator, saved options, forms and the page control.
#include "framework/Application.h"
#include "framework/BusyIndicator.h"
#include "framework/Routines.h"
#include "framework/Settings.h"
#include "framework/TMessages.h"
#include "framework/TOptionList.h"
#include "framework/TPageControl.h"
#include "framework/TfrmFiltroPadrao.h"
#include "support/ModalHelpers.h"
#include "support/Stacking.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using testsupport::answerMessageBox;

namespace {

// A filter dialog given its code at once, since saved options are looked up under it.
class Filtro : public TfrmFiltroPadrao {
 public:
  explicit Filtro(const QString& code) { lblCodTela->setText(code); }
};

TEST(TMessages, LooksUpByExactKeyInOrder) {
  TMessages table(nullptr, QStringLiteral("msgPadrao"),
                  {QStringLiteral("Canc|Primeira"), QStringLiteral("canc|minúscula"), QStringLiteral("Canc|Segunda"),
                   QStringLiteral("Barra|a|b"), QStringLiteral("Vazio|")});
  // Two lines have the key "Canc": the first in the table wins, and "canc" is another key because
  // case counts.
  EXPECT_EQ(table.Msg(QStringLiteral("Canc")), QStringLiteral("Primeira"));
  EXPECT_EQ(table.Msg(QStringLiteral("canc")), QStringLiteral("minúscula"));
  // The first bar alone divides key from text; later ones belong to the text.
  EXPECT_EQ(table.Msg(QStringLiteral("Barra")), QStringLiteral("a|b"));
  EXPECT_EQ(table.Msg(QStringLiteral("Vazio")), QString());
  EXPECT_EQ(table.Msg(QStringLiteral("Nenhuma")), QString());
  // Looked up at each use: a changed table gives the new text.
  table.Items[0] = QStringLiteral("Canc|Outra");
  EXPECT_EQ(table.Msg(QStringLiteral("Canc")), QStringLiteral("Outra"));
}

TEST(TMessages, ShowMsgReturnsTheModalResultOfThePressedButton) {
  TMessages table(nullptr, QStringLiteral("msg"), {QStringLiteral("Canc|Deseja cancelar?")});
  QString shown;
  // Armed before the box opens, because ShowMsg() does not return until the box is answered.
  answerMessageBox(QStringLiteral("Sim"), &shown);
  // The numbers themselves are tested: 6 for Sim, 7 for Não.
  EXPECT_EQ(table.ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0), 6);
  EXPECT_EQ(shown, QStringLiteral("Deseja cancelar?"));
  answerMessageBox(QStringLiteral("Não"));
  EXPECT_EQ(table.ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0), 7);
}

// What the window manager is told of a fixed dialog: a title and a close
// button, no minimize or maximize, one size.
void expectFixedDialog(const QWidget* w) {
  const Qt::WindowFlags flags = w->windowFlags();
  // The mask leaves the window's type alone, so the hints tested next do not disturb the
  // comparison.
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
  // The box is modal, so it has to be examined from a callback that runs while MessageDlg() waits;
  // pressing its first button then lets the call return.
  testsupport::runWhen([] { return testsupport::visibleMessageBox() != nullptr; }, [&] {
    QMessageBox* box = testsupport::visibleMessageBox();
    expectFixedDialog(box);
    checked = true;
    box->buttons().value(0)->click();
  });
  MessageDlg(QStringLiteral("Aviso"), mtWarning, mbOK);
  // Without this a callback that did not run would pass unnoticed.
  EXPECT_TRUE(checked);
  Filtro dialog(QStringLiteral("MRV99997"));
  expectFixedDialog(&dialog);
}

// A masked edit with nothing typed still gives its literals, so "  /  /    " must count as empty;
// a single digit, as in "0", makes the text not empty.
TEST(Routines, EmptyStringHoldsForNothingButBlanksAndMaskLiterals) {
  struct Case {
    const char* text;
    bool empty;
  } cases[] = {{"", true},  {" ", true},         {"   ", true}, {"  /  /    ", true}, {"__/__/____", true},
               {"0", false}, {"'001'", false},   {" a ", false}, {"01/01/2024", false}};
  for (const Case& c : cases) EXPECT_EQ(EmptyString(QString::fromUtf8(c.text)), c.empty) << c.text;
}

// Two kinds of raise through guarded(): MensErro() has shown its text already and must stay out of
// the report, while a plain Error must arrive there once.
TEST(Routines, MensErroShowsItsTextAndEndsTheHandlerSilently) {
  QStringList reported;
  toolkit::setErrorReporter([&](const QString& m) { reported << m; });
  QString shown;
  bool after = false;
  answerMessageBox(QStringLiteral("OK"), &shown);
  toolkit::guarded([&] {
    MensErro(QStringLiteral("Cliente deve ser informado."), true);
    after = true;
  });
  EXPECT_EQ(shown, QStringLiteral("Cliente deve ser informado."));
  // Called with true, MensErro() leaves by an exception, so the line after the call is not
  // reached.
  EXPECT_FALSE(after);
  EXPECT_TRUE(reported.isEmpty()) << "the report does not show the message a second time";

  toolkit::guarded([] { throw toolkit::Error(QStringLiteral("Falha de comunicação.")); });
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0], QStringLiteral("Falha de comunicação."));
  // The reporter refers to the local list, so it is taken away before the list goes.
  toolkit::setErrorReporter({});
}

TEST(ErrorRoute, AClickHandlerThatRaisesIsReportedAndTheProgramGoesOn) {
  QStringList reported;
  toolkit::setErrorReporter([&](const QString& m) { reported << m; });
  QWidget w;
  auto* button = new TButtonFlat(&w, QStringLiteral("sbtTeste"), QStringLiteral("Teste"));
  int clicks = 0;
  button->onClick = [&](QObject*) {
    ++clicks;
    // An exception must not travel through Qt's event handling; it is to be caught around the
    // handler and its text reported.
    throw toolkit::Error(QStringLiteral("Erro no clique."));
  };
  w.show();
  QTest::mouseClick(button, Qt::LeftButton);
  // The second click shows that the raise left the button working.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(reported, QStringList({QStringLiteral("Erro no clique."), QStringLiteral("Erro no clique.")}));
  toolkit::setErrorReporter({});
}

// The scope object shows the indicator while it lives, and its end takes away both the indicator
// and any override cursor, whether the block ends normally or by a raise.
TEST(BusyIndicator, ShownWithItsWordsAndGoneOnEveryPath) {
  QMainWindow main;
  main.resize(400, 300);
  main.show();
  {
    framework::BusyScope busy(&main, framework::aviLoading);
    EXPECT_TRUE(framework::BusyIndicatorShown());
    EXPECT_EQ(framework::BusyIndicatorText(), QStringLiteral("Carregando..."));
  }
  EXPECT_FALSE(framework::BusyIndicatorShown());
  // A null override cursor means that each cursor set was also restored; one left on Qt's stack
  // would still show here.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  try {
    framework::BusyScope busy(&main, framework::aviSaving);
    EXPECT_EQ(framework::BusyIndicatorText(), QStringLiteral("Gravando..."));
    throw toolkit::Error(QStringLiteral("falhou"));
  } catch (const toolkit::Error&) {
  }
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyIndicator, StandsInFrontOfTheModalDialogOverTheMainWindow) {
  QMainWindow main;
  main.resize(600, 400);
  main.show();
  toolkit::Form dialog(&main);
  dialog.setWindowFlags(Qt::Dialog);
  dialog.resize(300, 150);
  // Controls that fill the dialog, as a filter dialog's do.
  auto* filled = new QLineEdit(&dialog);
  filled->setGeometry(0, 0, 300, 150);
  bool inFront = false, overDialog = false;
  // ShowModal() blocks, so the check is arranged beforehand and runs once the dialog is the active
  // window.
  testsupport::runWhen([&] { return QApplication::activeWindow() == &dialog; },
                       [&] {
                         {
                           framework::BusyScope busy(&main, framework::aviLoading);
                           // The scope is given the main window, yet the indicator must be in the
                           // dialog: a modal dialog stands over the main window and would hide it.
                           overDialog = framework::BusyIndicatorWidget()->window() == &dialog;
                           inFront = testsupport::inFrontOf(framework::BusyIndicatorWidget(), &dialog);
                         }
                         dialog.Close();
                       },
                       10000, [&] { dialog.Close(); });
  dialog.ShowModal();
  EXPECT_TRUE(overDialog);
  EXPECT_TRUE(inFront);
  // With no dialog open, over the active window.
  toolkit::activateNow(&main);
  {
    framework::BusyScope busy(&main, framework::aviSaving);
    EXPECT_TRUE(testsupport::inFrontOf(framework::BusyIndicatorWidget(), &main));
  }
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(TOptionList, AbsentNameIsEmptyAndEmptyValueRemovesTheLine) {
  TOptionList list;
  EXPECT_EQ(list.Values(QStringLiteral("stLCliente")), QString());
  // The value has an equals sign of its own: the line stLServico='01','a=b' must be split at the
  // first one.
  list.setValues(QStringLiteral("stLServico"), QStringLiteral("'01','a=b'"));
  list.setValues(QStringLiteral("stLCliente"), QStringLiteral("'7'"));
  EXPECT_EQ(list.Values(QStringLiteral("stLServico")), QStringLiteral("'01','a=b'"));
  list.setValues(QStringLiteral("stLServico"), QString());
  // Setting an empty value drops the line and keeps the other, so an empty and an absent name read
  // alike.
  EXPECT_EQ(list.lines(), QStringList({QStringLiteral("stLCliente='7'")}));
  list.setValues(QStringLiteral("stLServico"), QString());  // removing what is not there changes nothing
  EXPECT_EQ(list.Count(), 1);
}

// Options are stored by user and by screen code: a dialog that differs in one of the two must find
// nothing, while the same pair must find what was saved.
TEST(TfrmFiltroPadrao, SavedOptionsSurviveANewScreenPerUserAndCode) {
  QTemporaryDir config;
  // Settings go to a temporary folder, so the test neither reads nor alters the user's own.
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  framework::hostSettings().userName = QStringLiteral("ana");
  {
    Filtro first(QStringLiteral("MRV52801"));
    first.runCreate();
    EXPECT_EQ(first.slOpcoes.Count(), 0);
    // Holds a doubled quote and a line break, which saving must bring back unchanged although
    // options are kept as name=value lines.
    first.slOpcoes.setValues(QStringLiteral("stLCliente"), QStringLiteral("'001','it''s\nnova linha'"));
    // The first dialog ends with this block, so what the next one finds can only come from what
    // was saved.
    first.btfSaveOpcClick(&first);
  }
  Filtro again(QStringLiteral("MRV52801"));
  again.runCreate();
  EXPECT_EQ(again.slOpcoes.Values(QStringLiteral("stLCliente")), QStringLiteral("'001','it''s\nnova linha'"));
  Filtro otherScreen(QStringLiteral("MRV99999"));
  otherScreen.runCreate();
  EXPECT_EQ(otherScreen.slOpcoes.Count(), 0);
  framework::hostSettings().userName = QStringLiteral("bia");
  Filtro otherUser(QStringLiteral("MRV52801"));
  otherUser.runCreate();
  EXPECT_EQ(otherUser.slOpcoes.Count(), 0);
  // hostSettings() is shared by the tests; the name is cleared for those that follow.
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
  // Replaces the dialog's own confirmation: the count tells the presses, and the dialog stays open
  // for both steps.
  dialog.sbtConfirma->onClick = [&](QObject*) { ++confirmed; };
  testsupport::runWhen([&] { return QApplication::activeWindow() == &dialog; },
                       [&] {
                         // The memo comes first: its Enter must make a new line and leave the
                         // button alone, while the line edit's Enter must press it.
                         dialog.focusControl(memo);
                         QTest::keyClick(memo, Qt::Key_Return);
                         // A press of the button shows it down at once.
                         EXPECT_FALSE(dialog.sbtConfirma->isDown());
                         EXPECT_EQ(confirmed, 0);
                         EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n"));  // the memo took it
                         dialog.focusControl(line);
                         QTest::keyClick(line, Qt::Key_Return);
                         EXPECT_TRUE(dialog.sbtConfirma->isDown());
                         // The button goes down at once but its click comes later through the
                         // event loop, so the count is waited for, not read.
                         QTRY_COMPARE_WITH_TIMEOUT(confirmed, 1, 10000);
                         dialog.Close();
                       },
                       10000, [&] { dialog.Close(); });
  dialog.ShowModal();
  // Checked again outside the callback: 0 would mean that it did not run, 2 that one Enter clicked
  // twice.
  EXPECT_EQ(confirmed, 1);
}

// A screen whose confirmation, when it has its own, checks first and closes
// the dialog itself, as a filter dialog's does.
class Confirming : public Filtro {
 public:
  Confirming() : Filtro(QStringLiteral("MRV99997")) {}
  bool own = true;
  bool checkFails = false;
  void sbtConfirmaClick(QObject* sender) override {
    if (!own) return TfrmFiltroPadrao::sbtConfirmaClick(sender);
    // Leaves before Close(), so the dialog stays open and the confirmation counts for nothing.
    if (checkFails) throw toolkit::Abort();  // as a failed check ends the handler
    // Closes without naming a result: that ShowModal() still answers mrOk has to come from the
    // confirmation having run.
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
  // Each way of closing with its answer. In the case of the failed check, the press that came to
  // nothing must not leave mrOk behind for the Fechar that follows.
  const std::vector<Case> cases{
      {"its confirm button", false, [](Confirming& d) { d.sbtConfirma->click(); }, toolkit::mrOk},
      {"Enter", false, [](Confirming& d) { QTest::keyClick(&d, Qt::Key_Return); }, toolkit::mrOk},
      {"the screen's confirmation", true, [](Confirming& d) { d.sbtConfirma->click(); }, toolkit::mrOk},
      {"a confirmation whose check fails, then Fechar", true,
       [](Confirming& d) {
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
    // A new dialog for each case, so that no result carries over.
    Confirming dialog;
    dialog.own = c.ownConfirmation;
    testsupport::runWhen([&] { return QApplication::activeWindow() == &dialog; }, [&] { c.close(dialog); }, 10000,
                         [&] { dialog.Close(); });
    EXPECT_EQ(dialog.ShowModal(), c.result);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &main);
  }
}

TEST(TPageControl, OnlyTheUsersTabChoiceNotifies) {
  QWidget w;
  auto* pages = new TPageControl(&w, QStringLiteral("pgc"));
  auto* a = new TTabSheet(QStringLiteral("tshA"), QStringLiteral("A"));
  auto* b = new TTabSheet(QStringLiteral("tshB"), QStringLiteral("B"));
  pages->addPage(a);
  pages->addPage(b);
  int changes = 0;
  pages->onChange = [&](QObject*) { ++changes; };
  w.resize(300, 200);
  w.show();
  // A change made by the program: the page moves to B and onChange stays silent.
  pages->SetActivePage(b);
  EXPECT_EQ(pages->ActivePage(), b);
  EXPECT_EQ(changes, 0);
  QTabBar* bar = pages->tabBar();
  // The user's road: a real click on the tab of A, made while B is active so that the page does
  // change.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(pages->ActivePage(), a);
  EXPECT_EQ(changes, 1);
}

// A small form with two edits inside a container, for focus and activation.
class Sample : public toolkit::Form {
 public:
  Sample() {
    auto* layout = new QVBoxLayout(this);
    outside = new QLineEdit(this);
    box = new QWidget(this);
    auto* inner = new QVBoxLayout(box);
    first = new QLineEdit(box);
    second = new QLineEdit(box);
    inner->addWidget(first);
    inner->addWidget(second);
    layout->addWidget(outside);
    layout->addWidget(box);
  }
  QLineEdit* outside;
  QWidget* box;
  QLineEdit* first;
  QLineEdit* second;
};

TEST(Form, EnterHandlersRunOuterFirstWithTheActiveControlAlreadySet) {
  Sample form;
  QStringList log;
  // The box's handler logs the active control, which shows that it is already set when the
  // outermost handler runs.
  form.setEnterHandler(form.box, [&](QObject*) { log << QStringLiteral("box:") + form.activeControl()->objectName(); });
  form.setEnterHandler(form.first, [&](QObject*) { log << QStringLiteral("first"); });
  form.setEnterHandler(form.second, [&](QObject*) { log << QStringLiteral("second"); });
  form.outside->setObjectName(QStringLiteral("outside"));
  form.first->setObjectName(QStringLiteral("first"));
  form.Show();
  form.focusControl(form.outside);
  EXPECT_TRUE(log.isEmpty());
  form.focusControl(form.first);
  EXPECT_EQ(log, QStringList({QStringLiteral("box:first"), QStringLiteral("first")}));
  log.clear();
  form.focusControl(form.second);  // moving inside the box does not enter the box again
  EXPECT_EQ(log, QStringList({QStringLiteral("second")}));
  log.clear();
  // The window losing and regaining the activation is no focus move.
  QWidget other;
  other.show();
  // Takes the activation away and brings it back: the focus is again on second, which must not
  // count as entering it.
  toolkit::activateNow(&other);
  toolkit::activateNow(&form);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(form.activeControl(), form.second);
}

// Each showing gives two activations, one for the showing and one when the message box closes, so
// the count should go to 1 and 2 in the first round, 3 and 4 in the second.
TEST(Form, ActivationRunsAtEachModalShowingAndAfterAMessageBoxCloses) {
  QMainWindow main;
  main.show();
  toolkit::activateNow(&main);
  Sample dialog;
  int activations = 0;
  int modalResult = -1;
  QList<bool> byShowing;
  dialog.onActivate = [&](QObject*) {
    ++activations;
    byShowing << dialog.activatedByShowing();
  };
  for (int showing = 1; showing <= 2; ++showing) {
    // The box opens once the showing's activation has run, and the dialog
    // closes once the activation has come back to it: the offscreen platform
    // answers a showing and a closing box with activations that come later.
    testsupport::runWhen([&] { return activations == 2 * showing - 1; },
                         [&] {
                           answerMessageBox(QStringLiteral("OK"));
                           MessageDlg(QStringLiteral("Aviso"), mtInformation, mbOK);
                           testsupport::runWhen([&] { return activations == 2 * showing; },
                                                [&] { dialog.setModalResult(toolkit::mrOk); }, 10000,
                                                [&] { dialog.setModalResult(toolkit::mrOk); });
                         },
                         10000, [&] { dialog.setModalResult(toolkit::mrOk); });
    modalResult = dialog.ShowModal();
    EXPECT_EQ(modalResult, toolkit::mrOk);
    EXPECT_EQ(activations, 2 * showing) << "showing " << showing;
  }
  EXPECT_FALSE(dialog.isVisible());
  // Each showing's own activation, then the return after the message box.
  EXPECT_EQ(byShowing, QList<bool>({true, false, true, false}));
  // Nothing is showing now, so the mark must be down.
  EXPECT_FALSE(dialog.activatedByShowing());
}

TEST(Form, AMessageBoxClosingInsideTheShowingsActivationIsAReturn) {
  QMainWindow main;
  main.show();
  toolkit::activateNow(&main);
  Sample dialog;
  QList<bool> byShowing;
  bool afterBox = false;
  dialog.onActivate = [&](QObject*) {
    // byShowing is filled right after, so this holds for the first activation alone; a later one
    // must return early or it would open another box.
    const bool first = byShowing.isEmpty();
    byShowing << dialog.activatedByShowing();
    if (!first) return;
    answerMessageBox(QStringLiteral("OK"));
    MessageDlg(QStringLiteral("Aviso"), mtInformation, mbOK);
    afterBox = dialog.activatedByShowing();
  };
  // Waits for both activations: closing after the first would lose the return from the box.
  testsupport::runWhen([&] { return dialog.isVisible() && byShowing.size() >= 2; },
                       [&] { dialog.setModalResult(toolkit::mrOk); });
  dialog.ShowModal();
  EXPECT_EQ(byShowing, QList<bool>({true, false}));
  EXPECT_TRUE(afterBox) << "the showing's handler still runs for the showing";
}

TEST(Form, CloseActionDecidesWhatClosingDoes) {
  struct Case {
    toolkit::CloseAction action;
    bool visibleAfter;
    bool existsAfter;
  } cases[] = {{toolkit::CloseAction::None, true, true},
               {toolkit::CloseAction::Hide, false, true},
               {toolkit::CloseAction::Free, false, false}};
  for (const Case& c : cases) {
    // On the heap and watched by a QPointer, because Free deletes the form; the pointer turning
    // null is how the test sees it.
    QPointer<Sample> form = new Sample;
    int closes = 0;
    form->onClose = [&](QObject*, toolkit::CloseAction& a) {
      ++closes;
      a = c.action;
    };
    form->Show();
    form->close();  // the window's own close goes the same road
    // A deletion put off by Qt happens when its event is delivered; no event loop runs here, so it
    // is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(!form.isNull(), c.existsAfter);
    if (form) {
      EXPECT_EQ(form->isVisible(), c.visibleAfter);
      // None and Hide leave the form alive, and the test owns it.
      delete form;
    }
  }
}

}  // namespace
