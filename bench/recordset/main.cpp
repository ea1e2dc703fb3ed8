// bench_recordset [rows]: builds a product-line-shaped packet (15 fields, text
// and numbers), then loads it into a RecordSet: streamed as an answer arrives
// (in the 4 KiB pieces the HTTP client hands over, with the answer's length
// known and not known) and from the whole text. Prints rows per second and
// the peak memory each load added (RSS high-water mark, reset before the
// load) against the packet's bytes, next to a bare decode of the same packet
// into columns, without the record set (the reference measured in this run), and the time to produce one grid page
// of display texts at scattered rows.
#include "support/process_memory.h"
#include "support/product_line_rows.h"
#include "support/timing.h"
#include "toolkit/RecordSet.h"
#include "wire/packet.h"
#include "wire/packet_stream.h"
#include "wire/packets.h"
#include "wire/rpc.h"
#include "wire/rpc_stream.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

using bench::productLine;
using bench::seconds;

std::string buildPacket(int rows) {
  static const char* names[] = {"Padaria Pão Quente", "Auto Peças Silva", "Farmácia São João", "Mercado Boa Vista",
                                "Clínica Vida Plena", "Construtora Horizonte", "Livraria Saber"};
  std::mt19937 random(42);
  std::string out;
  wire::PacketWriter w(out, wire::descriptors(productLine()));
  char buffer[128];
  for (int r = 0; r < rows; ++r) {
    w.beginRow();
    w.string(names[random() % 7]);
    std::snprintf(buffer, sizeof buffer, "%06d/%02d", int(random() % 999999), int(random() % 10));
    w.string(buffer);
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/20%02d - Rescisão contratual", int(random() % 28 + 1),
                  int(random() % 12 + 1), int(random() % 20 + 5));
    w.string(buffer);
    bench::writeProductLineRest(w, random, r, true);
    w.endRow();
  }
  w.finish();
  return out;
}

void declare(toolkit::RecordSet& set) {
  set.declareFields(productLine());
  for (int i = 0; i < set.fieldCount(); ++i)
    if (set.field(i).fieldName().startsWith("VR")) set.field(i).setDisplayFormat("###,##0.00");
}

// The answer as TNetConnection receives it: in the HTTP client's pieces.
wire::Payload streamed(const std::string& answer, bool lengthKnown) {
  wire::rpc::ResponseStream stream;
  if (lengthKnown) stream.expectBytes(answer.size());
  constexpr std::size_t kPiece = 4096;
  for (std::size_t at = 0; at < answer.size(); at += kPiece)
    stream.feed(answer.data() + at, std::min(kPiece, answer.size() - at));
  wire::rpc::StreamedResponse r = stream.finish();
  if (!r.ok || !r.payload.isPacket()) {
    std::fprintf(stderr, "bench_recordset: the answer did not decode as a packet\n");
    std::exit(1);
  }
  return std::move(r.payload);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::string packet = buildPacket(rows);
  const double mb = double(packet.size()) / (1 << 20);
  std::printf("packet: %d rows, %.1f MiB\n", rows, mb);

  // The faster of two runs: the second reuses the memory the first freed, so
  // that the figure is the decoding, not the system handing out fresh pages.
  auto t = std::chrono::steady_clock::now();
  double decodeOnly = 0;
  std::size_t decodedRows = 0;
  for (int run = 0; run < 2; ++run) {
    t = std::chrono::steady_clock::now();
    decodedRows = wire::decodePacketColumns(packet).rows;
    const double took = seconds(t);
    decodeOnly = run == 0 ? took : std::min(decodeOnly, took);
  }
  std::printf("reference, bare decode (the whole text into columns, no record set): %.3f s  (%.0f rows/s, %zu rows)\n",
              decodeOnly, rows / decodeOnly, decodedRows);

  std::string answer = wire::rpc::encodeResult("1", packet);
  enum Form { StreamedKnown, StreamedUnknown, WholeText };
  const char* names[] = {"streamed, length known:", "streamed, chunked:", "from the whole text:"};
  for (Form form : {StreamedKnown, StreamedUnknown, WholeText}) {
    // What the previous load freed goes back to the system first, or this
    // load would reuse it unseen.
    malloc_trim(0);
    toolkit::RecordSet set;
    declare(set);
    const long before = bench::statusKb("VmRSS");
    bench::resetPeak();
    t = std::chrono::steady_clock::now();
    if (form == WholeText)
      set.loadPacket(std::string_view(packet));
    else
      set.loadPacket(streamed(answer, form == StreamedKnown));
    const double load = seconds(t);
    const long peak = bench::statusKb("VmHWM");
    const long after = bench::statusKb("VmRSS");
    const double peakRatio = double(peak - before) * 1024 / double(packet.size());
    const double keptRatio = double(after - before) * 1024 / double(packet.size());
    std::printf("load %-24s %.3f s  (%.0f rows/s, %.2fx the bare decode)  peak +%.1f MiB = %.2fx packet, kept +%.1f MiB "
                "= %.2fx packet%s\n",
                names[form], load, rows / load, load / decodeOnly, (peak - before) / 1024.0, peakRatio,
                (after - before) / 1024.0, keptRatio, peakRatio <= 1.3 ? "" : "  ** over 1.3x **");

    // one grid page (40 rows x 15 fields) of display texts at scattered rows
    std::mt19937 random(7);
    t = std::chrono::steady_clock::now();
    std::size_t chars = 0;
    const int pages = 200;
    for (int p = 0; p < pages; ++p) {
      const int top = int(random() % std::max(1, rows - 40));
      for (int r = top; r < std::min(rows, top + 40); ++r) {
        toolkit::RecordSet::RowScope scope(set, r);
        for (int c = 0; c < set.fieldCount(); ++c) chars += set.field(c).displayText().size();
      }
    }
    const double page = seconds(t) / pages;
    std::printf("  one page of cells: %.3f ms (%.4fx the bare decode)  [%zu chars]\n", page * 1000, page / decodeOnly,
                chars);
  }
  return 0;
}
