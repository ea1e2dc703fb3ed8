/*
 * Turns a packet's column sources into a SELECT list and one step per column, then replays those
 * steps on each result row to write its fields in packet order.
 */
#include "server/PacketColumns.h"

namespace server {

namespace {

// "YYYY-MM-DD" to "dd/mm/aaaa"; any other text is returned as it is.
std::string isoToDisplayDate(std::string_view iso) {
  // Only the first ten characters count: "2021-03-31 10:00" gives "31/03/2021", without the time.
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return std::string(iso);
  std::string s;
  s.reserve(10);
  s.append(iso.substr(8, 2)).append("/").append(iso.substr(5, 2)).append("/").append(iso.substr(0, 4));
  return s;
}

}  // namespace

void PacketColumns::add(Make make, const std::array<const char*, 2>& from) {
  // The steps so far give this column's packet index, while selected_ gives its first SELECT
  // position. The two drift apart: after a Proposta at 0, which reads 0 and 1, the next column
  // reads from 2.
  steps_.push_back({make, fields_.at(steps_.size()).kind, selected_});
  for (std::size_t k = 0; k < readsOf(make); ++k) {
    if (selected_++) select_ += ", ";
    select_ += from[k];
  }
}

void PacketColumns::writeRow(wire::PacketWriter& w, const Row& row) const {
  for (const Step& step : steps_) {
    const int at = step.at;
    switch (step.make) {
      case Make::Selected:
        // Null goes out only from this case; composed columns always write text.
        if (row.isNull(at))
          w.null();
        else if (step.kind == wire::FieldKind::String)
          w.string(row.text(at));
        else
          w.number(row.number(at));
        break;
      case Make::Proposta: {
        std::string s(row.text(at));
        s += '/';
        s += row.text(at + 1);
        w.string(s);
        break;
      }
      case Make::Rescisao: {
        std::string s = isoToDisplayDate(row.text(at));
        if (!row.isNull(at + 1) && !row.text(at + 1).empty()) {
          s += " - ";
          s += row.text(at + 1);
        }
        w.string(s);
        break;
      }
      case Make::Blank: w.string(""); break;
    }
  }
}

}  // namespace server
