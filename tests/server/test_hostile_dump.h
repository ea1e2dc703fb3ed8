// What the hostile and concurrency suites compare: every row of every table,
// in key order, each value tagged with its kind, as one text.
#pragma once

#include "server/Database.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_server {

// Builds one SELECT per table, sorted by its key columns, and appends each row to a single string,
// so the order in which rows were stored does not show in the text. The table list and the key
// widths are parallel lists read by the same index. All tables are read through one acquired
// connection.
inline std::string dumpDatabase(server::Database& db) {
  // table, columns (the key first, which is also the order of the rows)
  static const std::vector<std::pair<std::string, std::vector<std::string>>> tables{
      {"CLIENTE", {"CDCLIENTE", "NRINSJURCLIE", "NMFANTCLIE", "IDTPIJURCLIE", "NMRAZSOCCLIE"}},
      {"TIPOSERV", {"CDTIPOSERV", "NMTIPOSERV"}},
      {"LINPRODCLIE",
       {"CDCLIENTE", "CDLINPCLIE", "IDLINHAPROD", "CDLINPCLIEINFOR", "NMLINPCLIE", "IDTIPLINPC", "IDMPROCLINPC",
        "IDLPROCLINPC"}},
      {"PROPOSTAFAS", {"NRPROPOSFAS", "NRVERPROPFAS", "CDCLIENTE", "DSREFEPROPOSFAS", "DTPROPOSFAS"}},
      {"CONTLINPROD",
       {"CDCLIENTE", "CDLINPCLIE", "NRPROPOSFAS", "NRVERPROPFAS", "NRUSUALINPC", "QTMINIMAFATLINP", "VRLICENCUSOLINP",
        "VRMENSALIDALINP"}},
      {"CONTSERV",
       {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT", "DSLOCALCONT", "IDTIPOCOBRCONT", "VRPEACHECONT",
        "QTSERVCONT", "VRHORACLIE", "VRDEHORACONT", "VREXCEDCONT"}},
      {"RESCLINPROD", {"CDCLIENTE", "CDLINPCLIE", "DTRESCLINP", "DSTIPORESC", "DSCONTLINPRESC"}},
      {"RESCSERV",
       {"NRPROPOSFAS", "NRVERPROPFAS", "CDTIPOSERV", "NRSERVCONT", "DTRESCSERV", "DSTIPORESC", "DSCONTSERVRESC"}},
  };
  // Entry t counts the leading columns of tables[t] that form its key, so a table added above
  // needs its number at the same position. CONTSERV, the sixth, is sorted by its first four
  // columns.
  static const std::vector<std::size_t> keyWidth{1, 1, 2, 2, 2, 4, 2, 4};
  std::string out;
  auto c = db.acquire();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const auto& [table, columns] = tables[t];
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    sql += " FROM " + table + " ORDER BY ";
    for (std::size_t i = 0; i < keyWidth[t]; ++i) sql += std::string(i ? ", " : "") + columns[i];
    out += "== " + table + "\n";
    c->query(sql, {}, [&](const server::Row& row) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const int col = static_cast<int>(i);
        // A null becomes a tab and N, while an empty text becomes a tab and T0:, so the two stay
        // distinct.
        if (row.isNull(col)) {
          out += "\tN";
        } else {
          const std::string_view text = row.text(col);
          // The length prefix keeps texts that hold tabs or line breaks unambiguous: "ab" is
          // written as T2:ab.
          out += "\tT" + std::to_string(text.size()) + ":";
          out.append(text);
        }
      }
      out += '\n';
    });
  }
  return out;
}

}  // namespace testing_server
