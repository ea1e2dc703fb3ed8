// What a successful call to the application server carries: the data packet
// of a read, already decoded into columns as it arrived, or the raw JSON of
// any other result (what a store applied, `{"applied":N}`). No Qt here.
#pragma once

#include "wire/decoded_packet.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace wire {

class Payload {
 public:
  Payload() = default;
  explicit Payload(std::string raw) : value_(std::move(raw)) {}
  explicit Payload(DecodedPacket packet) : value_(std::move(packet)) {}

  bool isPacket() const { return std::holds_alternative<DecodedPacket>(value_); }
  // The raw JSON of a result that is not a packet; empty for a packet and for
  // the empty payload of a failed call.
  const std::string& raw() const {
    static const std::string none;
    const auto* s = std::get_if<std::string>(&value_);
    return s ? *s : none;
  }
  DecodedPacket& packet() {
    if (auto* p = std::get_if<DecodedPacket>(&value_)) return *p;
    throw std::logic_error("wire::Payload: not a data packet");
  }
  const DecodedPacket& packet() const { return const_cast<Payload*>(this)->packet(); }

 private:
  std::variant<std::string, DecodedPacket> value_;
};

}  // namespace wire
