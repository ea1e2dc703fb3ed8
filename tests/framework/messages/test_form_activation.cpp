// A form's activation at each modal showing and after one of the framework's
// message boxes closes over it.
#include "framework/messages/TMessages.h"
#include "support/ModalHelpers.h"
#include "support/SampleForm.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using testsupport::answerMessageBox;

namespace {

using testsupport::Sample;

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
    const bool first = byShowing.isEmpty();
    byShowing << dialog.activatedByShowing();
    if (!first) return;
    answerMessageBox(QStringLiteral("OK"));
    MessageDlg(QStringLiteral("Aviso"), mtInformation, mbOK);
    afterBox = dialog.activatedByShowing();
  };
  testsupport::runWhen([&] { return dialog.isVisible() && byShowing.size() >= 2; },
                       [&] { dialog.setModalResult(toolkit::mrOk); });
  dialog.ShowModal();
  EXPECT_EQ(byShowing, QList<bool>({true, false}));
  EXPECT_TRUE(afterBox) << "the showing's handler still runs for the showing";
}

}  // namespace
