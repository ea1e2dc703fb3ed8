// The packet writer alone: a million rows shaped as GetLinhaProduto's (texts
// with and without accents, a date text, money and counts, nulls) written as
// the server writes an answer, into a buffer handed on (here: emptied) at
// every 128 KiB, against appending the very same bytes row by row into such a
// buffer: what is left between them is the writer's own work (escaping,
// checking UTF-8, numbers).
#pragma once

#include "wire/packet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_writer {

inline void run(std::size_t rows = 1000000) {
  using Clock = std::chrono::steady_clock;
  const std::vector<wire::FieldDesc> fields = {
      {"NMFANTCLIE", wire::FieldKind::String, 50, false}, {"PROPOSTA", wire::FieldKind::String, 24, false},
      {"RESCISAO", wire::FieldKind::String, 60, false},   {"DSREFEPROPOSFAS", wire::FieldKind::String, 60, false},
      {"NMLINPCLIE", wire::FieldKind::String, 50, false}, {"NRUSUALINPC", wire::FieldKind::Float, 0, false},
      {"IDTIPLINPC", wire::FieldKind::String, 1, false},  {"IDMPROCLINPC", wire::FieldKind::String, 1, false},
      {"IDLPROCLINPC", wire::FieldKind::String, 1, false}, {"DSCONTLINPRESC", wire::FieldKind::String, 1000, false},
      {"QTMINIMAFATLINP", wire::FieldKind::Float, 0, false}, {"VRLICENCUSOLINP", wire::FieldKind::Float, 0, false},
      {"VRMENSALIDALINP", wire::FieldKind::Float, 0, false}, {"CDCLIENTE", wire::FieldKind::String, 21, true},
      {"CDLINPCLIE", wire::FieldKind::String, 3, true}};
  const char* names[] = {"Padaria Central", "Mercado São João", "Açougue Irmãos Ribeiro", "Farmácia Popular"};
  const char* lines[] = {"Linha Gestão Comercial", "Linha Fiscal", "Módulo de Produção \"Plus\""};
  std::vector<std::string> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(std::to_string(100000 + i));
  constexpr std::size_t kChunk = 128u << 10;
  std::size_t total = 0;
  auto handOn = [&](std::string& out) {
    if (out.size() < kChunk) return;
    total += out.size();
    out.clear();
  };
  auto write = [&](std::string& out, bool chunked) {
    wire::PacketWriter w(out, fields);
    for (std::size_t r = 0; r < rows; ++r) {
      if (chunked) handOn(out);
      w.beginRow();
      w.string(names[r % 4]);
      w.string("P" + keys[r % 1000] + "/02");
      w.string("31/03/2021 - Inadimplência");
      w.string("Proposta comercial de renovação");
      w.string(lines[r % 3]);
      w.number(double(r % 250));
      w.string("A");
      w.string("S");
      w.string("N");
      if (r % 3)
        w.null();
      else
        w.string("Cliente encerrou a filial.");
      w.number(12);
      w.number(1234.56 + double(r % 97));
      w.number(double(r % 1000) * 0.01 + 310);
      w.string(keys[r % 1000]);
      w.string("001");
      w.endRow();
    }
    w.finish();
  };
  std::string packet;
  write(packet, false);
  std::string buffer;
  buffer.reserve(kChunk + (kChunk >> 2));
  double writeMs = 1e300, copyMs = 1e300;
  for (int round = 0; round < 3; ++round) {
    total = 0;
    buffer.clear();
    auto t = Clock::now();
    write(buffer, true);
    writeMs = std::min(writeMs, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    if (total + buffer.size() != packet.size()) std::fprintf(stderr, "the chunked packet differs in length\n");
    // The reference: the same bytes, appended a row's length at a time.
    const std::size_t rowBytes = packet.size() / rows;
    total = 0;
    buffer.clear();
    t = Clock::now();
    for (std::size_t at = 0; at < packet.size(); at += rowBytes) {
      handOn(buffer);
      buffer.append(packet, at, rowBytes);
    }
    copyMs = std::min(copyMs, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::printf("packet writer: %zu rows, %zu bytes\n", rows, packet.size());
  std::printf("%-46s %10.1f ms   reference %10.1f ms   ratio %5.2f\n", "packet writer (1,000,000 rows)", writeMs, copyMs,
              writeMs / copyMs);
  std::fflush(stdout);
}

}  // namespace bench_writer
