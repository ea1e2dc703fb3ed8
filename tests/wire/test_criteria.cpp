/*
 * Pins down how the choice between everything and a list is written as text and read back: "T" for
 * all, blanks or an empty text for a list.
 */
#include "wire/criteria.h"

#include <gtest/gtest.h>

using wire::criteria::Choice;

TEST(CriteriaFlag, WritesTheTwoTexts) {
  EXPECT_EQ(wire::criteria::flag(Choice::All), "T");
  EXPECT_EQ(wire::criteria::flag(Choice::List), " ");
  EXPECT_EQ(wire::criteria::kListOfAll, " ");
}

TEST(CriteriaFlag, ReadsAllListOrNothing) {
  struct Case {
    const char* text;
    std::optional<Choice> choice;
  };
  // Only spaces count as blank: a tab, a lower-case t or a space beside the T gives no value.
  const Case cases[] = {
      {"T", Choice::All},  {" ", Choice::List},   {"", Choice::List},      {"   ", Choice::List},
      {"t", std::nullopt}, {"T ", std::nullopt},  {" T", std::nullopt},    {"F", std::nullopt},
      {"\t", std::nullopt}, {"TT", std::nullopt}, {"todos", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(wire::criteria::parseFlag(c.text), c.choice);
  }
  for (Choice c : {Choice::All, Choice::List}) EXPECT_EQ(wire::criteria::parseFlag(wire::criteria::flag(c)), c);
}
