/*
 * Gathers the declared packet shapes in one list and turns a shape's fields into FieldDesc values.
 */
#include "wire/packets.h"

namespace wire {

std::span<const PacketShape> allPackets() {
  // Static, because the returned span still points here after the call.
  static constexpr PacketShape all[] = {shapeOf<LinhaProduto>(), shapeOf<Servico>(), shapeOf<PesqLinhaProd>()};
  return all;
}

std::vector<FieldDesc> descriptors(const PacketShape& shape) {
  std::vector<FieldDesc> fields;
  fields.reserve(shape.fields.size());
  for (const FieldShape& f : shape.fields) fields.push_back({f.name, f.kind, f.size, f.key});
  return fields;
}

}  // namespace wire
