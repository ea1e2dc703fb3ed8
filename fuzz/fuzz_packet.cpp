// The data packet decoder, over the whole text where it lies and as a stream
// fed in one piece: whatever a server (or anything posing as one) sends, both
// refuse it with DecodeError, or both yield the same packet, whose columns all
// hold every row, and which encodes and decodes again to the same packet.
#include "fuzz_check.h"

#include "wire/packet.h"
#include "wire/packet_stream.h"

#include <cstdint>
#include <optional>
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

// The packet in columns, checked to hold one column per field and every row
// in each, then row by row.
std::optional<wire::Packet> checked(const wire::DecodedPacket& decoded) {
  FUZZ_CHECK(decoded.columns.size() == decoded.fields.size());
  for (std::size_t c = 0; c < decoded.columns.size(); ++c) {
    FUZZ_CHECK(decoded.columns[c].kind == decoded.fields[c].kind);
    FUZZ_CHECK(decoded.columns[c].rows() == decoded.rows);
  }
  return wire::toPacket(decoded);
}

std::optional<wire::Packet> inPlace(std::string_view text) {
  try {
    return checked(wire::decodePacketColumns(text));
  } catch (const wire::DecodeError&) {
    return std::nullopt;
  }
}

std::optional<wire::Packet> streamed(std::string_view text) {
  wire::PacketStream stream;
  try {
    stream.feed(text);
    return checked(stream.finish());
  } catch (const wire::DecodeError&) {
    FUZZ_CHECK(!stream.where().empty());
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::optional<wire::Packet> packet = inPlace(text);
  const std::optional<wire::Packet> fromStream = streamed(text);
  FUZZ_CHECK(packet.has_value() == fromStream.has_value());
  if (!packet) return 0;
  FUZZ_CHECK(samePacket(*packet, *fromStream));

  const std::string again = wire::encodePacket(*packet);
  const wire::Packet back = wire::decodePacket(again);
  FUZZ_CHECK(samePacket(*packet, back));
  FUZZ_CHECK(wire::encodePacket(back) == again);
  return 0;
}
