// Forms: enter handlers with the active control set, and what closing does.
#include "support/SampleForm.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <vector>


namespace {

using testsupport::Sample;

TEST(Form, EnterHandlersRunOuterFirstWithTheActiveControlAlreadySet) {
  Sample form;
  QStringList log;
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
  toolkit::activateNow(&other);
  toolkit::activateNow(&form);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(form.activeControl(), form.second);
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
    QPointer<Sample> form = new Sample;
    int closes = 0;
    form->onClose = [&](QObject*, toolkit::CloseAction& a) {
      ++closes;
      a = c.action;
    };
    form->Show();
    form->close();  // the window's own close goes the same road
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(!form.isNull(), c.existsAfter);
    if (form) {
      EXPECT_EQ(form->isVisible(), c.visibleAfter);
      delete form;
    }
  }
}

}  // namespace
