// The record-set benchmarks' product-line packets: the columns they fill alike.
#pragma once

#include "wire/packet.h"
#include "wire/packets.h"

#include <cstdio>
#include <random>
#include <string>

namespace bench {

inline const wire::PacketShape& productLine() { return wire::shapeOf<wire::LinhaProduto>(); }
// The benchmarks' builders write the product-line values in packet order, one per field.
static_assert(wire::columnCount<wire::LinhaProduto>() == 15, "the packet builders must write the packet's fields");

// Writes row `row`'s columns from the proposal's reference to the key (the
// packet's fourth to last), drawing from `random` in column order. One row in
// ten gets a reason when `someReasons`; otherwise every reason is null and
// draws nothing.
inline void writeProductLineRest(wire::PacketWriter& w, std::mt19937& random, int row, bool someReasons) {
  static const char* lines[] = {"Gestão Comercial", "Folha de Pagamento", "Contabilidade", "Estoque e Compras"};
  static const char* codes = "LPMA";
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "Proposta comercial revisão %d", int(random() % 50));
  w.string(buffer);
  w.string(lines[random() % 4]);
  w.number(double(random() % 50 + 1));
  w.string(std::string(1, codes[random() % 4]));
  w.string(random() % 2 ? "F" : "M");
  w.string(random() % 2 ? "F" : "M");
  if (someReasons && random() % 10 == 0)
    w.string("Cliente encerrou as atividades da filial.");
  else
    w.null();
  w.number(double(random() % 10));
  w.number(double(random() % 10000000) / 100.0);
  w.number(double(random() % 1000000) / 100.0);
  std::snprintf(buffer, sizeof buffer, "%06d", row / 3);
  w.string(buffer);
  std::snprintf(buffer, sizeof buffer, "%d", row);
  w.string(buffer);
}

}  // namespace bench
