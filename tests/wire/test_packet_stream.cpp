// The streaming decoders: a packet or a whole answer fed in chunks of any
// size decodes as the whole text does; cut anywhere, it says that it ended
// before its end and where; malformed anywhere, it says what and where, as
// soon as the bytes show it.
#include "wire/decoded_packet.h"
#include "wire/packet.h"
#include "wire/packet_stream.h"
#include "wire/rpc.h"
#include "wire/rpc_stream.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

using namespace wire;

namespace {

// Every kind of token: escapes, accents, a character beyond the BMP, nulls,
// an empty text, negative and exponent numbers, an integer field.
std::string samplePacket() {
  // The cut and malformed cases below find their places by searching the encoded text for pieces
  // such as ",1.5,", "-0.00", "1e+300" and ",-9]". Changing a value, a field name or the row order
  // here means revisiting those markers.
  Packet p;
  p.fields = {{"A", FieldKind::String, 10, true}, {"B", FieldKind::Float, 0, false}, {"C", FieldKind::Integer, 0, false}};
  p.rows = {{std::string("aç\"b\\\n"), 1.5, 7.0},
            {std::monostate{}, -2.5e-3, std::monostate{}},
            {std::string(), 1e300, -9.0},
            {std::string("𝄞 z"), 0.0, 1.0}};
  return encodePacket(p);
}

// The id is passed as JSON text, so it appears in the envelope as the bare number 7, ahead of the
// result.
std::string sampleAnswer() { return rpc::encodeResult("7", samplePacket()); }

// Each chunk is decoded as it comes (a batch of one byte), so that tokens
// break across chunks.
Packet streamPacket(std::string_view text, std::size_t chunk, bool announce) {
  PacketStream stream(1);
  // The announced length must be a hint only: callers run the same text with and without it and
  // expect equal rows.
  if (announce) stream.expectBytes(text.size());
  // An empty text feeds nothing at all, so finish() then meets a stream that never received a
  // byte.
  for (std::size_t at = 0; at < text.size(); at += chunk) stream.feed(text.substr(at, chunk));
  // Only finish() can know that no more bytes are coming, so it has to follow the last feed. Its
  // result is held by columns, and toPacket turns that into rows that can be compared.
  return toPacket(stream.finish());
}

rpc::StreamedResponse streamAnswer(std::string_view text, std::size_t chunk, bool announce = true) {
  rpc::ResponseStream stream(1);
  if (announce) stream.expectBytes(text.size());
  for (std::size_t at = 0; at < text.size(); at += chunk) {
    const std::string_view piece = text.substr(at, chunk);
    stream.feed(piece.data(), piece.size());
  }
  return stream.finish();
}

// The message of the DecodeError that `f` raises; a failure if none.
template <class F>
std::string refusal(F f) {
  // Only DecodeError counts as a refusal; any other exception passes through and fails the calling
  // test. When nothing is thrown the empty result also makes the callers' searches fail.
  try {
    f();
  } catch (const DecodeError& e) {
    return e.what();
  }
  ADD_FAILURE() << "accepted";
  return {};
}

// The text up to and including the `nth` occurrence of `marker`.
std::string upTo(const std::string& text, const std::string& marker, int nth = 1) {
  std::size_t at = std::string::npos;
  // npos stands for "not searched yet", so the first search starts at 0 and the later ones just
  // past the previous hit. For "]" with nth 3 in the sample answer, the hits are the end of the
  // field list, of row 1 and of row 2, which places the cut after row 2.
  for (int i = 0; i < nth; ++i) at = text.find(marker, at == std::string::npos ? 0 : at + 1);
  EXPECT_NE(at, std::string::npos) << marker;
  return text.substr(0, at + marker.size());
}

}  // namespace

TEST(PacketStream, ChunksOfEverySizeDecodeAsTheWholeText) {
  const std::string packet = samplePacket();
  const Packet whole = decodePacket(packet);
  // Sizes from one byte to the whole packet put a chunk boundary at every place in the text,
  // inside escapes, numbers and multi-byte characters too.
  for (std::size_t chunk = 1; chunk <= packet.size(); ++chunk)
    for (bool announce : {false, true}) EXPECT_EQ(streamPacket(packet, chunk, announce).rows, whole.rows) << chunk;
  EXPECT_EQ(toPacket(decodePacketColumns(packet)).rows, whole.rows);

  const std::string answer = sampleAnswer();
  for (std::size_t chunk = 1; chunk <= answer.size(); ++chunk) {
    // Odd chunk sizes announce the length and even ones do not, which covers both ways without
    // running every size twice.
    rpc::StreamedResponse r = streamAnswer(answer, chunk, chunk % 2);
    // This has to stop the test on failure, because the lines below read the payload as a packet.
    ASSERT_TRUE(r.ok && r.payload.isPacket()) << chunk;
    const Packet got = toPacket(r.payload.packet());
    EXPECT_EQ(got.rows, whole.rows) << chunk;
    ASSERT_EQ(got.fields.size(), 3u);
    EXPECT_TRUE(got.fields[0].key);
    EXPECT_EQ(got.fields[0].size, 10);
    EXPECT_EQ(got.fields[2].kind, FieldKind::Integer);
  }
}

TEST(PacketStream, AnAnswerCutAnywhereEndedBeforeItsEnd) {
  const std::string answer = sampleAnswer();
  // Stops one byte short of the full length, since the whole answer would decode. Some cuts fall
  // inside a multi-byte character or an escape, and those too must be reported as an early end and
  // not as bad text.
  for (std::size_t length = 0; length < answer.size(); ++length) {
    const std::string cut = answer.substr(0, length);
    // One byte at a time, then everything at once, as a chunk longer than the text takes it whole.
    // Both entries are spelled as size_t because a braced list in a range-for needs a single
    // element type.
    for (std::size_t chunk : {std::size_t(1), cut.size() + 1}) {
      const std::string m = refusal([&] { streamAnswer(cut, chunk); });
      EXPECT_NE(m.find("terminou antes do fim"), std::string::npos) << length << ": " << m;
    }
  }
  const std::string packet = samplePacket();
  for (std::size_t length = 0; length < packet.size(); ++length) {
    // A bare packet has no envelope around it, so this covers the packet decoder's own notice of
    // an early end, with no length announced.
    const std::string m = refusal([&] { streamPacket(packet.substr(0, length), 1, false); });
    EXPECT_NE(m.find("terminou antes do fim"), std::string::npos) << length << ": " << m;
  }
}

struct CutCase {
  const char* name;
  std::string text;    // the answer as far as it came
  const char* where;   // what the message says of the place
};

class CutAnswer : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAnswer, SaysWhereItEnded) {
  const CutCase& c = GetParam();
  // The place named in the message must depend on where the bytes stop and not on how they were
  // split.
  for (std::size_t chunk : {std::size_t(1), std::size_t(5), c.text.size() + 1}) {
    const std::string m = refusal([&] { streamAnswer(c.text, chunk); });
    EXPECT_NE(m.find("terminou antes do fim"), std::string::npos) << m;
    EXPECT_NE(m.find(c.where), std::string::npos) << m;
  }
}

// The wording changes with the state the decoder was in. Up to "result": the cut is still in the
// envelope, and one byte later, after the brace, it is in the packet's header. InsideANumber
// leaves -0.00, which is a complete number by itself, so a number counts as finished only once the
// byte after it has been seen.
INSTANTIATE_TEST_SUITE_P(
    Places, CutAnswer,
    ::testing::Values(
        CutCase{"Nothing", "", "no envelope da resposta"},
        CutCase{"InTheEnvelope", upTo(sampleAnswer(), "\"id\":7,\"res"), "no envelope da resposta"},
        CutCase{"AtTheResult", upTo(sampleAnswer(), "\"result\":"), "no envelope da resposta"},
        CutCase{"InTheHeader", upTo(sampleAnswer(), "\"fiel"), "no cabeçalho do pacote"},
        CutCase{"InAFieldDescriptor", upTo(sampleAnswer(), "\"name\":\"B\",\"ki"), "no descritor do campo 2"},
        CutCase{"AtTheResultsBrace", upTo(sampleAnswer(), "\"result\":{"), "no cabeçalho do pacote"},
        CutCase{"BeforeTheRows", upTo(sampleAnswer(), "\"rows\":"), "no início das linhas"},
        CutCase{"InsideAString", upTo(sampleAnswer(), "[\"a"), "na linha 1, campo 1 (A), no meio de um texto"},
        CutCase{"InsideAnEscape", upTo(sampleAnswer(), "[\"aç\\"), "na linha 1, campo 1 (A), no meio de um texto"},
        CutCase{"InsideACharacter", upTo(sampleAnswer(), "[\"a\xc3"), "na linha 1, campo 1 (A), no meio de um texto"},
        CutCase{"AfterAValue", upTo(sampleAnswer(), "\\n\""), "na linha 1, depois do campo 1 (A)"},
        CutCase{"AfterAComma", upTo(sampleAnswer(), ",1.5,"), "na linha 1, campo 3 (C)"},
        CutCase{"InsideANumber", upTo(sampleAnswer(), "-0.00"), "na linha 2, campo 2 (B), no meio de um número"},
        CutCase{"InsideANull", upTo(sampleAnswer(), "[nu"), "na linha 2, campo 1 (A), no meio de um valor"},
        CutCase{"BetweenRows", upTo(sampleAnswer(), "]", 3), "depois da linha 2"},
        CutCase{"AfterARowsComma", upTo(sampleAnswer(), "],", 3), "depois da linha 2"},
        CutCase{"BeforeThePacketsBrace", upTo(sampleAnswer(), "]]"),
                "depois da última linha (4), antes do fim do pacote"},
        CutCase{"BeforeTheEnvelopesBrace", upTo(sampleAnswer(), "]]}"), "depois do fim do pacote de dados"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  std::string text;
  const char* mentions;
};

class MalformedAnswer : public ::testing::TestWithParam<MalformedCase> {};

// Changes only the first occurrence, so `from` must be chosen so that its first hit is the
// intended place: "2.0" is the version in the envelope, and "1.5" is in row 1. A marker that is
// not found is recorded as a failure, and then replace() throws out_of_range for the npos
// position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST_P(MalformedAnswer, SaysWhatAndWhere) {
  const MalformedCase& c = GetParam();
  for (std::size_t chunk : {std::size_t(1), std::size_t(7), c.text.size() + 1}) {
    const std::string m = refusal([&] { streamAnswer(c.text, chunk); });
    EXPECT_NE(m.find(c.mentions), std::string::npos) << m;
  }
  // So does the whole body, with the result cut out as raw JSON and then
  // read as a packet.
  EXPECT_THROW(
      {
        const rpc::Response r = rpc::decodeResponse(c.text);
        if (r.ok) decodePacket(r.result);
      },
      DecodeError);
}

INSTANTIATE_TEST_SUITE_P(
    Places, MalformedAnswer,
    ::testing::Values(
        MalformedCase{"NotAnObject", "[1]", "objeto JSON-RPC"},
        MalformedCase{"OtherVersion", replaced(sampleAnswer(), "2.0", "1.0"), "versão"},
        MalformedCase{"RepeatedResult", replaced(sampleAnswer(), "\"id\":7", "\"result\":1,\"id\":7"), "repetido"},
        MalformedCase{"UnknownKind", replaced(sampleAnswer(), "\"float\"", "\"blob\""), "blob"},
        MalformedCase{"DescriptorWithoutKind", replaced(sampleAnswer(), "\"kind\":\"float\",", ""),
                      "falta o tipo no descritor do campo 2"},
        MalformedCase{"BadEscape", replaced(sampleAnswer(), "\\\"b", "\\xb"), "na linha 1, campo 1 (A)"},
        MalformedCase{"LoneSurrogate", replaced(sampleAnswer(), "\"𝄞 z\"", "\"\\ud834 z\""), "na linha 4, campo 1 (A)"},
        MalformedCase{"BadUtf8", replaced(sampleAnswer(), "ç", "\xc3\x28"), "UTF-8"},
        MalformedCase{"ControlCharacter", replaced(sampleAnswer(), "z\"", "\x01\""), "controle"},
        MalformedCase{"BadNumber", replaced(sampleAnswer(), "-0.0025", "-.0025"), "na linha 2, campo 2 (B)"},
        MalformedCase{"NumberTooLarge", replaced(sampleAnswer(), "1e+300", "1e+400"), "grande demais"},
        MalformedCase{"TextInANumberField", replaced(sampleAnswer(), "1.5", "\"1.5\""), "na linha 1, campo 2 (B)"},
        MalformedCase{"FractionInAnInteger", replaced(sampleAnswer(), ",-9]", ",-9.5]"), "na linha 3, campo 3 (C)"},
        MalformedCase{"RowTooShort", replaced(sampleAnswer(), ",-9]", "]"), "na linha 3"},
        MalformedCase{"RowTooLong", replaced(sampleAnswer(), ",-9]", ",-9,1]"), "mais valores que campos na linha 3"},
        MalformedCase{"Boolean", replaced(sampleAnswer(), "1.5", "true"), "na linha 1, campo 2 (B)"},
        MalformedCase{"AfterThePacket", replaced(sampleAnswer(), "]]}", "]]}]"), "depois do fim do pacote"},
        MalformedCase{"AfterTheAnswer", sampleAnswer() + " {}", "texto depois do fim"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketStream, AMalformedRowIsRefusedAsSoonAsItArrives) {
  // A bad first row, then a megabyte of good ones: the refusal comes long
  // before the last byte.
  Packet p;
  p.fields = {{"A", FieldKind::String, 0, false}, {"B", FieldKind::Float, 0, false}};
  for (int i = 0; i < 40000; ++i) p.rows.push_back({std::string("texto de uma linha"), double(i)});
  // The first ",0]" is the end of row 1, where i is 0, so that row gets three values for two
  // fields while the rest stay correct.
  const std::string answer = replaced(rpc::encodeResult("1", encodePacket(p)), ",0]", ",0,0]");
  rpc::ResponseStream stream;
  // Declared outside the lambda so that it keeps the offset of the chunk whose feed threw.
  // finish() is not called, so the refusal can only come from feeding.
  std::size_t fed = 0;
  const std::string m = refusal([&] {
    for (; fed < answer.size(); fed += 4096) stream.feed(answer.data() + fed, std::min<std::size_t>(4096, answer.size() - fed));
  });
  EXPECT_NE(m.find("na linha 1"), std::string::npos) << m;
  // The stream has its default batch here, not one byte, so the refusal may come some chunks late;
  // 128 KiB is the allowance for that.
  EXPECT_LT(fed, std::size_t(128 * 1024));
  // Guards the test itself: with a short answer, the limit above would prove nothing about
  // refusing early.
  EXPECT_GT(answer.size(), std::size_t(1) << 20);
}

TEST(PacketStream, ResultsThatAreNotPacketsStayRawJson) {
  struct Case {
    // The third result has both members of a packet, but with a blank after the brace and the rows
    // before the fields, and it is still kept raw. Every result must come back byte for byte,
    // inner blanks included.
    const char* result;
  } cases[] = {{R"({"applied":3})"}, {"[1, 2]"}, {R"({ "rows":[],"fields":[]})"}, {R"("texto")"}, {"12"}};
  for (const Case& c : cases)
    for (std::size_t chunk : {std::size_t(1), std::size_t(100)}) {
      // With a chunk of 100 the whole answer arrives in one piece, and with 1 the choice between
      // packet and raw JSON is made while the bytes trickle in.
      rpc::StreamedResponse r = streamAnswer(rpc::encodeResult("3", c.result), chunk);
      ASSERT_TRUE(r.ok) << c.result;
      EXPECT_FALSE(r.payload.isPacket()) << c.result;
      EXPECT_EQ(r.payload.raw(), c.result);
    }
  const rpc::StreamedResponse error =
      streamAnswer(rpc::encodeError("3", rpc::ReasonTooLong, "Motivo \"longo\" demais."), 2);
  // Chunks of two bytes also split the escaped quotes of the message, which must still come out
  // unescaped.
  EXPECT_FALSE(error.ok);
  EXPECT_EQ(error.code, rpc::ReasonTooLong);
  EXPECT_EQ(error.message, "Motivo \"longo\" demais.");
  // An error object without a message is refused, and the refusal names the member at fault.
  EXPECT_NE(refusal([] { streamAnswer(R"({"jsonrpc":"2.0","id":1,"error":{"code":1}})", 3); }).find("error"),
            std::string::npos);
}

TEST(PacketStream, LongDecimalsReadAsTheirNearestDouble) {
  // 22 significant digits: more than a 64-bit integer holds.
  const std::string number = "0.0045444444444444444444";
  const double nearest = 0.0045444444444444447;
  const std::string packet = R"({"fields":[{"name":"B","kind":"float"}],"rows":[[)" + number + "]]}";
  EXPECT_EQ(std::get<double>(toPacket(decodePacketColumns(packet)).rows[0][0]), nearest);
  EXPECT_EQ(std::get<double>(decodePacket(packet).rows[0][0]), nearest);
  // Too small is not an error, unlike too large: 1e-400 lies below the smallest subnormal, and its
  // nearest double is zero.
  EXPECT_EQ(std::get<double>(decodePacket(R"({"fields":[{"name":"B","kind":"float"}],"rows":[[1e-400]]})").rows[0][0]),
            0.0);
}

TEST(PacketStream, EveryNumberReadsAsItsNearestDouble) {
  // Short decimals take a quicker road than the others: both must give what
  // a correctly rounding reader gives, digit counts and exponents of all sizes.
  std::mt19937_64 random(5);
  // The fixed seed and plain remainders, with no library distribution, give the same texts on
  // every run, so a failure can be repeated.
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    // JSON allows no leading zeros, so the whole part is either a lone 0 or starts with 1 to 9 and
    // has up to 18 more digits.
    if (random() % 4 == 0) {
      text += '0';
    } else {
      text += char('1' + random() % 9);
      for (int k = int(random() % 19); k > 0; --k) text += char('0' + random() % 10);
    }
    if (random() % 2) {
      text += '.';
      for (int k = int(1 + random() % 19); k > 0; --k) text += char('0' + random() % 10);
    }
    // Exponents run from -40 to 39. With at most 19 digits on each side of the point, the values
    // stay far inside the range of a double, so the reference reading below cannot overflow.
    if (random() % 4 == 0) text += "e" + std::to_string(int(random() % 80) - 40);
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const std::string packet = R"({"fields":[{"name":"B","kind":"float"}],"rows":[[)" + text + "]]}";
    // Chunks of 1 to 7 bytes break most numbers in the middle, so the digits must carry over from
    // one feed to the next.
    const double got = std::get<double>(streamPacket(packet, 1 + i % 7, false).rows[0][0]);
    // Compares bits because == takes -0.0 and 0.0 as equal, and texts such as "-0" do occur here.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " read as " << got;
  }
}

TEST(ColumnStorage, GrowingNeverMovesWhatIsStored) {
  TextPool pool;
  pool.append("primeiro");
  // Kept from before the growth: if storing more text moved the first block, this address would no
  // longer match.
  const char* first = pool.view(0, 8).data();
  // Offsets run on across the whole pool, whatever block the bytes lie in. After the loop this is
  // 8 + 200000 * 97 = 19400008, which size() must equal, so no padding may count.
  std::size_t end = 8;
  const std::string row(97, 'x');
  for (int i = 0; i < 200000; ++i) {  // about 19 MiB, in many blocks
    pool.append(row);
    end += row.size();
  }
  EXPECT_EQ(pool.view(0, 8).data(), first);
  EXPECT_EQ(pool.view(0, 8), "primeiro");
  EXPECT_EQ(pool.view(end - row.size(), end), row);
  EXPECT_EQ(pool.size(), end);
  const TextPool poolCopy = pool;  // one block of its own, the same offsets
  EXPECT_NE(poolCopy.view(0, 8).data(), first);
  EXPECT_EQ(poolCopy.view(0, 8), "primeiro");
  EXPECT_EQ(poolCopy.view(end - row.size(), end), row);

  BlockArray<std::uint32_t> numbers;
  numbers.push_back(0);
  const std::uint32_t* zero = &numbers[0];
  for (std::uint32_t i = 1; i < 1000000; ++i) numbers.push_back(i);
  EXPECT_EQ(&numbers[0], zero);
  // Each element holds its own index, so a lookup in the wrong block shows up as a wrong number.
  // The pairs stand on both sides of running sums of doubling sizes: 256, 256 + 512 = 768, 256 +
  // 512 + ... + 65536 = 130816, and one more 65536 gives 196352.
  for (std::size_t i : {255u, 256u, 767u, 768u, 130815u, 130816u, 196351u, 196352u, 999999u}) EXPECT_EQ(numbers[i], i);
  const BlockArray<std::uint32_t> copy = numbers;
  EXPECT_EQ(copy.size(), numbers.size());
  EXPECT_EQ(copy[999999], 999999u);
}

TEST(ColumnStorage, TextPoolsAreSizedFromAnAnnouncedLength) {
  Packet p;
  p.fields = {{"A", FieldKind::String, 0, false}, {"B", FieldKind::Float, 0, false}};
  for (int i = 0; i < 200000; ++i) p.rows.push_back({std::string("Rescisão contratual número ") + std::to_string(i), 1.0});
  const std::string packet = encodePacket(p);
  // The bytes of text really stored in the first column, used as the measure for both capacities.
  const double text = double(decodePacketColumns(packet).columns[0].pool.size());
  // Both runs feed the same 4096-byte pieces and differ only in the announcement, which has to
  // come before the first feed to guide the first allocation.
  auto capacity = [&](bool announce) {
    PacketStream stream;
    if (announce) stream.expectBytes(packet.size());
    for (std::size_t at = 0; at < packet.size(); at += 4096) stream.feed(std::string_view(packet).substr(at, 4096));
    return double(stream.finish().columns[0].pool.capacityBytes());
  };
  // An announced length may cost at most a tenth more than the text itself, plus 64 KiB for small
  // overheads.
  EXPECT_LT(capacity(true), text * 1.1 + 65536);
  EXPECT_GT(capacity(false), capacity(true));  // grown in doubling blocks
}
