// Where a read's packet columns come from: the compile-time check of its
// sources, the SELECT list they make, and rows written by the declared kinds
// from a real result, on both engines.
#include "server_fixture.h"

#include "server/PacketColumns.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

using namespace testing_server;
using server::blank;
using server::ColumnSource;
using server::PacketColumns;
using server::propostaOf;
using server::rescisaoOf;
using server::selected;
using LP = wire::LinhaProduto;
using PL = wire::PesqLinhaProd;

namespace {

// The expressions name columns of a table aliased V, so whatever FROM text they are used with must
// supply that alias. Seven fields need just six expressions, because the blank one has no SQL
// behind it.
constexpr ColumnSource<PL> kPesq[] = {
    blank(PL::IDMARCADO),           selected(PL::IDLINHAPROD, "V.K"),   selected(PL::CDLINPCLIEINFOR, "V.I"),
    selected(PL::NMLINPCLIE, "V.N"), selected(PL::NRINSJURCLIE, "V.R"), selected(PL::NMFANTCLIE, "V.F"),
    selected(PL::IDTPIJURCLIE, "V.T"),
};

// A product-line packet over one VALUES row: (day, kind, users, minimum).
constexpr ColumnSource<LP> kLinha[] = {
    selected(LP::NMFANTCLIE, "'Padaria'"),
    propostaOf(LP::PROPOSTA, "'P100'", "'02'"),
    rescisaoOf(LP::RESCISAO, "V.D", "V.K"),
    selected(LP::DSREFEPROPOSFAS, "NULL"),
    selected(LP::NMLINPCLIE, "'Folha'"),
    selected(LP::NRUSUALINPC, "V.U"),
    selected(LP::IDTIPLINPC, "'P'"),
    selected(LP::IDMPROCLINPC, "'F'"),
    selected(LP::IDLPROCLINPC, "'M'"),
    selected(LP::DSCONTLINPRESC, "NULL"),
    selected(LP::QTMINIMAFATLINP, "V.Q"),
    selected(LP::VRLICENCUSOLINP, "3000.5"),
    selected(LP::VRMENSALIDALINP, "NULL"),
    selected(LP::CDCLIENTE, "'000001'"),
    selected(LP::CDLINPCLIE, "'1'"),
};

}  // namespace

TEST(PacketColumns, SourcesMustFillEveryColumnOnceInPacketOrder) {
  // Checked while compiling: a table that is incomplete or out of order stops the build here
  // before any query is made from it.
  static_assert(server::fillsInOrder(kPesq));
  static_assert(server::fillsInOrder(kLinha));
  // The order is right, but the last column, IDTPIJURCLIE, has no source.
  constexpr ColumnSource<PL> missing[] = {blank(PL::IDMARCADO),           selected(PL::IDLINHAPROD, "a"),
                                          selected(PL::CDLINPCLIEINFOR, "b"), selected(PL::NMLINPCLIE, "c"),
                                          selected(PL::NRINSJURCLIE, "d"),  selected(PL::NMFANTCLIE, "e")};
  // The length is right, but NMLINPCLIE and CDLINPCLIEINFOR have changed places. A check by count
  // alone would accept it, and the two texts would land in each other's fields.
  constexpr ColumnSource<PL> swapped[] = {blank(PL::IDMARCADO),          selected(PL::IDLINHAPROD, "a"),
                                          selected(PL::NMLINPCLIE, "c"),   selected(PL::CDLINPCLIEINFOR, "b"),
                                          selected(PL::NRINSJURCLIE, "d"), selected(PL::NMFANTCLIE, "e"),
                                          selected(PL::IDTPIJURCLIE, "f")};
  // A selected column needs an SQL expression; a null one is refused, while a blank column is fine
  // without any.
  constexpr ColumnSource<PL> noExpression[] = {blank(PL::IDMARCADO),          selected(PL::IDLINHAPROD, nullptr),
                                               selected(PL::CDLINPCLIEINFOR, "b"), selected(PL::NMLINPCLIE, "c"),
                                               selected(PL::NRINSJURCLIE, "d"), selected(PL::NMFANTCLIE, "e"),
                                               selected(PL::IDTPIJURCLIE, "f")};
  EXPECT_FALSE(server::fillsInOrder(missing));
  EXPECT_FALSE(server::fillsInOrder(swapped));
  EXPECT_FALSE(server::fillsInOrder(noExpression));
  // A composed text cannot fill a number field.
  ColumnSource<LP> numberAsText[std::size(kLinha)];
  // kLinha is constant, so the faulty table is made from a copy with one entry replaced.
  std::copy(std::begin(kLinha), std::end(kLinha), numberAsText);
  // The enum value serves as the index, which works because the table is in packet order.
  // NRUSUALINPC is a number field, and a text built as "a/b" has no place in it.
  numberAsText[static_cast<int>(LP::NRUSUALINPC)] = propostaOf(LP::NRUSUALINPC, "a", "b");
  EXPECT_FALSE(server::fillsInOrder(numberAsText));
}

TEST(PacketColumns, SelectListNamesEachSourceInPacketOrder) {
  EXPECT_EQ(PacketColumns(kPesq).selectList(), "V.K, V.I, V.N, V.R, V.F, V.T");  // the marker reads nothing
  // The fifteen sources give seventeen expressions, since the proposal and the rescission take two
  // each. A result column's index therefore drifts from its field's: NMLINPCLIE is field 4 but is
  // read from result column 6.
  EXPECT_EQ(PacketColumns(kLinha).selectList(),
            "'Padaria', 'P100', '02', V.D, V.K, NULL, 'Folha', V.U, 'P', 'F', 'M', NULL, V.Q, 3000.5, NULL, '000001', '1'");
}

class PacketColumnsRows : public ::testing::TestWithParam<std::string> {
 protected:
  // GTEST_SKIP leaves SetUp before the database is made, and GoogleTest then does not run the test
  // body, so the null pointer is not used.
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
    database = std::make_unique<TestDatabase>(GetParam());
  }
  // The packet `columns` write for the rows of `from`.
  wire::Packet packet(const PacketColumns& columns, const std::string& from) {
    // Filled by the writer while the rows come in, and complete only after finish, so decoding has
    // to wait until then.
    std::string out;
    wire::PacketWriter w(out, columns.fields());
    // The column list and the FROM text are joined as they stand; from must define the alias V
    // that the expressions refer to.
    database->db().acquire()->query("SELECT " + columns.selectList() + " FROM " + from, {},
                                    [&](const server::Row& row) {
                                      w.beginRow();
                                      columns.writeRow(w, row);
                                      w.endRow();
                                    });
    w.finish();
    return wire::decodePacket(out);
  }
  std::unique_ptr<TestDatabase> database;
};

TEST_P(PacketColumnsRows, RescissionTextsNumbersAndNulls) {
  // Four rows for four shapes of a rescission: day with kind, an empty kind, a null kind, and a
  // day that is not a date. The numbers vary alongside, so null and 0 both occur in number
  // columns.
  const wire::Packet p = packet(PacketColumns(kLinha),
                                "(SELECT '2021-03-31' AS D, 'Inadimplência' AS K, 25 AS U, 1.5 AS Q"
                                " UNION ALL SELECT '2021-03-31', '', NULL, 0"
                                " UNION ALL SELECT '2021-03-31', NULL, 7, NULL"
                                " UNION ALL SELECT 'sem data', 'Acordo', 0, 2) V");
  ASSERT_EQ(p.fields.size(), wire::columnCount<LP>());
  EXPECT_EQ(p.fields[static_cast<int>(LP::CDCLIENTE)].key, true);
  ASSERT_EQ(p.rows.size(), 4u);
  // Picks a value by its column name, using the enum value as the position in the row.
  auto at = [&](std::size_t row, LP column) { return p.rows[row][static_cast<int>(column)]; };
  // An empty and a null kind both leave the date alone, without " - ". A day that cannot be read
  // as a date is passed on as it is: 'sem data' with 'Acordo' gives "sem data - Acordo".
  const std::vector<std::string> rescisao{"31/03/2021 - Inadimplência", "31/03/2021", "31/03/2021", "sem data - Acordo"};
  for (std::size_t r = 0; r < p.rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(at(r, LP::PROPOSTA), wire::Value(std::string("P100/02")));
    EXPECT_EQ(at(r, LP::RESCISAO), wire::Value(rescisao[r]));
    // A default wire::Value is the null value, which differs from an empty string.
    EXPECT_EQ(at(r, LP::DSREFEPROPOSFAS), wire::Value());
    EXPECT_EQ(at(r, LP::VRLICENCUSOLINP), wire::Value(3000.5));
    EXPECT_EQ(at(r, LP::VRMENSALIDALINP), wire::Value());
  }
  EXPECT_EQ(at(0, LP::NRUSUALINPC), wire::Value(25.0));
  // A null number stays null and does not turn into 0.
  EXPECT_EQ(at(1, LP::NRUSUALINPC), wire::Value());
  EXPECT_EQ(at(0, LP::QTMINIMAFATLINP), wire::Value(1.5));
  EXPECT_EQ(at(2, LP::QTMINIMAFATLINP), wire::Value());
}

TEST_P(PacketColumnsRows, MarkerColumnTravelsEmpty) {
  const wire::Packet p =
      packet(PacketColumns(kPesq), "(SELECT '000001/1' AS K, 'L1' AS I, 'Folha' AS N, NULL AS R, 'Ana' AS F, 'F' AS T) V");
  ASSERT_EQ(p.rows.size(), 1u);
  // The blank column arrives as an empty text. NRINSJURCLIE below was NULL in the query and
  // arrives as null, so the two cases stay distinct on the wire.
  EXPECT_EQ(p.rows[0][static_cast<int>(PL::IDMARCADO)], wire::Value(std::string()));
  EXPECT_EQ(p.rows[0][static_cast<int>(PL::IDLINHAPROD)], wire::Value(std::string("000001/1")));
  EXPECT_EQ(p.rows[0][static_cast<int>(PL::NRINSJURCLIE)], wire::Value());
}

INSTANTIATE_TEST_SUITE_P(Backends, PacketColumnsRows, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
