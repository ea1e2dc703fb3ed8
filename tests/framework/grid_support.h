// A base grid screen over a small local set, for the grid tests: a name, a
// coded column shown as words, a formatted value, an unformatted quantity.
#pragma once

#include "framework/GridPages.h"
#include "framework/TfrmPadraoGrid.h"
#include "toolkit/DataMemo.h"
#include "wire/packet.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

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

// The grid's set of the fixture: its fields dressed as a screen would.
inline toolkit::RecordSet* fixtureSet(QObject* owner) {
  auto* set = new toolkit::RecordSet(owner);
  set->addField("NRSERV", wire::FieldKind::String, 3);
  set->addField("NMSERV", wire::FieldKind::String, 80).setDisplayLabel("Serviço");
  toolkit::Field& tipo = set->addField("IDTIPO", wire::FieldKind::String, 1);
  tipo.onGetText = [](toolkit::Field& f, QString& text, bool) {
    text = f.asString() == "H" ? QStringLiteral("Vr. Hora") : QStringLiteral("Vr. Fixo");
  };
  set->addField("VRHORA", wire::FieldKind::Float).setDisplayFormat("###,##0.00");
  set->addField("QTHORAS", wire::FieldKind::Float);
  return set;
}

inline void declareColumns(toolkit::DataGrid* grid) {
  grid->clearColumns();
  grid->addColumn("NMSERV", 120);
  grid->addColumn("IDTIPO", 70, "Modalidade");
  grid->addColumn("VRHORA", 90, "Vr.Hora", Qt::AlignRight);
  grid->addColumn("QTHORAS", 60, "Qt.Horas");
}

struct Screen {
  std::unique_ptr<TfrmPadraoGrid> form;
  toolkit::RecordSet* set;

  explicit Screen(const QString& code = QStringLiteral("TST001")) : form(std::make_unique<TfrmPadraoGrid>()) {
    form->lblCodTela->setText(code);
    set = fixtureSet(form.get());
    form->dtsPadrao->setDataSet(set);
    declareColumns(form->dbgPadrao);
    form->runCreate();
  }
  void load(const std::string& json = fixtureRows()) { set->loadPacket(json); }
};

// A page control of two tabs, each a grid over a set of the fixture's fields,
// described as pages: what the parts of a grid screen work on, without the
// screen.
struct TwoPages {
  struct Tab {
    TTabSheet* sheet;
    toolkit::RecordSet* set;
    toolkit::DataSource* source;
    toolkit::DataGrid* grid;
  };
  QWidget window;
  TPageControl* control = new TPageControl(&window, QStringLiteral("pgcTeste"));
  framework::GridPages pages{control};
  Tab first = tab("tshPrimeira", "&Primeira", "dbgPrimeira");
  Tab second = tab("tshSegunda", "Segunda", "dbgSegunda");

  TwoPages() {
    pages.set({.sheet = first.sheet, .source = first.source, .grid = first.grid});
    pages.set({.sheet = second.sheet, .source = second.source, .grid = second.grid});
  }

 private:
  Tab tab(const char* sheetName, const char* caption, const char* gridName) {
    Tab t;
    t.sheet = new TTabSheet(QString::fromLatin1(sheetName), QString::fromUtf8(caption));
    control->addPage(t.sheet);
    t.set = fixtureSet(&window);
    t.source = new toolkit::DataSource(&window);
    t.source->setDataSet(t.set);
    t.grid = new toolkit::DataGrid(t.sheet);
    t.grid->setObjectName(QString::fromLatin1(gridName));
    t.grid->setDataSource(t.source);
    declareColumns(t.grid);
    (new QVBoxLayout(t.sheet))->addWidget(t.grid);
    return t;
  }
};

// The user's config folder, private to the test.
struct ConfigHome {
  QTemporaryDir dir;
  QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  ConfigHome() { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
  ~ConfigHome() { qputenv("XDG_CONFIG_HOME", saved); }
};

}  // namespace gridtest
