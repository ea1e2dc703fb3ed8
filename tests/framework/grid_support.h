// A base grid screen over a small local set, for the grid tests: a name, a
// coded column shown as words, a formatted value, an unformatted quantity.
#pragma once

#include "framework/TfrmPadraoGrid.h"
#include "wire/packet.h"

#include <QTemporaryDir>

#include <memory>

namespace gridtest {

inline std::string packet(const std::vector<std::vector<wire::Value>>& rows) {
  wire::Packet p;
  p.fields = {{"NRSERV", wire::FieldKind::String, 3, true},
              {"NMSERV", wire::FieldKind::String, 80, false},
              {"IDTIPO", wire::FieldKind::String, 1, false},
              {"VRHORA", wire::FieldKind::Float, 0, false},
              {"QTHORAS", wire::FieldKind::Float, 0, false}};
  p.rows = rows;
  return wire::encodePacket(p);
}

inline std::string fixtureRows() {
  using S = std::string;
  return packet({{S("001"), S("Suporte; remoto"), S("H"), 1234.5, 2.0},
                 {S("002"), S("Treino \"básico\""), S("F"), std::monostate{}, 0.25},
                 {S("003"), S("Consultoria"), S("H"), -0.5, std::monostate{}}});
}

struct Screen {
  std::unique_ptr<TfrmPadraoGrid> form;
  toolkit::RecordSet* set;

  explicit Screen(const QString& code = QStringLiteral("TST001")) : form(std::make_unique<TfrmPadraoGrid>()) {
    form->lblCodTela->setText(code);
    set = new toolkit::RecordSet(form.get());
    set->addField("NRSERV", wire::FieldKind::String, 3);
    set->addField("NMSERV", wire::FieldKind::String, 80).setDisplayLabel("Serviço");
    toolkit::Field& tipo = set->addField("IDTIPO", wire::FieldKind::String, 1);
    tipo.onGetText = [](toolkit::Field& f, QString& text, bool) {
      text = f.asString() == "H" ? QStringLiteral("Vr. Hora") : QStringLiteral("Vr. Fixo");
    };
    toolkit::Field& valor = set->addField("VRHORA", wire::FieldKind::Float);
    valor.setDisplayFormat("###,##0.00");
    set->addField("QTHORAS", wire::FieldKind::Float);
    form->dtsPadrao->setDataSet(set);
    form->dbgPadrao->clearColumns();
    form->dbgPadrao->addColumn("NMSERV", 120);
    form->dbgPadrao->addColumn("IDTIPO", 70, "Modalidade");
    form->dbgPadrao->addColumn("VRHORA", 90, "Vr.Hora", Qt::AlignRight);
    form->dbgPadrao->addColumn("QTHORAS", 60, "Qt.Horas");
    form->runCreate();
  }
  void load(const std::string& json = fixtureRows()) { set->loadPacket(json); }
};

// The user's config folder, private to the test.
struct ConfigHome {
  QTemporaryDir dir;
  QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  ConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
  ~ConfigHome() { qputenv("XDG_CONFIG_HOME", saved); }
};

}  // namespace gridtest
