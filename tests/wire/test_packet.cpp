/*
 * Checks the packet writer, the string escaper and the whole-text decoder against one another.
 * Most tests build rows or raw bytes, turn them into JSON and decode that text back, so both sides
 * are held to one format. The malformed cases take only the second half of that path: a
 * parameterized suite hands bad JSON to decodePacket and looks for a fragment of the DecodeError
 * message. Those fragments are Portuguese message text, so rewording a message in the decoder
 * breaks them.
 */
#include "wire/packet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wire;

namespace {

// One field of each kind in a fixed order. The writer test depends on it: column 1 takes text,
// column 2 any number, column 3 only whole numbers.
std::vector<FieldDesc> sampleFields() {
  return {{"CDCLIENTE", FieldKind::String, 21, true},
          {"VRHORACLIE", FieldKind::Float, 0, false},
          {"NRSERV", FieldKind::Integer, 0, false}};
}

}  // namespace

TEST(Packet, RoundTripKeepsTextNumbersAndNulls) {
  Packet p;
  p.fields = sampleFields();
  // Quotes, backslash, newline, tab, a bare control byte and characters of two, three and four
  // UTF-8 bytes. The space after \x01 ends the hex escape, which would otherwise swallow any hex
  // digits that follow.
  const std::string awkward = "aspas \" barra \\ nova\nlinha \t tab \x01 ç ã é € 𝄞";
  // Values that a careless round trip would change: leading zeros in a text, the smallest
  // subnormal 5e-324, and -9007199254740991, which is -(2^53 - 1), the end of the range where
  // doubles hold every integer. The empty text must also come back as a text and not as a null.
  p.rows = {{std::string("000123"), 0.1, 7.0},
            {awkward, -1234567.891, std::monostate{}},
            {std::monostate{}, 1e300, -9007199254740991.0},
            {std::string(), 5e-324, 0.0}};
  const std::string json = encodePacket(p);
  const Packet back = decodePacket(json);
  ASSERT_EQ(back.fields.size(), 3u);
  EXPECT_EQ(back.fields[0].name, "CDCLIENTE");
  EXPECT_EQ(back.fields[0].size, 21);
  EXPECT_TRUE(back.fields[0].key);
  EXPECT_EQ(back.fields[2].kind, FieldKind::Integer);
  EXPECT_EQ(back.rows, p.rows);
}

TEST(Packet, NumbersUseShortestRoundTripText) {
  std::string out;
  json::appendNumberOrNull(out, 0.1);
  out += ' ';
  // A whole double is written without a fraction, so the same text serves float and integer
  // fields. NaN has no JSON form and becomes null.
  json::appendNumberOrNull(out, 1500.0);
  out += ' ';
  json::appendNumberOrNull(out, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(out, "0.1 1500 null");
}

TEST(Packet, WriterRefusesInvalidUtf8AndMisuse) {
  std::string out;
  // A refused call must leave the writer where it was. Each throw below is followed by a correct
  // call for the same place, and the text finally decodes to exactly one row.
  PacketWriter w(out, sampleFields());
  w.beginRow();
  EXPECT_THROW(w.string("\xff\xfe"), std::invalid_argument);
  EXPECT_THROW(w.number(1), std::logic_error);  // first column is text
  w.string("a");
  EXPECT_THROW(w.endRow(), std::logic_error);  // too few values
  // Fills the second column, so the 1.5 that follows is offered to the integer field and refused;
  // integer(3) then takes that same place.
  w.number(2.5);
  EXPECT_THROW(w.number(1.5), std::logic_error);  // fraction for an integer field
  w.integer(3);
  EXPECT_THROW(w.null(), std::logic_error);  // more values than fields
  w.endRow();
  w.finish();
  EXPECT_EQ(decodePacket(out).rows.size(), 1u);
}

// The writer's own check of short texts and simdjson's of long ones agree with
// simdjson on every edge of UTF-8, wherever the bytes sit in the text; the
// escapes come out the same at any position of an eight-byte word.
TEST(Packet, TextsAreCheckedAsUtf8AndEscapedAtAnyPosition) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"ASCII", "abc", true},
      {"two bytes", "\xc3\xa7", true},
      {"three bytes", "\xe2\x82\xac", true},
      {"four bytes", "\xf0\x9f\x98\x80", true},
      {"last code point", "\xf4\x8f\xbf\xbf", true},
      {"first three-byte after overlongs", "\xe0\xa0\x80", true},
      {"last before surrogates", "\xed\x9f\xbf", true},
      {"lone continuation", "\x80", false},
      {"overlong two", "\xc0\x80", false},
      {"overlong two (c1)", "\xc1\xbf", false},
      {"overlong three", "\xe0\x80\x80", false},
      {"overlong four", "\xf0\x80\x80\x80", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false},
      {"f5", "\xf5\x80\x80\x80", false},
      {"cut two", "\xc3", false},
      {"cut four", "\xf0\x9f\x98", false},
      {"bad second", "\xc3\x28", false},
      {"bad third", "\xe2\x82\x28", false},
  };
  // The prefix lengths shift the sequence against eight-byte words: with 7 before it, a two-byte
  // character has one byte in the first word and one in the second. With nothing after it, a cut
  // sequence ends the text; otherwise a 'z' stands where a continuation byte is due.
  for (const Case& c : cases)
    for (std::size_t before : {0, 3, 7, 8, 61, 70})
      for (std::size_t after : {0, 1, 9}) {
        const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(before) + " before, " + std::to_string(after) + " after");
        // The escaper appends to what is already there, so the "x" shows both that earlier output
        // survives and that a refusal rolls back even the opening quote.
        std::string out = "x";
        if (c.valid) {
          json::appendCheckedString(out, text);
          EXPECT_EQ(out, "x\"" + text + "\"");
        } else {
          EXPECT_THROW(json::appendCheckedString(out, text), std::invalid_argument);
          EXPECT_EQ(out, "x") << "a refused text leaves nothing behind";
        }
      }
  // Every byte JSON escapes, alone or among others, at each place of a word.
  for (std::size_t before = 0; before < 17; ++before) {
    std::string text = std::string(before, 'a') + "\"\\\n\r\t\b\f" + std::string(1, '\x01') + "\xc3\xa7" + std::string(1, '\x1f');
    std::string out;
    json::appendCheckedString(out, text);
    EXPECT_EQ(out, "\"" + std::string(before, 'a') + "\\\"\\\\\\n\\r\\t\\b\\f\\u0001\xc3\xa7\\u001f\"");
    EXPECT_EQ(std::get<std::string>(decodePacket(R"({"fields":[{"name":"A","kind":"string"}],"rows":[[)" + out + "]]}")
                                        .rows.at(0)
                                        .at(0)),
              text);
  }
}

struct MalformedCase {
  const char* name;
  const char* json;
  const char* mentions;  // part of the message that says where
};

class MalformedPacket : public ::testing::TestWithParam<MalformedCase> {};

// FAIL() returns from the test without throwing, so the handler never sees it. An exception of
// another type is not caught here and fails the test as well.
TEST_P(MalformedPacket, IsRefusedWithAMessageSayingWhere) {
  const MalformedCase& c = GetParam();
  try {
    decodePacket(c.json);
    FAIL() << "accepted: " << c.json;
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
  }
}

// An open packet header with a text field A and a float field B. It ends after the comma, so each
// case supplies the rows and the closing brace by literal concatenation.
#define F2 R"({"fields":[{"name":"A","kind":"string","size":3},{"name":"B","kind":"float"}],)"
// Rows and fields are counted from 1 in the messages: in RowTooShort the first row is good and the
// second lacks a value, hence "linha 2". BadUtf8 uses an ordinary literal because a raw one would
// not turn \xc3 into a byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPacket,
    ::testing::Values(
        MalformedCase{"NotJson", "{nope", "JSON"},
        MalformedCase{"Empty", "", "terminou antes do fim, no início do pacote"},
        MalformedCase{"TopArray", "[]", "objeto"},
        MalformedCase{"NoRows", R"({"fields":[]})", "rows"},
        MalformedCase{"NoFields", R"({"rows":[]})", "fields"},
        MalformedCase{"UnknownKey", R"({"fields":[],"rows":[],"count":3})", "count"},
        MalformedCase{"FieldsNotList", R"({"fields":{},"rows":[]})", "fields"},
        MalformedCase{"FieldWithoutName", R"({"fields":[{"kind":"string"}],"rows":[]})", "campo 1"},
        MalformedCase{"FieldUnknownKind", R"({"fields":[{"name":"A","kind":"blob"}],"rows":[]})", "blob"},
        MalformedCase{"FieldNegativeSize", R"({"fields":[{"name":"A","kind":"string","size":-1}],"rows":[]})",
                      "tamanho"},
        MalformedCase{"DuplicateField",
                      R"({"fields":[{"name":"A","kind":"string"},{"name":"A","kind":"float"}],"rows":[]})",
                      "repetido"},
        MalformedCase{"RowTooShort", F2 R"("rows":[["a",1],["b"]]})", "linha 2"},
        MalformedCase{"RowTooLong", F2 R"("rows":[["a",1,2]]})", "linha 1"},
        MalformedCase{"RowNotList", F2 R"("rows":[{"A":"a"}]})", "linha"},
        MalformedCase{"TextInFloat", F2 R"("rows":[["a","1"]]})", "campo 2 (B)"},
        MalformedCase{"NumberInText", F2 R"("rows":[["a",1],[2,1]]})", "linha 2, campo 1 (A)"},
        MalformedCase{"BooleanValue", F2 R"("rows":[["a",true]]})", "campo 2"},
        MalformedCase{"BadNull", F2 R"("rows":[["a",nul]]})", "linha 1"},
        MalformedCase{"FractionInInteger",
                      R"({"fields":[{"name":"N","kind":"integer"}],"rows":[[1],[1.5]]})", "linha 2"},
        MalformedCase{"Truncated", F2 R"("rows":[["a",1])", "terminou antes do fim, depois da linha 1"},
        MalformedCase{"Trailing", F2 R"("rows":[]} {})", "após"},
        MalformedCase{"BadUtf8", F2 "\"rows\":[[\"\xc3\x28\",1]]}", "UTF-8 válido na linha 1, campo 1 (A)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Packet, AcceptsWhitespaceAndEscapesAroundStrings) {
  const Packet p = decodePacket(
      "{ \"fields\" : [ {\"name\":\"A\",\"kind\":\"string\"}, {\"name\":\"B\",\"kind\":\"string\"} ],\n"
      "  \"rows\" : [ [ \"plain\" , \"a\\\"b\\u00e7\" ] ,\n [\"\\\\\" ,\"\"] ] }\n");
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0][0], Value(std::string("plain")));
  EXPECT_EQ(p.rows[0][1], Value(std::string("a\"bç")));
  // In the JSON this text is two backslashes between quotes. The second backslash is itself
  // escaped, so the quote after it does end the string.
  EXPECT_EQ(p.rows[1][0], Value(std::string("\\")));
  EXPECT_EQ(p.rows[1][1], Value(std::string()));
}
