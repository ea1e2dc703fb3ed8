// Where each column of a packet comes from in a read's SELECT, and the one
// writer that emits a row from it by the kinds the packet declares
// (wire/packets.h).
//
// A read lists one source per packet column, in packet order; the list is
// checked against the packet at compile time (fillsInOrder), so a field added
// to a packet without a source, or sources out of order, do not build.
#pragma once

#include "server/Database.h"
#include "wire/packets.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace server {

// How a packet column is made from what the SELECT reads.
enum class Make {
  Selected,  // one SELECT column as it is: text or number, as the field's kind
  Proposta,  // proposal number and version: "P100/02"
  Rescisao,  // ISO day and kind: "31/03/2021 - Inadimplência"; the day alone without a kind
  Blank,     // always the empty text; nothing is read
};

// The SELECT columns each way of making a column reads.
constexpr std::size_t readsOf(Make make) {
  switch (make) {
    case Make::Selected: return 1;
    case Make::Proposta:
    case Make::Rescisao: return 2;
    case Make::Blank: return 0;
  }
  return 0;
}

template <class Column>
struct ColumnSource {
  Column column;
  Make make;
  std::array<const char*, 2> from;  // SQL expressions, readsOf(make) of them
};

template <class Column>
constexpr ColumnSource<Column> selected(Column column, const char* sql) {
  return {column, Make::Selected, {sql, nullptr}};
}
template <class Column>
constexpr ColumnSource<Column> propostaOf(Column column, const char* number, const char* version) {
  return {column, Make::Proposta, {number, version}};
}
template <class Column>
constexpr ColumnSource<Column> rescisaoOf(Column column, const char* isoDay, const char* kind) {
  return {column, Make::Rescisao, {isoDay, kind}};
}
template <class Column>
constexpr ColumnSource<Column> blank(Column column) {
  return {column, Make::Blank, {nullptr, nullptr}};
}

// True when `sources` fill every column of the packet once, in packet order,
// and every composed column is a text field.
template <class Column, std::size_t N>
constexpr bool fillsInOrder(const ColumnSource<Column> (&sources)[N]) {
  if (N != wire::columnCount<Column>()) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(sources[i].column) != i) return false;
    if (sources[i].make != Make::Selected && wire::fieldOf(sources[i].column).kind != wire::FieldKind::String)
      return false;
    for (std::size_t k = 0; k < readsOf(sources[i].make); ++k)
      if (sources[i].from[k] == nullptr) return false;
  }
  return true;
}

// A packet's sources in the form a read uses them.
class PacketColumns {
 public:
  template <class Column, std::size_t N>
  explicit PacketColumns(const ColumnSource<Column> (&sources)[N]) : fields_(wire::descriptors(wire::shapeOf<Column>())) {
    for (const ColumnSource<Column>& s : sources) add(s.make, s.from);
  }

  // The SELECT list, "C.NMFANTCLIE, I.NRPROPOSFAS, ...", in packet order.
  const std::string& selectList() const { return select_; }
  const std::vector<wire::FieldDesc>& fields() const { return fields_; }
  // One packet row from one result row; the writer's row must be open.
  void writeRow(wire::PacketWriter& w, const Row& row) const;

 private:
  struct Step {
    Make make;
    wire::FieldKind kind;
    int at;  // the first SELECT column it reads
  };
  void add(Make make, const std::array<const char*, 2>& from);

  std::vector<wire::FieldDesc> fields_;
  std::vector<Step> steps_;
  std::string select_;
  int selected_ = 0;
};

}  // namespace server
