/*
 * Sends a change set through its JSON encoder and decoder and checks that it comes back equal,
 * then feeds malformed JSON to the decoder and checks the refusal. The round trip compares keys,
 * old values and new values by position, so order counts as well as content. The refusals are rows
 * of a table, each pairing a text with a fragment that the DecodeError message has to contain, and
 * one parameterized test runs them.
 */
#include "wire/changeset.h"

#include <gtest/gtest.h>

using namespace wire;

TEST(ChangeSet, RoundTripKeepsOrderKeysAndValues) {
  ChangeSet set;
  set.changes.push_back({{{"CDCLIENTE", std::string("000123")}, {"CDLINPCLIE", std::string("7")}},
                         {{"DSCONTLINPRESC", std::monostate{}}},
                         {{"DSCONTLINPRESC", std::string("Cliente encerrou a filial.\n\"fim\"")}}});
  // An empty text and a null stand side by side here because they have to stay distinct: the
  // comparison below looks at the kind of value held as well as its content.
  set.changes.push_back({{{"NRSERVCONT", 12.0}},
                         {{"DSCONTSERVRESC", std::string("antes")}, {"VR", 1.25}},
                         {{"DSCONTSERVRESC", std::string()}, {"VR", std::monostate{}}}});
  const ChangeSet back = decodeChangeSet(encodeChangeSet(set));
  ASSERT_EQ(back.changes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Change& a = set.changes[i];
    const Change& b = back.changes[i];
    ASSERT_EQ(a.key.size(), b.key.size());
    for (std::size_t k = 0; k < a.key.size(); ++k) {
      EXPECT_EQ(a.key[k].name, b.key[k].name);
      EXPECT_EQ(a.key[k].value, b.key[k].value);
    }
    ASSERT_EQ(a.newValues.size(), b.newValues.size());
    for (std::size_t k = 0; k < a.newValues.size(); ++k) {
      // oldValues is indexed with the count of newValues. In this set both lists name the same
      // fields, and the decoder refuses a text where they differ (case OldNewDiffer).
      EXPECT_EQ(a.oldValues[k].value, b.oldValues[k].value);
      EXPECT_EQ(a.newValues[k].value, b.newValues[k].value);
    }
  }
}

TEST(ChangeSet, EmptySetIsValid) {
  EXPECT_TRUE(decodeChangeSet(encodeChangeSet({})).changes.empty());
}

struct BadChangeSet {
  const char* name;
  const char* json;
  const char* mentions;
};
class MalformedChangeSet : public ::testing::TestWithParam<BadChangeSet> {};

TEST_P(MalformedChangeSet, IsRefused) {
  try {
    decodeChangeSet(GetParam().json);
    // Reached only if the decoder returned. An exception of another type is not caught here and
    // fails the test too.
    FAIL() << "accepted: " << GetParam().json;
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().mentions), std::string::npos) << e.what();
  }
}

// Entries are counted from 1 in the messages: SecondEntryBad has a good first entry, so its
// message must name "alteração 2".
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedChangeSet,
    ::testing::Values(
        BadChangeSet{"NotJson", "{", "JSON"},
        BadChangeSet{"NoChanges", "{}", "changes"},
        BadChangeSet{"ChangesNotList", R"({"changes":{}})", "lista"},
        BadChangeSet{"ExtraTopKey", R"({"changes":[],"x":1})", "\"x\""},
        BadChangeSet{"EntryNotObject", R"({"changes":[1]})", "alteração 1"},
        BadChangeSet{"NoKey", R"({"changes":[{"old":{"A":null},"new":{"A":"x"}}]})", "chave"},
        BadChangeSet{"EmptyKey", R"({"changes":[{"key":{},"old":{"A":null},"new":{"A":"x"}}]})", "chave"},
        BadChangeSet{"NoNew", R"({"changes":[{"key":{"K":"1"},"old":{"A":null}}]})", "novos"},
        BadChangeSet{"NothingChanged", R"({"changes":[{"key":{"K":"1"},"old":{},"new":{}}]})", "nenhum"},
        BadChangeSet{"OldNewDiffer",
                     R"({"changes":[{"key":{"K":"1"},"old":{"A":null},"new":{"B":"x"}}]})", "mesmos"},
        BadChangeSet{"DuplicateName",
                     R"({"changes":[{"key":{"K":"1","K":"2"},"old":{"A":null},"new":{"A":"x"}}]})", "repetido"},
        BadChangeSet{"ObjectValue",
                     R"({"changes":[{"key":{"K":"1"},"old":{"A":null},"new":{"A":{}}}]})", "campo A"},
        BadChangeSet{"BoolValue",
                     R"({"changes":[{"key":{"K":true},"old":{"A":null},"new":{"A":"x"}}]})", "campo K"},
        BadChangeSet{"SecondEntryBad",
                     R"({"changes":[{"key":{"K":"1"},"old":{"A":null},"new":{"A":"x"}},{"key":{"K":"2"}}]})",
                     "alteração 2"},
        BadChangeSet{"Trailing", R"({"changes":[]} 1)", "JSON"}),
    [](const auto& info) { return std::string(info.param.name); });
