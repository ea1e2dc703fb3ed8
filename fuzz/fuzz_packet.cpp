// The data packet decoder, both forms: whatever a server (or anything posing
// as one) sends, decoding either refuses it with DecodeError or yields a
// packet that encodes and decodes again to the same packet.
#include "fuzz_check.h"

#include "wire/packet.h"

#include <cstdint>
#include <string>

namespace {

bool sameFields(const std::vector<wire::FieldDesc>& a, const std::vector<wire::FieldDesc>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].kind != b[i].kind || a[i].size != b[i].size || a[i].key != b[i].key)
      return false;
  return true;
}

bool samePacket(const wire::Packet& a, const wire::Packet& b) { return sameFields(a.fields, b.fields) && a.rows == b.rows; }

// Counts what the streaming form delivers, and checks the order of the calls.
class Counter : public wire::PacketSink {
 public:
  void fields(const std::vector<wire::FieldDesc>& f) override {
    FUZZ_CHECK(!haveFields);
    haveFields = true;
    width = f.size();
  }
  void beginRow() override {
    FUZZ_CHECK(haveFields && !inRow);
    inRow = true;
    column = 0;
  }
  void null(std::size_t c) override { value(c); }
  void string(std::size_t c, std::string_view) override { value(c); }
  void number(std::size_t c, double) override { value(c); }
  void endRow() override {
    FUZZ_CHECK(inRow && column == width);
    inRow = false;
    ++rows;
  }
  bool haveFields = false, inRow = false;
  std::size_t width = 0, column = 0, rows = 0;

 private:
  void value(std::size_t c) {
    FUZZ_CHECK(inRow && c == column && c < width);
    ++column;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  bool refused = false;
  wire::Packet packet;
  try {
    packet = wire::decodePacket(text);
  } catch (const wire::DecodeError&) {
    refused = true;
  }

  // The in-place form reads the same text the same way, and leaves it as it was.
  std::string inPlace(text);
  Counter counter;
  bool refusedInPlace = false;
  try {
    wire::decodePacketInPlace(inPlace, counter);
  } catch (const wire::DecodeError&) {
    refusedInPlace = true;
  }
  FUZZ_CHECK(inPlace == text);
  FUZZ_CHECK(refused == refusedInPlace);
  if (refused) return 0;
  FUZZ_CHECK(counter.rows == packet.rows.size());

  const std::string again = wire::encodePacket(packet);
  const wire::Packet back = wire::decodePacket(again);
  FUZZ_CHECK(samePacket(packet, back));
  FUZZ_CHECK(wire::encodePacket(back) == again);
  return 0;
}
