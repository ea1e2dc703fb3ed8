/*
 * Checks that a registration number comes out punctuated by the mask its kind selects, and that
 * the lookup button runs its handler when it should. The first half is a table: the mask from
 * PictPess goes into FormatMaskText and the text is compared. The second half drives one button in
 * an active window with mouse clicks and direct Click() calls, counts the handler's runs, then
 * swaps in a handler that throws.
 */
#include "framework/lookup/PictPess.h"
#include "framework/lookup/TBtnPesquisa.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"
#include "toolkit/MaskFormat.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

struct Case {
  const char* kind;
  const char* number;
  const char* shown;
};

class PictPessCase : public ::testing::TestWithParam<Case> {};

// The registration number as the pick lists show it: through the kind's mask.
TEST_P(PictPessCase, ShowsTheNumberThroughTheKindsMask) {
  const Case& c = GetParam();
  const QString shown = toolkit::FormatMaskText(PictPess(QString::fromUtf8(c.kind)), QString::fromUtf8(c.number));
  EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << "kind \"" << c.kind << "\" number \"" << c.number << "\"";
}

// A trailing blank in the kind still selects the mask, but the match is case-sensitive: "f" leaves
// the number as given, like the unmasked "E" and the empty kind. An empty number under a masked
// kind shows the bare mask, with 11 underscores for "F" and 14 for "J".
INSTANTIATE_TEST_SUITE_P(Kinds, PictPessCase,
                         ::testing::Values(Case{"F", "52998224725", "529.982.247-25"},
                                           Case{"J", "11222333000181", "11.222.333/0001-81"},
                                           Case{"F ", "52998224725", "529.982.247-25"},
                                           Case{"F", "", "___.___.___-__"}, Case{"J", "", "__.___.___/____-__"},
                                           Case{"E", "EX-12345", "EX-12345"}, Case{"", "52998224725", "52998224725"},
                                           Case{"f", "52998224725", "52998224725"}, Case{"X", "", ""}));

// The lookup button of the same pick lists: a click of the user goes through
// the guard; Click() from code runs at once, even disabled, and lets failures through.
TEST(LookupButton, ClickRunsTheLookupAsTheF9KeyNeedsIt) {
  QWidget window;
  window.resize(120, 80);
  auto* button = new TBtnPesquisa(&window, QStringLiteral("btpCliente"), QStringLiteral("Pesquisar"));
  button->move(72, 42);
  button->setEnabled(false);
  QStringList runs;
  button->onClick = [&](QObject* sender) {
    EXPECT_EQ(sender, button);
    runs << QStringLiteral("lookup");
  };
  window.show();
  toolkit::activateNow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(button->size(), QSize(21, 21));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Pesquisar"));
  // QPixmap has no equality operator, so the two icon states are compared as images.
  EXPECT_NE(button->icon().pixmap(16, QIcon::Normal).toImage(), button->icon().pixmap(16, QIcon::Disabled).toImage());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(runs.isEmpty()) << "a disabled button takes no click of the user";
  button->Click();
  EXPECT_EQ(runs.size(), 1);
  button->setEnabled(true);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs.size(), 2);

  QStringList reports;
  toolkit::setErrorReporter([&](const QString& m) { reports << m; });
  button->onClick = [](QObject*) { throw toolkit::Error(QStringLiteral("Sem conexão.")); };
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(reports, QStringList{QStringLiteral("Sem conexão.")});
  EXPECT_THROW(button->Click(), toolkit::Error);
  // The reporter holds a reference to the local list, so it must be replaced before the test
  // returns.
  toolkit::setErrorReporter({});
}

}  // namespace
