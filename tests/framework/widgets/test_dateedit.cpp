/*
 * Drives a date edit by clicks, keys and direct calls, and compares its text with the day number
 * it returns. The fixture puts the edit and a plain line edit in one active window, so a test can
 * take the focus away and see it come back. Dates are day counts with zero standing for an empty
 * edit. Typed text is read through GetDate, SetDate goes the other way, and CheckValidDate tells
 * an empty edit from a text that is no date. Colours and the calendar are tested last.
 */
#include "framework/messages/Routines.h"
#include "framework/widgets/TDateEditPlus.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Counts days from 30 December 1899, so 31 December 1899 is 1 and 1 January 1900 is 2. Whole days
// are exact in a double, which lets the tests compare with equality.
double ole(int year, int month, int day) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day))); }

class DateEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(300, 120);
    edit = new TDateEditPlus(window.get(), QStringLiteral("depDtRescIni"));
    edit->setGeometry(32, 16, 100, 21);
    // Made after the date edit and so behind it in the tab order; Tab from here wraps round to the
    // date edit.
    other = new QLineEdit(window.get());
    other->setGeometry(32, 60, 100, 21);
    window->show();
    toolkit::activateNow(window.get());
    // Focus and key events need an active window, so a test does not start without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // A click towards the right end of the text, as a hurried person does.
  void clickIn() { QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 30, edit->height() / 2)); }

  // Owns both edits as their parent; the two plain pointers below are valid as long as the window
  // is.
  std::unique_ptr<QWidget> window;
  TDateEditPlus* edit = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(DateEdit, TakesDigitsAsTyped) {
  clickIn();
  // Digits alone are enough: the separators in the expected text come from the edit.
  QTest::keyClicks(edit, "31122024");
  EXPECT_EQ(edit->Text(), QStringLiteral("31/12/2024"));
  EXPECT_EQ(edit->GetDate(), ole(2024, 12, 31));

  // Entering a filled edit by Tab and typing replaces the date.
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Tab);
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClicks(edit, "05022024");
  EXPECT_EQ(edit->Text(), QStringLiteral("05/02/2024"));

  // Separators typed by the person end a short field.
  edit->clear();
  clickIn();
  QTest::keyClicks(edit, "1/2/2024");
  EXPECT_EQ(edit->GetDate(), ole(2024, 2, 1));
  // The date is already read before the focus leaves; leaving pads day and month to two digits.
  other->setFocus();
  EXPECT_EQ(edit->Text(), QStringLiteral("01/02/2024"));
}

TEST_F(DateEdit, EmptyIsAllowedAndIsTheZeroDate) {
  EXPECT_TRUE(EmptyString(edit->Text())) << edit->Text().toStdString();
  EXPECT_EQ(edit->GetDate(), 0);
  EXPECT_NO_THROW(edit->CheckValidDate());

  edit->SetDate(ole(2024, 3, 1));
  EXPECT_FALSE(EmptyString(edit->Text()));
  // Zero clears the edit instead of showing 30/12/1899, the day it would be by count.
  edit->SetDate(0);
  EXPECT_TRUE(EmptyString(edit->Text()));
  EXPECT_EQ(edit->GetDate(), 0);
}

TEST_F(DateEdit, CheckValidDateRaisesOnNoDateAndTakesTheFocus) {
  // In turn: 31 February, a day and month without a year, day and month zero, and a year of three
  // digits.
  for (const char* typed : {"31022024", "1302", "00002024", "0101202"}) {
    edit->clear();
    clickIn();
    QTest::keyClicks(edit, typed);
    // The focus is moved away first, so finding it in the edit afterwards shows that
    // CheckValidDate brought it back.
    other->setFocus();
    ASSERT_FALSE(edit->hasFocus());
    try {
      edit->CheckValidDate();
      ADD_FAILURE() << typed << " passed";
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Data inválida.")) << typed;
    }
    EXPECT_TRUE(edit->hasFocus()) << typed;
    // A text that is no date reads as 0 just as an empty edit does, so GetDate alone cannot tell
    // the two apart.
    EXPECT_EQ(edit->GetDate(), 0) << typed;
  }
  edit->clear();
  clickIn();
  QTest::keyClicks(edit, "29022024");
  EXPECT_NO_THROW(edit->CheckValidDate());
}

TEST_F(DateEdit, EqualDatesCompareEqual) {
  auto* until = new TDateEditPlus(window.get(), QStringLiteral("depDtRescFin"));
  // One date comes from text and the other from a number; both must give the same double for a
  // range check on equal days.
  edit->setText(QStringLiteral("15/06/2023"));
  until->SetDate(ole(2023, 6, 15));
  EXPECT_EQ(until->GetDate(), edit->GetDate());
  until->SetDate(ole(2023, 6, 14));
  EXPECT_LT(until->GetDate(), edit->GetDate());
}

TEST_F(DateEdit, SetDateGetDateRoundTrip) {
  struct Case {
    double value;
    const char* shown;
  };
  // Covers both sides of day zero and the last date allowed. Negative numbers are real dates; 0 is
  // left out because it means empty.
  for (const Case& c : {Case{1, "31/12/1899"}, Case{2, "01/01/1900"}, Case{-1, "29/12/1899"},
                        Case{ole(2024, 2, 29), "29/02/2024"}, Case{ole(9999, 12, 31), "31/12/9999"}}) {
    edit->SetDate(c.value);
    EXPECT_EQ(edit->Text(), QString::fromLatin1(c.shown)) << c.value;
    EXPECT_EQ(edit->GetDate(), c.value) << c.shown;
  }
  // The fraction 0.75 is 18:00. It is dropped until SaveTime is set, and the second SetDate is
  // needed because the first kept just the day.
  edit->SetDate(ole(2024, 5, 10) + 0.75);
  EXPECT_EQ(edit->GetDate(), ole(2024, 5, 10)) << "no time part without SaveTime";
  edit->SaveTime = true;
  edit->SetDate(ole(2024, 5, 10) + 0.75);
  EXPECT_EQ(edit->GetDate(), ole(2024, 5, 10) + 0.75);

  EXPECT_THROW(edit->SetDate(ole(9999, 12, 31) + 1), toolkit::Error);
  EXPECT_THROW(edit->SetDate(1e300), toolkit::Error);
}

TEST_F(DateEdit, ValidTextIsBlueOnTheToolTipColour) {
  const QColor plain = edit->palette().color(QPalette::Text);
  EXPECT_NE(plain, QColor(Qt::blue));
  EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::ToolTipBase));
  clickIn();
  QTest::keyClicks(edit, "3112202");
  EXPECT_EQ(edit->palette().color(QPalette::Text), plain);
  // The eighth digit completes 31/12/2024. The colour follows each key, so a backspace takes it
  // away again without the focus leaving.
  QTest::keyClicks(edit, "4");
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::blue));
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->palette().color(QPalette::Text), plain);
}

TEST_F(DateEdit, CalendarShowsTheWeekdayNamesAndPicksADay) {
  edit->SetDate(ole(2024, 6, 3));
  auto* button = edit->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->icon().actualSize(QSize(16, 16)), QSize(16, 16));
  QTest::mouseClick(button, Qt::LeftButton);
  QCalendarWidget* calendar = edit->calendar();
  ASSERT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(2024, 6, 3));

  auto* view = calendar->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  // Row 0 of the calendar's table holds the weekdays. Their names are read through the delegate's
  // displayText, as the view does when it paints, because the model's own data need not be the
  // text shown.
  const auto header = [&] {
    QStringList names;
    for (int column = 0; column < view->model()->columnCount(); ++column)
      names << delegate->displayText(view->model()->index(0, column).data(), view->locale());
    return names;
  };
  EXPECT_EQ(header(), (QStringList{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"}));
  // The names are looked up when shown: changing entry 0, Sunday, takes effect with the calendar
  // already open.
  edit->NomeSemana[0] = QStringLiteral("Dom");
  EXPECT_EQ(header().first(), QStringLiteral("Dom"));

  // The cell of the 20th of the month shown.
  QModelIndex day20;
  // Row 0 is the header, and the first week may hold days of the month before, so the search takes
  // a 20 from row 2 on.
  for (int row = 1; row < view->model()->rowCount() && !day20.isValid(); ++row)
    for (int column = 0; column < view->model()->columnCount(); ++column)
      if (const QModelIndex i = view->model()->index(row, column); i.data().toInt() == 20 && row > 1) day20 = i;
  ASSERT_TRUE(day20.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(day20).center());
  // Picking a day does three things: it closes the calendar, writes the date and gives the focus
  // back to the edit.
  EXPECT_FALSE(calendar->isVisible());
  EXPECT_EQ(edit->Text(), QStringLiteral("20/06/2024"));
  EXPECT_TRUE(edit->hasFocus());
}

}  // namespace
