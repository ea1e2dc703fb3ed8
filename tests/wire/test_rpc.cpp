// The key-list text and the JSON-RPC envelopes, without a server.
#include "wire/keylist.h"
#include "wire/packet.h"
#include "wire/rpc.h"

#include <gtest/gtest.h>

namespace {

using Keys = std::vector<std::string>;

TEST(KeyList, ParsesTheFormsTheCriteriaHold) {
  struct Case {
    const char* text;
    Keys keys;
  };
  // Blank text means no keys, but a pair of quotes with nothing inside is one empty key. Blanks
  // around a quoted key are dropped, those inside are kept, and a doubled quote stands for one
  // quote.
  const std::vector<Case> cases{
      {"", {}},
      {" ", {}},
      {" \t ", {}},
      {"'001'", {"001"}},
      {"'001','002'", {"001", "002"}},
      {" '001' , '002' ", {"001", "002"}},
      {"'a,b','it''s'", {"a,b", "it's"}},
      {"''", {""}},
      {"''''", {"'"}},
      {"' lead','trail '", {" lead", "trail "}},
      {"'São Paulo'", {"São Paulo"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wire::parseKeyList(c.text), c.keys) << c.text;
}

TEST(KeyList, MalformedTextNamesThePosition) {
  struct Case {
    std::string text;
    const char* position;
  };
  // Positions count from 1: in '001'x the stray x is the sixth character, and after '001', the
  // missing key would start at 7. An unclosed key is reported at its opening quote, as in 'a''
  // where the last two quotes are one escaped quote. The case with a NUL gives its length, 13,
  // because the literal would otherwise end at that byte.
  const std::vector<Case> cases{
      {"001", "posição 1"},        {"'001'x", "posição 6"}, {"'001',", "posição 7"},
      {"'001", "posição 1"},       {"'a''", "posição 1"},   {"'001',,'2'", "posição 7"},
      {"'001' '002'", "posição 7"}, {std::string("'00\0' OR 1=1'", 13), "posição 4"},
  };
  for (const auto& c : cases) {
    try {
      wire::parseKeyList(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const wire::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.position), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

TEST(KeyList, RoundTripsAnyKey) {
  // The empty list and the list of one empty key must stay different after formatting, and a key
  // may hold the separator, quotes or only a blank.
  const std::vector<Keys> lists{{}, {""}, {"'"}, {"a,b", "c'd", "''", " "}, {"x", "", "y"}, {"\"quoted\"", "ç,ã'"}};
  for (const auto& keys : lists) EXPECT_EQ(wire::parseKeyList(wire::formatKeyList(keys)), keys);
  EXPECT_EQ(wire::formatKeyList({"001", "it's"}), "'001','it''s'");
}

TEST(Rpc, RequestRoundTripKeepsIdMethodAndRawParams) {
  // Each parameter is passed as a piece of JSON, so a text carries its own quotes.
  const std::string body = wire::rpc::encodeRequest(42, "GetServico", {"\"T\"", "44197.5", R"({"changes":[]})"});
  const auto req = wire::rpc::decodeRequest(body);
  EXPECT_EQ(req.id, "42");
  EXPECT_EQ(req.method, "GetServico");
  ASSERT_EQ(req.params.size(), 3u);
  EXPECT_EQ(wire::rpc::stringParam(req, 0, "a"), "T");
  EXPECT_EQ(wire::rpc::numberParam(req, 1, "b"), 44197.5);
  // An object comes back as the same JSON text, left for its reader to decode.
  EXPECT_EQ(wire::rpc::objectParam(req, 2, "c"), R"({"changes":[]})");
  // A parameter of the wrong type and one past the end of the list (index 5 of three) raise the
  // same rpc::Error.
  EXPECT_THROW(wire::rpc::stringParam(req, 1, "b"), wire::rpc::Error);
  EXPECT_THROW(wire::rpc::numberParam(req, 5, "z"), wire::rpc::Error);
}

TEST(Rpc, StringIdsAndEscapesSurvive) {
  const auto req = wire::rpc::decodeRequest(R"({"jsonrpc":"2.0","id":"a\"b","method":"M","params":["line\nnext \u00e7"]})");
  // The id keeps its quotes and escapes, being held as JSON text. That is the form in which
  // encodeResult and encodeError take an id, so it can be sent back as it came.
  EXPECT_EQ(req.id, R"("a\"b")");
  EXPECT_EQ(wire::rpc::stringParam(req, 0, "p"), "line\nnext ç");
  EXPECT_EQ(wire::rpc::quoted("a\"\\\x01\t"), R"("a\"\\\u0001\t")");
}

TEST(Rpc, ResponseResultIsCutOutRaw) {
  // The text value holds brackets, braces and an escaped quote. Finding the end of the result by
  // counting brackets works only if those inside strings are skipped.
  const std::string packet = R"({"fields":[{"name":"A","kind":"string"}],"rows":[["x}]\"{"],[null]]})";
  auto r = wire::rpc::decodeResponse(wire::rpc::encodeResult("7", packet));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.result, packet);
  // Members in any order, blanks between them.
  r = wire::rpc::decodeResponse(" { \"result\" : [1, 2] , \"id\":1, \"jsonrpc\":\"2.0\" } ");
  ASSERT_TRUE(r.ok);
  // Blanks around the result are cut off, but the one inside it stays.
  EXPECT_EQ(r.result, "[1, 2]");
}

TEST(Rpc, ResponseErrorGivesCodeAndMessage) {
  const auto r = wire::rpc::decodeResponse(wire::rpc::encodeError("null", wire::rpc::ReasonTooLong, "Motivo \"longo\"."));
  ASSERT_FALSE(r.ok);
  // Written as a number on purpose here: clients see this value on the wire, so changing the
  // constant must fail a test.
  EXPECT_EQ(r.code, -32002);
  EXPECT_EQ(r.message, "Motivo \"longo\".");
  EXPECT_TRUE(r.data.empty());
}

TEST(Rpc, AnErrorsDataTravelsAsItsJson) {
  const auto r = wire::rpc::decodeResponse(
      wire::rpc::encodeError("4", wire::rpc::ChangedByOther, "Alterado.", R"({"stored":"Texto \"novo\"\nlinha"})"));
  // The data member is not decoded: its escapes come back exactly as they were sent.
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.code, -32009);
  EXPECT_EQ(r.data, R"({"stored":"Texto \"novo\"\nlinha"})");
  // A data member that is present but null gives the text "null", while a missing one gives an
  // empty string, so the caller can tell them apart.
  EXPECT_EQ(wire::rpc::decodeResponse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32009,"message":"m","data":null}})")
                .data,
            "null");
}

TEST(Rpc, NonsenseResponsesAreRefused) {
  // After the bodies that are not JSON objects come those that break the envelope's rules: neither
  // result nor error, a wrong or missing version, a bracket or string left open, both result and
  // error, an error without a code, and text after the end.
  const std::vector<std::string> bodies{"",
                                        "hello",
                                        "<html></html>",
                                        R"({"jsonrpc":"2.0","id":1})",
                                        R"({"jsonrpc":"1.0","id":1,"result":1})",
                                        R"({"id":1,"result":1})",
                                        R"({"jsonrpc":"2.0","id":1,"result":{"a":[1}})",
                                        R"({"jsonrpc":"2.0","id":1,"result":"open)",
                                        R"({"jsonrpc":"2.0","id":1,"result":1,"error":{"code":1,"message":"x"}})",
                                        R"({"jsonrpc":"2.0","id":1,"error":{"message":"x"}})",
                                        R"({"jsonrpc":"2.0","id":1,"result":1} trailing)"};
  for (const auto& b : bodies) EXPECT_THROW(wire::rpc::decodeResponse(b), wire::DecodeError) << b;
}

}  // namespace

namespace {

// Every JSON number is a number, however wide it is written: one beyond 64
// bits or beyond a double reads as the nearest double (the largest, past a
// double), in a parameter, an id or a batch, and one inside a string is text.
TEST(Rpc, WideNumbersAreNumbers) {
  namespace rpc = wire::rpc;
  struct Case {
    const char* body;
    double param;  // the first parameter's value
  };
  // 1e400 is held to the largest finite double and does not become infinity. 18446744073709551615
  // is 2^64 - 1, the last value an unsigned 64-bit integer holds, and the case after it is ten
  // times 2^64. The second parameter of the -1e400 case is a string of number-like text that must
  // not disturb the first.
  const std::vector<Case> cases{
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[123456789012345678901234567890]})", 1.2345678901234568e29},
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[-123456789012345678901234567890]})", -1.2345678901234568e29},
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[1.2345e29]})", 1.2345e29},
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[1e400]})", 1.7976931348623157e308},
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[-1e400, "1e400 99999999999999999999999"]})", -1.7976931348623157e308},
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[18446744073709551615]})", 18446744073709551615.0},
      {R"({"jsonrpc":"2.0","id":7,"method":"M","params":[184467440737095516160]})", 184467440737095516160.0},
  };
  for (const Case& c : cases) {
    const rpc::Request r = rpc::decodeRequest(c.body);
    // The id is checked in each case to show that a wide parameter does not disturb the rest of
    // the request.
    EXPECT_EQ(r.id, "7") << c.body;
    EXPECT_EQ(rpc::numberParam(r, 0, "n"), c.param) << c.body;
  }
  const rpc::Request text =
      rpc::decodeRequest(R"({"jsonrpc":"2.0","id":1,"method":"M","params":[1e400,"x\"123456789012345678901234567890"]})");
  // The escaped quote just before the digits does not end the string, so they remain text and must
  // come back digit for digit.
  EXPECT_EQ(rpc::stringParam(text, 1, "t"), "x\"123456789012345678901234567890");
  // The wide number is the id of the first call, and the second call is read to show that the rest
  // of the batch still decodes.
  const rpc::Body batch = rpc::decodeBody(
      R"([{"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"M","params":[1]},{"jsonrpc":"2.0","id":2,"method":"M","params":[2]}])");
  ASSERT_EQ(batch.calls.size(), 2u);
  EXPECT_EQ(rpc::numberParam(batch.calls[1].request, 0, "n"), 2);
  // Still no number: what is malformed stays a parse error.
  for (const char* bad : {R"({"jsonrpc":"2.0","id":1,"method":"M","params":[123456789012345678901234567890x]})",
                          R"({"jsonrpc":"2.0","id":1,"method":"M","params":[1e400e]})",
                          R"({"jsonrpc":"2.0","id":1,"method":"M","params":[--123456789012345678901234567890]})"}) {
    // Malformed requests raise rpc::Error with a code to answer with, whereas malformed responses
    // raise DecodeError.
    try {
      rpc::decodeBody(bad);
      ADD_FAILURE() << "decoded: " << bad;
    } catch (const rpc::Error& e) {
      EXPECT_EQ(e.code, rpc::ParseError) << bad;
    }
  }
}

}  // namespace
