// Small packets and record sets for the record-set and control tests.
#pragma once

#include "toolkit/RecordSet.h"
#include "wire/packet.h"

#include <string>
#include <vector>

namespace testsupport {

// Services-like rows: key NRSERV (text), a name, a reason, a value.
inline std::string servicePacket(const std::vector<std::vector<wire::Value>>& rows) {
  wire::Packet p;
  p.fields = {{"NRSERV", wire::FieldKind::String, 3, true},
              {"NMSERV", wire::FieldKind::String, 80, false},
              {"DSMOTIVO", wire::FieldKind::String, 1000, false},
              {"VRHORA", wire::FieldKind::Float, 0, false},
              {"EXTRA", wire::FieldKind::String, 5, false}};
  // Each row is copied, so the value appended for EXTRA leaves the caller's rows alone; callers
  // pass four values and the packet carries five.
  for (auto row : rows) {
    row.push_back(std::string("x"));
    p.rows.push_back(row);
  }
  return wire::encodePacket(p);
}

// Only the middle row has a reason, the others hold null. The third value, -1234.567, exercises
// sign, grouping and rounding at once.
inline std::string threeServices() {
  return servicePacket({{std::string("001"), std::string("Suporte"), std::monostate{}, 150.0},
                        {std::string("002"), std::string("Treinamento"), std::string("Antigo motivo"), 99.5},
                        {std::string("003"), std::string("Consultoria"), std::monostate{}, -1234.567}});
}

// Declares four of the packet's five fields: EXTRA stays undeclared, so loading meets a column the
// set does not know. The limit of 1000 on DSMOTIVO is the one the memo tests press against.
inline void declareServiceFields(toolkit::RecordSet& set) {
  set.addField("NRSERV", wire::FieldKind::String, 3);
  set.addField("NMSERV", wire::FieldKind::String, 80).setDisplayLabel("Serviço");
  set.addField("DSMOTIVO", wire::FieldKind::String, 1000);
  auto& value = set.addField("VRHORA", wire::FieldKind::Float);
  value.setDisplayFormat("###,##0.00");
  value.setEditFormat("###,##0.00");
}

}  // namespace testsupport
