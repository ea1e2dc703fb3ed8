/*
 * Checks formatFloat and parseFloat against tables of pictures, values and expected texts. The
 * first two tests set no locale, so they need the process default to write a decimal comma and a
 * thousands dot already. The last test moves that same default through several locales and puts
 * the old one back afterwards.
 */
#include "toolkit/NumberFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

using toolkit::formatFloat;

struct FormatCase {
  const char* format;
  double value;
  const char* expected;
};

class NumberFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormat, FormatsInBrazilianNotation) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(formatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
      << c.format << " with " << c.value;
}

// Several rows pin the rounding: 2.675 is stored in binary slightly below that value, yet must
// give 2,68, and halves go away from zero, so -0.5 under "0" gives -1. A result that rounds to
// zero loses its sign, as -0.004 gives 0,00, and takes the zero section, as 0.001 under
// "#,##0.00;;Zero" gives Zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberFormat,
    ::testing::Values(
        // the value picture of the inquiry grids
        FormatCase{"###,##0.00", 0, "0,00"}, FormatCase{"###,##0.00", 1234567.891, "1.234.567,89"},
        FormatCase{"###,##0.00", -1234.5, "-1.234,50"}, FormatCase{"###,##0.00", 0.5, "0,50"},
        FormatCase{"###,##0.00", 999.995, "1.000,00"}, FormatCase{"###,##0.00", 1.005, "1,01"},
        FormatCase{"###,##0.00", 2.675, "2,68"}, FormatCase{"###,##0.00", -0.004, "0,00"},
        FormatCase{"###,##0.00", -0.005, "-0,01"}, FormatCase{"###,##0.00", 100, "100,00"},
        FormatCase{"###,##0.00", 1e15, "1.000.000.000.000.000,00"},
        // the rest of the picture notation
        FormatCase{"0", 1234.5, "1235"}, FormatCase{"0", -0.5, "-1"}, FormatCase{"0.00", 0, "0,00"},
        FormatCase{"#.##", 0, ""}, FormatCase{"#.##", 0.5, ",5"}, FormatCase{"#.##", 1234, "1234"},
        FormatCase{"0.0#", 1.5, "1,5"}, FormatCase{"0.0#", 1.256, "1,26"}, FormatCase{"000", 7, "007"},
        FormatCase{"#,##0", 1234567, "1.234.567"}, FormatCase{"#,##0.00;(#,##0.00)", -1234, "(1.234,00)"},
        FormatCase{"#,##0.00;;Zero", 0, "Zero"}, FormatCase{"#,##0.00;;Zero", 0.001, "Zero"},
        FormatCase{"'R$ '#,##0.00", -5, "-R$ 5,00"}, FormatCase{"0.000E+00", 1234, "1,234E+03"},
        FormatCase{"0.000E+00", 0.5, "5,000E-01"}, FormatCase{"#.###E-0", 1234, "1,234E3"},
        FormatCase{"#.###E-0", 0.5, "5E-1"}, FormatCase{"#.###E-0", 0, "0E0"},
        // no picture: the general format
        FormatCase{"", 0, "0"}, FormatCase{"", 12.5, "12,5"}, FormatCase{"", -1234567.25, "-1234567,25"},
        FormatCase{"", 0.1 + 0.2, "0,3"}, FormatCase{"", 1e20, "1E20"}, FormatCase{"", 1.5e-7, "1,5E-7"},
        FormatCase{"", 0.00001, "0,00001"}, FormatCase{"", 123456789012345.0, "123456789012345"},
        FormatCase{"", 3, "3"}));

// "1,2,3" fits neither the local form nor the plain one, so it is refused rather than read up to
// the second comma.
TEST(NumberParse, ReadsBrazilianThenPlainForms) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"1.234,56", true, 1234.56}, {" -0,5 ", true, -0.5}, {"1234.56", true, 1234.56},
               {"12", true, 12}, {"", false, 0}, {"abc", false, 0}, {"1,2,3", false, 0}};
  for (const Case& c : cases) {
    // No row expects -99, so a call that returns true without storing a number fails below.
    double value = -99;
    EXPECT_EQ(toolkit::parseFloat(QString::fromUtf8(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

// The application's locale decides the separators; the screens' pictures stay.
TEST(NumberFormatLocale, SeparatorsAreTheApplicationsLocales) {
  struct Case {
    QLocale locale;
    const char* value;    // 1234567.891 in "###,##0.00"
    const char* general;  // -1234.25 in the general format
    const char* typed;    // what a person there types for 1234.56
  };
  // The picture is the same in each row: its comma and dot mark positions, and the locale picks
  // the characters written there.
  const Case cases[] = {
      {QLocale(QLocale::Portuguese, QLocale::Brazil), "1.234.567,89", "-1234,25", "1.234,56"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567.89", "-1234.25", "1,234.56"},
      {QLocale::c(), "1,234,567.89", "-1234.25", "1234.56"},
      {QLocale(QLocale::German, QLocale::Germany), "1.234.567,89", "-1234,25", "1.234,56"},
  };
  // A default-constructed QLocale copies the current default, so it has to be taken before the
  // loop changes it.
  const QLocale before;
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(formatFloat(QStringLiteral("###,##0.00"), 1234567.891).toStdString(), c.value);
    EXPECT_EQ(formatFloat(QString(), -1234.25).toStdString(), c.general);
    double value = 0;
    EXPECT_TRUE(toolkit::parseFloat(QString::fromUtf8(c.typed), value));
    EXPECT_DOUBLE_EQ(value, 1234.56);
    // Cleared so that the number read from the typed form cannot satisfy the next check.
    value = 0;
    EXPECT_TRUE(toolkit::parseFloat(QStringLiteral("1234.56"), value)) << "the plain form is read everywhere";
    EXPECT_DOUBLE_EQ(value, 1234.56);
  }
  QLocale::setDefault(before);
}
