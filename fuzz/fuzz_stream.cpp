// The streaming decoders, however the bytes arrive. The input's first three
// bytes choose how the rest arrives: the chunk sizes (a seed and the largest
// size) and where the stream is cut. Fed in those chunks and cut there, an
// answer must give what it gives in one piece, and what decodeResponse (the
// result kept as raw JSON) plus decodePacket give for the same bytes, or fail
// cleanly where they fail; a bare packet must give in chunks what it gives as
// one whole text.
#include "fuzz_check.h"

#include "wire/packet.h"
#include "wire/packet_stream.h"
#include "wire/rpc.h"
#include "wire/rpc_stream.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

bool sameValue(const wire::Value& a, const wire::Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return std::memcmp(x, &y, sizeof y) == 0;  // -0 and 0 are not the same text
  }
  return a == b;
}

bool samePacket(const wire::Packet& a, const wire::Packet& b) {
  if (a.fields.size() != b.fields.size() || a.rows.size() != b.rows.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].name != b.fields[i].name || a.fields[i].kind != b.fields[i].kind ||
        a.fields[i].size != b.fields[i].size || a.fields[i].key != b.fields[i].key)
      return false;
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    if (a.rows[r].size() != b.rows[r].size()) return false;
    for (std::size_t c = 0; c < a.rows[r].size(); ++c)
      if (!sameValue(a.rows[r][c], b.rows[r][c])) return false;
  }
  return true;
}

// What an answer comes to, whichever decoder read it.
struct Outcome {
  enum Kind { Failed, ErrorAnswer, PacketResult, OtherResult } kind = Failed;
  int code = 0;
  std::string text;  // the error's message, or the raw result that is not a packet
  wire::Packet packet;
  bool streamedPacket = false;  // the stream decoded the packet itself
};

Outcome fromRaw(std::string raw) {
  Outcome o;
  try {
    o.packet = wire::decodePacket(raw);
    o.kind = Outcome::PacketResult;
  } catch (const wire::DecodeError&) {
    o.kind = Outcome::OtherResult;
    o.text = std::move(raw);
  }
  return o;
}

Outcome wholeAnswer(std::string_view text) {
  wire::rpc::Response r;
  try {
    r = wire::rpc::decodeResponse(text);
  } catch (const wire::DecodeError&) {
    return {};
  }
  if (!r.ok) {
    Outcome o;
    o.kind = Outcome::ErrorAnswer;
    o.code = r.code;
    o.text = r.message;
    return o;
  }
  return fromRaw(std::move(r.result));
}

template <class Feed>
void inChunks(std::string_view text, std::uint32_t seed, std::size_t largest, Feed feed) {
  std::mt19937 random(seed);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + random() % largest);
    feed(text.substr(at, n));
    at += n;
  }
}

// `batch` 1 decodes each chunk as it comes, so that tokens break across them.
Outcome streamedAnswer(std::string_view text, std::uint32_t seed, std::size_t largest, bool announceLength,
                       std::size_t batch) {
  wire::rpc::ResponseStream stream(batch);
  if (announceLength) stream.expectBytes(text.size());
  try {
    inChunks(text, seed, largest, [&](std::string_view chunk) { stream.feed(chunk.data(), chunk.size()); });
    wire::rpc::StreamedResponse r = stream.finish();
    FUZZ_CHECK(stream.received() == text.size());
    if (!r.ok) {
      Outcome o;
      o.kind = Outcome::ErrorAnswer;
      o.code = r.code;
      o.text = r.message;
      return o;
    }
    if (!r.payload.isPacket()) return fromRaw(r.payload.raw());
    Outcome o;
    o.kind = Outcome::PacketResult;
    o.packet = wire::toPacket(r.payload.packet());
    o.streamedPacket = true;
    return o;
  } catch (const wire::DecodeError&) {
    FUZZ_CHECK(!stream.where().empty());
    return {};
  }
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Outcome::Failed: return true;
    case Outcome::ErrorAnswer: return a.code == b.code && a.text == b.text;
    case Outcome::PacketResult: return samePacket(a.packet, b.packet);
    case Outcome::OtherResult: return a.text == b.text;
  }
  return false;
}

// A result the stream takes for a packet by its first key, which the packet
// decoder then refuses, fails the whole answer: decodeResponse keeps such a
// result as raw JSON that no record set would load either.
bool startsAsPacket(const std::string& raw) {
  std::size_t i = 1;
  while (i < raw.size() && wire::detail::isSpace(static_cast<unsigned char>(raw[i]))) ++i;
  return !raw.empty() && raw[0] == '{' && raw.compare(i, 8, "\"fields\"") == 0;
}

std::optional<wire::Packet> wholePacket(std::string_view text) {
  try {
    return wire::decodePacket(text);
  } catch (const wire::DecodeError&) {
    return std::nullopt;
  }
}

std::optional<wire::Packet> streamedPacket(std::string_view text, std::uint32_t seed, std::size_t largest) {
  wire::PacketStream stream(1);
  try {
    inChunks(text, seed, largest, [&](std::string_view chunk) { stream.feed(chunk); });
    return wire::toPacket(stream.finish());
  } catch (const wire::DecodeError&) {
    FUZZ_CHECK(!stream.where().empty());
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t seed = data[0];
  const std::size_t largest = std::size_t(1) << (data[1] % 14);  // chunks of 1 byte up to 8 KiB
  const std::string_view body(reinterpret_cast<const char*>(data + 3), size - 3);
  // The last byte of the three cuts the stream: 255 keeps it whole.
  const std::size_t cut = data[2] == 255 ? body.size() : body.size() * data[2] / 255;
  const std::string_view text = body.substr(0, cut);

  // ---- as an answer
  const Outcome whole = wholeAnswer(text);
  const Outcome oneChunk = streamedAnswer(text, seed, text.size() + 1, true, wire::kStreamBatch);
  const Outcome chunked = streamedAnswer(text, seed, largest, data[1] & 1, 1);
  FUZZ_CHECK(sameOutcome(oneChunk, chunked));
  if (whole.kind == Outcome::OtherResult && startsAsPacket(whole.text))
    FUZZ_CHECK(chunked.kind == Outcome::Failed || sameOutcome(whole, chunked));
  else
    FUZZ_CHECK(sameOutcome(whole, chunked));

  // ---- as a bare packet
  const std::optional<wire::Packet> bare = wholePacket(text);
  const std::optional<wire::Packet> streamed = streamedPacket(text, seed, largest);
  FUZZ_CHECK(bare.has_value() == streamed.has_value());
  if (bare && streamed) FUZZ_CHECK(samePacket(*bare, *streamed));
  return 0;
}
