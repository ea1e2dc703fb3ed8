/*
 * Drives RadioButton by mouse, keyboard and code, checking which radio ends up selected, how often
 * onClick runs and where an exception from a handler goes. The fixture shows an active window with
 * two boxes, and its handlers add each radio's name to a shared click list. Errors raised during
 * input land in a second list, through a global reporter that is installed for each test and
 * removed after it.
 */
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"
#include "toolkit/RadioButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QTest>

#include <memory>

namespace {

using toolkit::RadioButton;

// A window with two boxes: "Todos"/"Lista" in the first, one more radio in the
// second, each radio recording its clicks.
class RadioPair : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(300, 200);
    box = new QGroupBox(QStringLiteral("Cliente"), window.get());
    box->setGeometry(6, 10, 143, 72);
    todos = new RadioButton(box, QStringLiteral("rbtTCliente"), QStringLiteral("Todos"));
    todos->setGeometry(8, 19, 113, 17);
    lista = new RadioButton(box, QStringLiteral("rbtLCliente"), QStringLiteral("Lista"));
    lista->setGeometry(8, 43, 113, 17);
    auto* other = new QGroupBox(QStringLiteral("Serviço"), window.get());
    other->setGeometry(151, 10, 143, 72);
    elsewhere = new RadioButton(other, QStringLiteral("rbtTServico"), QStringLiteral("Todos"));
    elsewhere->setGeometry(8, 19, 113, 17);
    for (RadioButton* r : {todos, lista, elsewhere})
      r->onClick = [this, r](QObject* sender) {
        EXPECT_EQ(sender, r);
        // The other radios of the box are already unchecked when it runs.
        for (RadioButton* mate : r->group()) EXPECT_EQ(mate->isChecked(), mate == r) << mate->objectName().toStdString();
        clicks.append(r->objectName());
      };
    todos->setChecked(true);
    elsewhere->setChecked(true);
    // Selecting from code runs onClick too, so the two calls above left two names; each test must
    // start counting from zero.
    clicks.clear();
    window->show();
    toolkit::activateNow(window.get());
    // Keyboard focus needs an active window: hasFocus() stays false without one, and the key tests
    // depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    toolkit::setErrorReporter([this](const QString& m) { reports.append(m); });
  }
  // The reporter captures this fixture, so it must be replaced before the fixture is destroyed.
  void TearDown() override { toolkit::setErrorReporter({}); }

  // A failed assertion here leaves only this helper; the calling test still runs on.
  void focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(w->hasFocus());
  }

  // Owns both boxes through Qt's parent links, so the raw pointers below are valid only as long as
  // it lives.
  std::unique_ptr<QWidget> window;
  QGroupBox* box = nullptr;
  RadioButton* todos = nullptr;
  RadioButton* lista = nullptr;
  RadioButton* elsewhere = nullptr;
  QStringList clicks;
  QStringList reports;
};

TEST_F(RadioPair, MouseSelectsUnchecksTheOtherAndRunsOnceOnlyWhenNotSelected) {
  // With a radio of 113 by 17 this is the point 109, 8, close to the right edge and away from the
  // indicator.
  QTest::mouseClick(lista, Qt::LeftButton, {}, QPoint(lista->width() - 4, lista->height() / 2));  // anywhere on it
  EXPECT_TRUE(lista->isChecked());
  EXPECT_FALSE(todos->isChecked());
  EXPECT_TRUE(elsewhere->isChecked()) << "another box is another group";
  EXPECT_EQ(clicks, QStringList{QStringLiteral("rbtLCliente")});

  QTest::mouseClick(lista, Qt::LeftButton);
  EXPECT_TRUE(lista->isChecked()) << "a click never unchecks a radio";
  EXPECT_EQ(clicks.size(), 1);
}

// The single recorded name also shows that taking the focus did not select the radio; only the key
// did.
TEST_F(RadioPair, SpaceSelectsTheFocusedRadio) {
  focus(lista);
  QTest::keyClick(lista, Qt::Key_Space);
  EXPECT_TRUE(lista->isChecked());
  EXPECT_FALSE(todos->isChecked());
  EXPECT_EQ(clicks, QStringList{QStringLiteral("rbtLCliente")});
}

// Each arrow press moves focus and selection together, so three presses leave three names: down to
// the second radio, down again round to the first, and up from the first round to the last.
TEST_F(RadioPair, ArrowsMoveTheFocusWithinTheBoxAndSelect) {
  focus(todos);
  QTest::keyClick(todos, Qt::Key_Down);
  EXPECT_TRUE(lista->hasFocus());
  EXPECT_TRUE(lista->isChecked());
  EXPECT_FALSE(todos->isChecked());
  QTest::keyClick(lista, Qt::Key_Down);  // wraps around inside the box
  EXPECT_TRUE(todos->hasFocus());
  EXPECT_TRUE(todos->isChecked());
  QTest::keyClick(todos, Qt::Key_Up);
  EXPECT_TRUE(lista->hasFocus());
  EXPECT_EQ(clicks, (QStringList{"rbtLCliente", "rbtTCliente", "rbtLCliente"}));
  EXPECT_TRUE(elsewhere->isChecked());

  todos->setChecked(true);
  lista->setEnabled(false);
  focus(todos);
  // Counted after the selection from code above, which added a fourth name, so the comparison
  // covers the key press alone.
  const auto before = clicks.size();
  QTest::keyClick(todos, Qt::Key_Down);
  EXPECT_TRUE(todos->hasFocus()) << "a disabled radio is skipped; alone, nothing moves";
  EXPECT_TRUE(todos->isChecked());
  EXPECT_EQ(clicks.size(), before);
}

TEST_F(RadioPair, CodeSelectsLikeAClickAndUncheckingRunsNothing) {
  lista->setChecked(true);
  EXPECT_FALSE(todos->isChecked());
  EXPECT_EQ(clicks, QStringList{QStringLiteral("rbtLCliente")});
  lista->setChecked(true);
  EXPECT_EQ(clicks.size(), 1) << "selecting the selected radio runs nothing";

  // Unchecking from code is allowed and picks no replacement, unlike a click, which always leaves
  // a radio selected.
  lista->setChecked(false);
  EXPECT_FALSE(lista->isChecked());
  EXPECT_FALSE(todos->isChecked()) << "the box is left with no radio selected";
  EXPECT_EQ(clicks.size(), 1);

  // Qt's own setter (as a generic button) takes the same road, through the guard.
  static_cast<QAbstractButton*>(todos)->setChecked(true);
  EXPECT_EQ(clicks.last(), QStringLiteral("rbtTCliente"));
}

// The same throwing handler is reached by two roads: setChecked lets the exception out to its
// caller, while a mouse click hands the message to the reporter. In both cases the new selection
// stands, because the radios change before the handler runs.
TEST_F(RadioPair, FailuresPropagateFromCodeAndAreReportedFromInput) {
  lista->onClick = [](QObject*) { throw toolkit::Error(QStringLiteral("Falhou a seleção.")); };
  EXPECT_THROW(lista->setChecked(true), toolkit::Error);
  EXPECT_TRUE(lista->isChecked());
  EXPECT_FALSE(todos->isChecked());
  EXPECT_TRUE(reports.isEmpty());

  // The first radio is selected again so that the next click is a real change; clicking the one
  // already selected would not run the handler.
  QTest::mouseClick(todos, Qt::LeftButton);
  QTest::mouseClick(lista, Qt::LeftButton);
  EXPECT_TRUE(lista->isChecked());
  EXPECT_EQ(reports, QStringList{QStringLiteral("Falhou a seleção.")});
}

// The key arrives by reference, so a handler can swallow it by setting it to 0, leave it for the
// usual handling, or end it by throwing.
TEST_F(RadioPair, KeyDownSeesKeysFirstAndMayConsumeThem) {
  struct Seen {
    int key;
    Qt::KeyboardModifiers shift;
  };
  QList<Seen> seen;
  lista->onKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
    EXPECT_EQ(sender, lista);
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) return;  // the modifiers' own presses
    seen.append({key, shift});
    if (key == Qt::Key_Space) key = 0;
  };
  focus(lista);
  QTest::keyClick(lista, Qt::Key_F9, Qt::ShiftModifier);
  QTest::keyClick(lista, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier);
  // Stops the test here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].key, Qt::Key_F9);
  EXPECT_EQ(seen[0].shift, Qt::ShiftModifier);
  EXPECT_EQ(seen[1].shift, Qt::ControlModifier | Qt::AltModifier);

  QTest::keyClick(lista, Qt::Key_Space);
  EXPECT_FALSE(lista->isChecked()) << "a consumed key does not reach the radio";
  QTest::keyClick(lista, Qt::Key_Up);
  EXPECT_TRUE(todos->hasFocus()) << "an unchanged key is handled as usual";

  lista->onKeyDown = [](QObject*, int&, Qt::KeyboardModifiers) { throw toolkit::Error(QStringLiteral("Tecla.")); };
  // The Up key moved the focus to the other radio, so it is brought back before the throwing
  // handler is tried.
  focus(lista);
  QTest::keyClick(lista, Qt::Key_Down);
  EXPECT_EQ(reports, QStringList{QStringLiteral("Tecla.")});
  EXPECT_TRUE(lista->hasFocus()) << "a failed key handler ends the key";
  // Nothing was selected in the whole test: Space was swallowed, Up landed on the radio already
  // selected, and Down ended in the exception.
  EXPECT_TRUE(clicks.isEmpty());
}

}  // namespace
