// The three lookups: clients and services from the local SQLite database,
// product lines from a real mrv-server, and the registration-number masks.
#include "test_filter_support.h"

#include "wire/keylist.h"

#include <QSqlError>
#include <QSqlQuery>

using filtertest::date;
using filtertest::FilterTest;

namespace {

// Each test gets a fresh dialog from the fixture, but the server, its database file and the local
// database setting last for the whole suite. A test that changes one of these either puts it back
// itself or leaves the change to the tests that run after it.
class FilterLookups : public FilterTest {
 protected:
  // Every row's value of a field, read without moving the cursor.
  static QStringList column(const toolkit::RecordSet& set, const QString& field, bool display = false) {
    QStringList values;
    // One field reference serves the whole loop: the field reads its value from the row that the
    // RowScope selects, so the scope has to stay alive until the value has been copied into the
    // list.
    const toolkit::Field& f = set.fieldByName(field);
    for (int r = 0; r < set.recordCount(); ++r) {
      toolkit::RecordSet::RowScope scope(set, r);
      values << (display ? f.displayText() : f.asString());
    }
    return values;
  }
  // Writes codes in the quoted form that the dialog's lists hold, so a test can both seed a list
  // with it and compare a list against it.
  static QString keys(const QStringList& list) {
    std::vector<std::string> k;
    for (const QString& s : list) k.push_back(s.toStdString());
    return QString::fromStdString(wire::formatKeyList(k));
  }

  // The defaults are values no opened list would report. If the pick list never comes up, rows
  // stays -1, and a check for 0 rows fails instead of passing by accident.
  struct Seen {
    QString caption, emptyText;
    int rows = -1;
    bool emptyShown = false;
  };
  // Runs a lookup button's click; inside the pick list records what it shows,
  // lets `act` mark rows, then accepts (or cancels).
  Seen lookup(TBtnPesquisa* button, const std::function<void(framework::TfrmPesquisaLista*)>& act = {}, bool accept = false) {
    Seen seen;
    // Scheduled before the click, since the click is expected to return once the pick list has
    // closed. The callback writes to the local `seen` by reference, so it must have run before
    // this method returns.
    whenPickList([&](framework::TfrmPesquisaLista* pick) {
      seen.caption = pick->caption();
      seen.emptyText = pick->lblVazio->text();
      seen.rows = pick->rowCount();
      seen.emptyShown = pick->lblVazio->isVisible();
      // Runs after the values above are taken, so Seen describes the list as it opened, not as
      // `act` left it.
      if (act) act(pick);
      if (accept)
        pick->accept();
      else
        pick->cancel();
    });
    button->click();
    return seen;
  }
};

TEST_F(FilterLookups, ProductLineSourceDeclaresItsFieldsInOrder) {
  struct Decl {
    const char* name;
    // The size is the field's declared length and the width is the one it is displayed with. They
    // can differ: IDMARCADO holds 41 characters but shows 3.
    int size;
    const char* label;
    int width;
    bool visible;
    bool readOnly;
  };
  const Decl expected[] = {
      {"IDMARCADO", 41, "IDMARCADO", 3, true, true},        {"IDLINHAPROD", 41, "IDLINHAPROD", 41, false, true},
      {"CDLINPCLIEINFOR", 20, "Código", 25, true, false},  {"NMLINPCLIE", 50, "Nome", 50, true, false},
      {"NRINSJURCLIE", 20, "Inscrição", 25, true, false},  {"NMFANTCLIE", 50, "Nome Fantasia", 50, true, false},
      {"IDTPIJURCLIE", 1, "IDTPIJURCLIE", 1, false, false},
  };
  const toolkit::RecordSet* set = dlg()->cdsPesqLinhaProd;
  // Fatal on purpose: the loop indexes `expected` by field position, so an extra field would read
  // past the end of the array.
  ASSERT_EQ(set->fieldCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < set->fieldCount(); ++i) {
    const toolkit::Field& f = set->field(i);
    const Decl& d = expected[i];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(f.fieldName(), QString::fromUtf8(d.name));
    EXPECT_EQ(f.kind(), wire::FieldKind::String);
    EXPECT_EQ(f.size(), d.size);
    EXPECT_EQ(f.displayLabel(), QString::fromUtf8(d.label));
    EXPECT_EQ(f.displayWidth(), d.width);
    EXPECT_EQ(f.visible(), d.visible);
    EXPECT_EQ(f.readOnly(), d.readOnly);
  }
  // The fields are declared before any data is loaded, so they can be checked without asking the
  // server.
  EXPECT_FALSE(set->active());
  EXPECT_EQ(dlg()->dtsLinhaProduto->dataSet(), set);
}

// Opens the same lookup twice and adds a client in between through another connection. A list kept
// from the first opening would lack the new row.
TEST_F(FilterLookups, ClientLookupReadsTheTableAgainAndPicksTheNewClient) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    const Seen first = lookup(d->btpCliente);
    EXPECT_EQ(first.caption, QStringLiteral("Cliente"));
    EXPECT_EQ(first.emptyText, QStringLiteral("Não há cliente cadastrado."));
    // Inside these lambdas a fatal assertion returns from the lambda alone. showDialog still
    // closes the dialog, and the checks after it still run.
    ASSERT_GT(first.rows, 0);
    EXPECT_TRUE(d->stLCliente.isEmpty());  // cancelled

    {
      // A connection of its own name leaves the one the application uses untouched. The inserted
      // row stays in the suite's database, so later tests should not count on a fixed number of
      // clients.
      QSqlDatabase rw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rw"));
      rw.setDatabaseName(server_->dbPath());
      ASSERT_TRUE(rw.open());
      QSqlQuery insert(rw);
      insert.prepare(QStringLiteral("INSERT INTO CLIENTE (CDCLIENTE, NRINSJURCLIE, NMFANTCLIE, IDTPIJURCLIE, "
                                    "NMRAZSOCCLIE) VALUES (?, ?, ?, ?, ?)"));
      // The values are bound by position, so their order has to follow the column list of the
      // INSERT.
      for (const char* v : {"ZZNOVO", "00000000191", "Cliente Novo", "F", "Cliente Novo da Silva"})
        insert.addBindValue(QString::fromUtf8(v));
      ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
      rw.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery object still using a connection when it is removed,
    // which is why both live in the block that ends above.
    QSqlDatabase::removeDatabase(QStringLiteral("rw"));

    const Seen second = lookup(
        d->btpCliente,
        [&](framework::TfrmPesquisaLista* pick) {
          // Finds the row by its code because the place of the new client depends on the query's
          // order. The row number fits the pick list as long as both show the same records in the
          // same order.
          const int row = int(column(*d->qryCliente->Query(), QStringLiteral("CDCLIENTE")).indexOf("ZZNOVO"));
          ASSERT_GE(row, 0);
          pick->toggle(row);
        },
        true);
    EXPECT_EQ(second.rows, first.rows + 1);
    EXPECT_EQ(d->stLCliente, QStringLiteral("'ZZNOVO'"));
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterLookups, ServiceLookupStartsFromTheCurrentListAndLeavesTheMarkedKeys) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLServico, Qt::LeftButton);
    d->qryServico->Open();
    const QStringList codes = column(*d->qryServico->Query(), QStringLiteral("CDTIPOSERV"));
    ASSERT_GE(codes.size(), 3);
    // Seeds the list with the third code, so the pick list should open with row 2, and no other,
    // marked.
    d->stLServico = keys({codes[2]});
    bool startedMarked = false;
    const Seen seen = lookup(
        d->btpServico,
        [&](framework::TfrmPesquisaLista* pick) {
          // Read before the toggle, which would raise the count to 2.
          startedMarked = pick->isMarked(2) && pick->markedCount() == 1;
          pick->toggle(0);
        },
        true);
    EXPECT_TRUE(startedMarked);
    EXPECT_EQ(seen.caption, QStringLiteral("Serviço"));
    EXPECT_EQ(seen.emptyText, QStringLiteral("Não há serviço cadastrado."));
    EXPECT_EQ(seen.rows, codes.size());
    // The keys come out in row order, not in the order of marking: row 0 was marked last and still
    // stands first.
    EXPECT_EQ(d->stLServico, keys({codes[0], codes[2]}));
  });
}

TEST_F(FilterLookups, ProductLinesFollowTheClientChoiceAsTheRadiosSetIt) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    d->stLCliente = QStringLiteral("'de uma carga'");
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    const Seen all = lookup(d->btpLinhaProduto);
    // With all clients chosen, the lookup replaces the leftover list with a single space and sets
    // the "T" flag. With a client list chosen, the flag holds the space and the list stays.
    EXPECT_EQ(d->stLCliente, QStringLiteral(" "));
    EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
    EXPECT_EQ(all.caption, QStringLiteral("Linha de Produto"));
    EXPECT_EQ(all.emptyText, QStringLiteral("Não há produto cadastrado."));
    ASSERT_GT(all.rows, 0);
    EXPECT_EQ(all.rows, d->cdsPesqLinhaProd->recordCount());

    // One client's product lines: that client's registration number on every row.
    const QString number = column(*d->cdsPesqLinhaProd, QStringLiteral("NRINSJURCLIE")).first();
    d->qryCliente->Open();
    const QStringList numbers = column(*d->qryCliente->Query(), QStringLiteral("NRINSJURCLIE"));
    // Both columns come from the same record set, so a position in one is the same client in the
    // other.
    const QString client = column(*d->qryCliente->Query(), QStringLiteral("CDCLIENTE"))[numbers.indexOf(number)];
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    d->stLCliente = keys({client});
    const Seen one = lookup(d->btpLinhaProduto, [&](framework::TfrmPesquisaLista* pick) { pick->toggle(0); }, true);
    EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
    EXPECT_EQ(d->stLCliente, keys({client}));
    EXPECT_GT(one.rows, 0);
    // Needs demo data in which more than one client has product lines; otherwise both counts would
    // be equal.
    EXPECT_LT(one.rows, all.rows);
    // removeDuplicates returns how many entries it removed. Five rows sharing one number lose
    // four, so rows - 1 means that a single number is left.
    EXPECT_EQ(column(*d->cdsPesqLinhaProd, QStringLiteral("NRINSJURCLIE")).removeDuplicates(), one.rows - 1);
    EXPECT_EQ(d->stLProduto, keys({column(*d->cdsPesqLinhaProd, QStringLiteral("IDLINHAPROD")).first()}));

    // A list naming no client: no product line, and the pick list says so.
    d->stLCliente = QStringLiteral("'nao existe'");
    const Seen none = lookup(d->btpLinhaProduto);
    EXPECT_EQ(none.rows, 0);
    EXPECT_TRUE(none.emptyShown);

    QTest::mouseClick(d->rbtTCliente, Qt::LeftButton);
    // Called for its effect on the client fields: the list that named no client must give way to
    // the "all" values, checked after the dialog has closed.
    lookup(d->btpLinhaProduto);
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
  // Never closed before: the values the lookup wrote stay after the close.
  EXPECT_EQ(d->stLCliente, QStringLiteral(" "));
  EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
}

TEST_F(FilterLookups, RegistrationNumbersShowThroughTheMaskOfTheirPersonKind) {
  TfrmFiltroContResc* d = dlg();
  {
    // Fills the set by hand, without the server, so that the numbers and person kinds are known
    // exactly.
    toolkit::RecordSet::Loader load(*d->cdsPesqLinhaProd);
    std::vector<wire::FieldDesc> fields;
    for (const char* name : {"IDMARCADO", "IDLINHAPROD", "CDLINPCLIEINFOR", "NMLINPCLIE", "NRINSJURCLIE", "NMFANTCLIE",
                             "IDTPIJURCLIE"})
      fields.push_back({name, wire::FieldKind::String});
    load.fields(fields);
    struct Row {
      const char* number;
      const char* kind;
    };
    for (const Row& r : {Row{"12345678909", "F"}, Row{"11222333000181", "J"}, Row{"", "F"}}) {
      load.beginRow();
      // Column 4 is NRINSJURCLIE and column 6 is IDTPIJURCLIE in the name list above, so
      // reordering that list means changing these indexes. The other columns get a filler.
      for (std::size_t c = 0; c < fields.size(); ++c) load.string(c, c == 4 ? r.number : c == 6 ? r.kind : "x");
      load.endRow();
    }
    load.commit();
  }
  const QStringList shown = column(*d->cdsPesqLinhaProd, QStringLiteral("NRINSJURCLIE"), true);
  // An empty number still shows the blank mask of its kind, while its raw value below stays empty.
  EXPECT_EQ(shown, QStringList({QStringLiteral("123.456.789-09"), QStringLiteral("11.222.333/0001-81"),
                                QStringLiteral("___.___.___-__")}));
  EXPECT_EQ(column(*d->cdsPesqLinhaProd, QStringLiteral("NRINSJURCLIE")),
            QStringList({QStringLiteral("12345678909"), QStringLiteral("11222333000181"), QString()}));
  // The edit text is masked as well.
  EXPECT_EQ(d->cdsPesqLinhaProd->fieldByName(QStringLiteral("NRINSJURCLIE")).text(), QStringLiteral("123.456.789-09"));

  // The client query: both kinds from the demo database.
  d->qryCliente->Open();
  const toolkit::RecordSet& clientes = *d->qryCliente->Query();
  const QStringList kinds = column(clientes, QStringLiteral("IDTPIJURCLIE"));
  const QStringList raw = column(clientes, QStringLiteral("NRINSJURCLIE"));
  const QStringList masked = column(clientes, QStringLiteral("NRINSJURCLIE"), true);
  // The first row of each kind. indexOf gives -1 when there is none, and the assertions below stop
  // the test before that is used as an index.
  const qsizetype f = kinds.indexOf(QStringLiteral("F")), j = kinds.indexOf(QStringLiteral("J"));
  ASSERT_GE(f, 0);
  ASSERT_GE(j, 0);
  EXPECT_EQ(raw[f].size(), 11);
  EXPECT_EQ(raw[j].size(), 14);
  // Eleven digits split 3-3-3-2, and the fourteen of the other kind 2-3-3-4-2, as in
  // 11.222.333/0001-81.
  EXPECT_EQ(masked[f], raw[f].left(3) + "." + raw[f].mid(3, 3) + "." + raw[f].mid(6, 3) + "-" + raw[f].mid(9));
  EXPECT_EQ(masked[j], raw[j].left(2) + "." + raw[j].mid(2, 3) + "." + raw[j].mid(5, 3) + "/" + raw[j].mid(8, 4) + "-" +
                           raw[j].mid(12));
}

TEST_F(FilterLookups, APickListClosingOverADialogShownAgainKeepsTheTypedDates) {
  TfrmFiltroContResc* d = dlg();
  // Shows and closes the dialog once, so that the next showing is a repeated one, with boidCriado
  // already set.
  showDialog([] {});
  ASSERT_TRUE(Cli_mrv52801::boidCriado);
  showDialog([&] {
    typeDate(d->depDtRescIni, date(3, 3, 2003));
    typeDate(d->depDtRescFin, date(4, 4, 2004));
    // The product-line lookup asks the server first (for all clients here).
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    lookup(d->btpLinhaProduto, [](framework::TfrmPesquisaLista* pick) { pick->toggle(0); }, true);
    EXPECT_EQ(d->depDtRescIni->Text(), date(3, 3, 2003));
    EXPECT_EQ(d->depDtRescFin->Text(), date(4, 4, 2004));
    EXPECT_TRUE(d->rbtLLinhaProd->isChecked());
    EXPECT_TRUE(d->btpLinhaProduto->isEnabled());
    EXPECT_FALSE(EmptyString(d->stLProduto));
    // Kept to prove further down that picking a client leaves the product lines already picked as
    // they were.
    const QString lines = d->stLProduto;

    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    d->qryCliente->Open();
    const QString first = column(*d->qryCliente->Query(), QStringLiteral("CDCLIENTE")).first();
    lookup(d->btpCliente, [](framework::TfrmPesquisaLista* pick) { pick->toggle(0); }, true);
    // The dialog is active again with what was typed, and the pick is stored.
    EXPECT_EQ(d->depDtRescIni->Text(), date(3, 3, 2003));
    EXPECT_EQ(d->depDtRescFin->Text(), date(4, 4, 2004));
    EXPECT_TRUE(d->rbtLCliente->isChecked());
    EXPECT_FALSE(d->rbtTCliente->isChecked());
    EXPECT_TRUE(d->btpCliente->isEnabled());
    EXPECT_EQ(d->stTCliente, QStringLiteral(" "));
    EXPECT_EQ(d->stLCliente, keys({first}));
    EXPECT_TRUE(d->rbtLLinhaProd->isChecked());
    EXPECT_EQ(d->stLProduto, lines);
  });
  EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FilterLookups, FailuresEndTheLookupAndKeepTheLists) {
  TfrmFiltroContResc* d = dlg();
  showDialog([&] {
    QTest::mouseClick(d->rbtLCliente, Qt::LeftButton);
    d->stLCliente = QStringLiteral("'C1'");
    // Points the local database at a path beside the real one, so that the lookup's query fails.
    dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), server_->dbPath() + QStringLiteral(".ausente"));
    // Clicked directly rather than through lookup(), which would schedule a callback for a pick
    // list that must not appear.
    d->btpCliente->click();
    // The setting is made once for the suite and SetUp does not repeat it, so it has to be
    // restored here for the tests that follow.
    dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), server_->dbPath());
    EXPECT_EQ(pickList(), nullptr);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.first().isEmpty());
    EXPECT_EQ(d->stLCliente, QStringLiteral("'C1'"));

    // A server of the test's own, started and then killed, leaves a port that no longer answers,
    // while the suite's shared server keeps running.
    testsupport::ServerProcess down;
    down.kill();
    pointAt(down);
    d->stLProduto = QStringLiteral("'L1'");
    QTest::mouseClick(d->rbtTCliente, Qt::LeftButton);
    QTest::mouseClick(d->rbtLLinhaProd, Qt::LeftButton);
    d->btpLinhaProduto->click();
    pointAt(*server_);
    // The reports add up within a test: one from the client lookup and one from this one.
    EXPECT_EQ(reports.size(), 2);
    EXPECT_FALSE(framework::BusyIndicatorShown());
    // The failed lookup keeps the product list, though the client choice has already moved from
    // 'C1' to all clients, as the next two checks show.
    EXPECT_EQ(d->stLProduto, QStringLiteral("'L1'"));
    EXPECT_EQ(d->stTCliente, QStringLiteral("T"));
    EXPECT_EQ(d->stLCliente, QStringLiteral(" "));
  });
}

}  // namespace
