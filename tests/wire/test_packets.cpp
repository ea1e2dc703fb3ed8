// The packet declarations against the protocol document's field lists: the
// two are the same data, read here from docs/protocol.md as it stands.
#include "wire/packets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

using namespace wire;

namespace {

// What the document says of one packet. The key is stated twice there, in the heading and as a
// mark on the fields, and both are kept so that they can be compared.
struct Listed {
  std::vector<std::string> keyNames;  // from "(key: `A`+`B`)"
  std::vector<FieldDesc> fields;
};

std::string readDocument() {
  // The path is a macro set by the build. If the file cannot be opened the text is empty, no
  // packet is found, and the comparison of counts in the test fails.
  std::ifstream in(MRV_PROTOCOL_DOC);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each paragraph of "### Packet fields" that starts with a method's name:
//   `GetX` (key: `A`+`B`): `A` s21 key, `N` f, ...
std::map<std::string, Listed> listedPackets(const std::string& doc) {
  std::map<std::string, Listed> packets;
  const std::size_t begin = doc.find("### Packet fields");
  if (begin == std::string::npos) return packets;
  // The section ends at the next heading of two signs; one of three does not match, since a space
  // must follow the second. Without such a heading `end` is npos, and substr then takes everything
  // to the end.
  const std::size_t end = doc.find("\n## ", begin);
  std::stringstream section(doc.substr(begin, end - begin));
  std::vector<std::string> paragraphs(1);
  for (std::string line; std::getline(section, line);) {
    if (line.empty())
      paragraphs.emplace_back();
    else
      paragraphs.back() += line + " ";
  }
  static const std::regex head(R"(^`(Get[A-Za-z]+)` \(key: ([^)]*)\): (.*)$)");
  static const std::regex name("`([A-Z]+)`");
  static const std::regex field(R"(`([A-Z]+)` (s(\d+)|f|i)( key)?)");
  for (const std::string& p : paragraphs) {
    std::smatch m;
    // The whole paragraph has to match, so ordinary prose in the section is passed over.
    if (!std::regex_match(p, m, head)) continue;
    Listed& listed = packets[m[1]];
    // Copied into named strings because the regex iterators and their matches point into the text
    // they search, which has to outlive the loops.
    const std::string keys = m[2], list = m[3];
    for (std::sregex_iterator it(keys.begin(), keys.end(), name), stop; it != stop; ++it)
      listed.keyNames.push_back((*it)[1]);
    for (std::sregex_iterator it(list.begin(), list.end(), field), stop; it != stop; ++it) {
      const std::smatch& f = *it;
      const std::string kind = f[2];
      // The size group is matched only for the "s" kind, so stoi runs only there. "`A` s21 key"
      // gives a String of size 21 that is a key; "`N` f" gives a Float of size 0 that is not.
      listed.fields.push_back({f[1], kind == "f" ? FieldKind::Float : kind == "i" ? FieldKind::Integer : FieldKind::String,
                               kind[0] == 's' ? std::stoi(f[3]) : 0, f[4].matched});
    }
  }
  return packets;
}

}  // namespace

TEST(PacketShapes, AreWhatTheProtocolDocumentLists) {
  const std::map<std::string, Listed> listed = listedPackets(readDocument());
  // Equal counts, together with each declared packet being found below, leave no room for a packet
  // that only the document lists.
  ASSERT_EQ(listed.size(), allPackets().size()) << "the document lists another set of packets";
  for (const PacketShape& shape : allPackets()) {
    SCOPED_TRACE(shape.method);
    const auto doc = listed.find(shape.method);
    ASSERT_NE(doc, listed.end());
    const std::vector<FieldDesc>& fields = doc->second.fields;
    // Stops before the loop, which indexes both lists with the same number.
    ASSERT_EQ(fields.size(), shape.fields.size());
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldShape& declared = shape.fields[i];
      SCOPED_TRACE(declared.name);
      EXPECT_EQ(fields[i].name, declared.name);
      EXPECT_EQ(fields[i].kind, declared.kind);
      EXPECT_EQ(fields[i].size, declared.size);
      EXPECT_EQ(fields[i].key, declared.key);
      if (declared.key) keys.push_back(declared.name);
    }
    // The heading's key names must be those of the fields marked as key, in the same order.
    EXPECT_EQ(doc->second.keyNames, keys);
  }
}

// Looks columns up by constant and compares the field's name, so a field added to or moved in only
// one of the two orders shows up as another name.
TEST(PacketShapes, ColumnsNumberTheFieldsInPacketOrder) {
  EXPECT_EQ(columnCount<LinhaProduto>(), 15u);
  EXPECT_EQ(columnCount<Servico>(), 17u);
  EXPECT_EQ(columnCount<PesqLinhaProd>(), 7u);
  EXPECT_STREQ(fieldOf(LinhaProduto::NMFANTCLIE).name, "NMFANTCLIE");
  EXPECT_STREQ(fieldOf(LinhaProduto::DSCONTLINPRESC).name, "DSCONTLINPRESC");
  EXPECT_STREQ(fieldOf(LinhaProduto::CDLINPCLIE).name, "CDLINPCLIE");
  EXPECT_STREQ(fieldOf(Servico::VRPEACHECONT).name, "VRPEACHECONT");
  EXPECT_STREQ(fieldOf(Servico::NRSERVCONT).name, "NRSERVCONT");
  EXPECT_STREQ(fieldOf(PesqLinhaProd::IDLINHAPROD).name, "IDLINHAPROD");
  EXPECT_STREQ(shapeOf<Servico>().method, "GetServico");
}

TEST(PacketShapes, DescriptorsCarryTheDeclarationAsTheWriterTakesIt) {
  for (const PacketShape& shape : allPackets()) {
    SCOPED_TRACE(shape.method);
    const std::vector<FieldDesc> d = descriptors(shape);
    ASSERT_EQ(d.size(), shape.fields.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
      EXPECT_EQ(d[i].name, shape.fields[i].name);
      EXPECT_EQ(d[i].kind, shape.fields[i].kind);
      EXPECT_EQ(d[i].size, shape.fields[i].size);
      EXPECT_EQ(d[i].key, shape.fields[i].key);
    }
    // A packet of the declared shape goes through the writer and back.
    std::string out;
    PacketWriter w(out, d);
    // Finishing without any row still gives a complete packet. Reading it back also puts the
    // header through the decoder's own checks, such as the refusal of a repeated field name.
    w.finish();
    EXPECT_EQ(decodePacket(out).fields.size(), d.size());
  }
}
