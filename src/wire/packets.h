// The three data packets of "MRV52800.rdmConsContResc", each stated once: its
// fields in packet order (name, kind, size, key flag) and an enum naming its
// columns, both made from one list so that they cannot drift apart.
//
// Every reader and writer of these packets takes its shape from here: the
// server writes its rows by these declarations (server/PacketColumns.h says
// where each column comes from, and refuses at compile time a packet whose
// columns it does not all fill), the module declares its record sets from
// them, and docs/protocol.md lists the same fields (a test holds the two
// together). Adding a field is one line in a list below; the server then
// names its source, and a grid shows it once it has a column there.
#pragma once

#include "wire/packet.h"

#include <cstddef>
#include <span>
#include <vector>

namespace wire {

// One field as declared here; FieldDesc is its run-time form.
struct FieldShape {
  const char* name;
  FieldKind kind;
  int size;  // characters, for strings; 0 for numbers
  bool key;  // part of the row's key
};

// A packet: the read that answers with it and its fields, in packet order.
struct PacketShape {
  const char* method;
  std::span<const FieldShape> fields;
};

// One line per field, in packet order: X(name, kind, size in characters, key).

#define MRV_PACKET_LINHA_PRODUTO(X)    \
  X(NMFANTCLIE, String, 50, false)     \
  X(PROPOSTA, String, 25, false)       \
  X(RESCISAO, String, 67, false)       \
  X(DSREFEPROPOSFAS, String, 100, false) \
  X(NMLINPCLIE, String, 50, false)     \
  X(NRUSUALINPC, Float, 0, false)      \
  X(IDTIPLINPC, String, 1, false)      \
  X(IDMPROCLINPC, String, 1, false)    \
  X(IDLPROCLINPC, String, 1, false)    \
  X(DSCONTLINPRESC, String, 1000, false) \
  X(QTMINIMAFATLINP, Float, 0, false)  \
  X(VRLICENCUSOLINP, Float, 0, false)  \
  X(VRMENSALIDALINP, Float, 0, false)  \
  X(CDCLIENTE, String, 21, true)       \
  X(CDLINPCLIE, String, 20, true)

#define MRV_PACKET_SERVICO(X)          \
  X(NMFANTCLIE, String, 50, false)     \
  X(PROPOSTA, String, 25, false)       \
  X(RESCISAO, String, 67, false)       \
  X(DSREFEPROPOSFAS, String, 100, false) \
  X(NMTIPOSERV, String, 80, false)     \
  X(DSLOCALCONT, String, 250, false)   \
  X(IDTIPOCOBRCONT, String, 1, false)  \
  X(VRPEACHECONT, Float, 0, false)     \
  X(QTSERVCONT, Float, 0, false)       \
  X(DSCONTSERVRESC, String, 1000, false) \
  X(VRHORACLIE, Float, 0, false)       \
  X(VRDEHORACONT, Float, 0, false)     \
  X(VREXCEDCONT, Float, 0, false)      \
  X(NRPROPOSFAS, String, 20, true)     \
  X(NRVERPROPFAS, String, 2, true)     \
  X(CDTIPOSERV, String, 3, true)       \
  X(NRSERVCONT, String, 3, true)

// IDMARCADO is the pick list's marker column: it always travels empty.
#define MRV_PACKET_PESQ_LINHA_PROD(X)  \
  X(IDMARCADO, String, 41, false)      \
  X(IDLINHAPROD, String, 41, true)     \
  X(CDLINPCLIEINFOR, String, 20, false) \
  X(NMLINPCLIE, String, 50, false)     \
  X(NRINSJURCLIE, String, 20, false)   \
  X(NMFANTCLIE, String, 50, false)     \
  X(IDTPIJURCLIE, String, 1, false)

#define MRV_PACKET_COLUMN(name, kind, size, key) name,
#define MRV_PACKET_FIELD(name, kind, size, key) FieldShape{#name, FieldKind::kind, size, key},

// The columns of each packet, numbered in packet order.
enum class LinhaProduto { MRV_PACKET_LINHA_PRODUTO(MRV_PACKET_COLUMN) };
enum class Servico { MRV_PACKET_SERVICO(MRV_PACKET_COLUMN) };
enum class PesqLinhaProd { MRV_PACKET_PESQ_LINHA_PROD(MRV_PACKET_COLUMN) };

namespace packets {
inline constexpr FieldShape kLinhaProdutoFields[] = {MRV_PACKET_LINHA_PRODUTO(MRV_PACKET_FIELD)};
inline constexpr FieldShape kServicoFields[] = {MRV_PACKET_SERVICO(MRV_PACKET_FIELD)};
inline constexpr FieldShape kPesqLinhaProdFields[] = {MRV_PACKET_PESQ_LINHA_PROD(MRV_PACKET_FIELD)};
}  // namespace packets

#undef MRV_PACKET_FIELD
#undef MRV_PACKET_COLUMN
#undef MRV_PACKET_PESQ_LINHA_PROD
#undef MRV_PACKET_SERVICO
#undef MRV_PACKET_LINHA_PRODUTO

// The packet a column enum belongs to.
template <class Column>
struct PacketOf;
template <>
struct PacketOf<LinhaProduto> {
  static constexpr PacketShape shape{"GetLinhaProduto", packets::kLinhaProdutoFields};
};
template <>
struct PacketOf<Servico> {
  static constexpr PacketShape shape{"GetServico", packets::kServicoFields};
};
template <>
struct PacketOf<PesqLinhaProd> {
  static constexpr PacketShape shape{"GetPesqLinhaProd", packets::kPesqLinhaProdFields};
};

template <class Column>
constexpr const PacketShape& shapeOf() {
  return PacketOf<Column>::shape;
}

template <class Column>
constexpr std::size_t columnCount() {
  return shapeOf<Column>().fields.size();
}

template <class Column>
constexpr const FieldShape& fieldOf(Column column) {
  return shapeOf<Column>().fields[static_cast<std::size_t>(column)];
}

// Every packet above, in the order the protocol document lists them.
std::span<const PacketShape> allPackets();

// The field list as the packet writer and the decoder's sinks take it.
std::vector<FieldDesc> descriptors(const PacketShape& shape);

}  // namespace wire
