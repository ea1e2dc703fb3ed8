// bench_sort [rows]: a product-line-shaped record set of a million rows,
// sorted up by each kind of column the grids show (a text of many distinct
// values, a text where every value differs, a dated text, words for codes, a
// number), then down. Each line: the time of RecordSet::setSortOrder (the
// keys made for the column, then the index), the reference (std::sort of the
// column's raw values: the bytes of its texts, its numbers; no collation, no
// dates, no words), and the ratio.
#include "support/product_line_rows.h"
#include "support/timing.h"
#include "toolkit/RecordSet.h"
#include "wire/packet.h"
#include "wire/packets.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::productLine;
using bench::seconds;

// About 20,000 client names (first names, surnames and a branch, with
// accents and both cases), a distinct proposal per row, rescission dates over
// twenty years with their kind.
std::string buildPacket(int rows) {
  static const char* first[] = {"Padaria", "Auto Peças", "Farmácia", "Mercado", "Clínica", "Construtora", "Livraria",
                                "Ótica", "Açougue", "Escola", "Hotel", "Posto", "Distribuidora", "Estúdio",
                                "Oficina", "Sapataria", "Lanchonete", "Drogaria", "Imobiliária", "Gráfica"};
  static const char* second[] = {"São João", "Boa Vista", "Silva", "Horizonte", "Vida Plena", "Saber", "Água Viva",
                                 "do Povo", "Central", "ÉLITE", "Três Irmãos", "Bom Preço", "Ipê", "Aurora",
                                 "Estrela", "Paraíso", "Nova Era", "Real", "União", "Progresso"};
  static const char* kinds[] = {"Rescisão contratual", "Acordo", "Inadimplência", "Encerramento"};
  std::mt19937 random(42);
  std::string out;
  wire::PacketWriter w(out, wire::descriptors(productLine()));
  char buffer[160];
  for (int r = 0; r < rows; ++r) {
    w.beginRow();
    std::snprintf(buffer, sizeof buffer, "%s %s %d", first[random() % 20], second[random() % 20], int(random() % 50));
    w.string(buffer);
    std::snprintf(buffer, sizeof buffer, "%d/%02d", r * 7 % 999983 + 1, int(random() % 10));
    w.string(buffer);
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/20%02d - %s", int(random() % 28 + 1), int(random() % 12 + 1),
                  int(random() % 20 + 5), kinds[random() % 4]);
    w.string(buffer);
    bench::writeProductLineRest(w, random, r, false);
    w.endRow();
  }
  w.finish();
  return out;
}

// std::sort of the raw values, with the rows' indices as a grid index would.
double referenceSort(const toolkit::RecordSet& set, const toolkit::Field& field) {
  const int rows = set.recordCount();
  const int column = field.index();
  std::vector<int> order(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) order[std::size_t(r)] = r;
  const auto t = std::chrono::steady_clock::now();
  if (field.kind() == wire::FieldKind::String) {
    std::vector<std::string_view> values(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) values[std::size_t(r)] = set.storedText(r, column).value_or(std::string_view());
    std::sort(order.begin(), order.end(), [&](int a, int b) { return values[std::size_t(a)] < values[std::size_t(b)]; });
  } else {
    std::vector<double> values(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) values[std::size_t(r)] = set.storedNumber(r, column).value_or(0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return values[std::size_t(a)] < values[std::size_t(b)]; });
  }
  return seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  toolkit::RecordSet set;
  set.declareFields(productLine());
  set.fieldByName("VRMENSALIDALINP").setDisplayFormat("###,##0.00");
  set.fieldByName("IDTIPLINPC").onGetText = [](toolkit::Field& f, QString& text, bool) {
    const QString code = f.asString();
    if (code == "L") text = QStringLiteral("Produto - Locação");
    if (code == "P") text = QStringLiteral("Pto. Acesso - LU/Manutenção");
    if (code == "M") text = QStringLiteral("Produto - LU/Manutenção");
    if (code == "A") text = QStringLiteral("Pto. Acesso - Locação");
  };
  std::string packet = buildPacket(rows);
  set.loadPacket(packet);
  std::printf("record set: %d rows\n", set.recordCount());

  struct Column {
    const char* name;
    const char* what;
  } columns[] = {{"NMFANTCLIE", "Cliente (text, ~20,000 distinct)"},
                 {"PROPOSTA", "Proposta (text, every row distinct)"},
                 {"RESCISAO", "Rescisão (leading date, then text)"},
                 {"IDTIPLINPC", "Tipo (words for 4 codes)"},
                 {"VRMENSALIDALINP", "Vr.Mensal (number)"}};
  double slowest = 0;
  for (const Column& c : columns) {
    const toolkit::Field& field = set.fieldByName(c.name);
    const double reference = referenceSort(set, field);
    for (bool down : {false, true}) {
      const auto t = std::chrono::steady_clock::now();
      set.setSortOrder({QString::fromLatin1(c.name), down});
      const double sort = seconds(t);
      slowest = std::max(slowest, sort);
      // Padded by characters, not bytes: the titles have accents.
      const QByteArray what = QString::fromUtf8(c.what).leftJustified(38).toUtf8();
      std::printf("sort %s %-5s %7.1f ms  (reference std::sort of the raw values %7.1f ms, %.2fx)\n", what.constData(),
                  down ? "down" : "up", sort * 1000, reference * 1000, sort / reference);
    }
  }
  set.setSortOrder({});
  std::printf("slowest sort of %d rows: %.1f ms%s\n", rows, slowest * 1000, slowest < 0.5 ? "" : "  ** not under 0.5 s **");
  return 0;
}
