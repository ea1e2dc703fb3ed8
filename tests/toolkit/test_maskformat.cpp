#include "toolkit/MaskFormat.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* mask;
  const char* value;
  const char* shown;
};

const char* const kCpf = "000.000.000-00;0;_";
const char* const kCnpj = "00.000.000/0000-00;0;_";

class FormatMaskTextCase : public ::testing::TestWithParam<Case> {};

TEST_P(FormatMaskTextCase, Formats) {
  const Case& c = GetParam();
  EXPECT_EQ(toolkit::FormatMaskText(QString::fromUtf8(c.mask), QString::fromUtf8(c.value)), QString::fromUtf8(c.shown))
      << "mask " << c.mask << " value \"" << c.value << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FormatMaskTextCase,
    ::testing::Values(
        // Registration numbers: digits only, literals inserted.
        Case{kCpf, "12345678909", "123.456.789-09"}, Case{kCnpj, "11222333000181", "11.222.333/0001-81"},
        Case{kCpf, "1234", "123.4__.___-__"}, Case{kCpf, "", "___.___.___-__"},
        Case{kCpf, "123456789012", "123.456.789-01"}, Case{kCnpj, "112223330001", "11.222.333/0001-__"},
        // Blank character: given, defaulted, a space.
        Case{"000-00;0;*", "12", "12*-**"}, Case{"000-00;0", "12", "12_-__"}, Case{"000-00;0; ", "12", "12 -  "},
        // Save literals 1 (also the default): the value carries its literals or not.
        Case{"00/00/0000;1;_", "31/12/2024", "31/12/2024"}, Case{"00/00/0000;1;_", "31122024", "31/12/2024"},
        Case{"00/00/0000;1;_", "31/1", "31/1_/____"}, Case{"00/00/0000;1;_", "", "__/__/____"},
        Case{"00/00/0000;1;_", "31/12/20245", "31/12/2024"}, Case{"00/00/0000", "3112", "31/12/____"},
        // Right alignment.
        Case{"!999-99;0; ", "123", "  1-23"}, Case{"!999-99;0; ", "9876543", "765-43"},
        Case{"!999-99;1; ", "1-23", "  1-23"},
        // Case directives, escapes, the literal blank.
        Case{">LL<ll<>aa;0;_", "abCDeF", "ABcdeF"}, Case{"\\0\\;00;0;_", "12", "0;12"}, Case{"00_00;0;_", "1234", "12 34"},
        // No mask: the value as it stands.
        Case{"", "12345678909", "12345678909"}, Case{";0;_", "abc", "abc"}, Case{"", "", ""}));

}  // namespace
