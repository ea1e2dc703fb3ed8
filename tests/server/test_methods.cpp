// The five methods over real HTTP, on SQLite and (when a cluster is given) on
// PostgreSQL, against the small hand-made seed of server_fixture.cpp.
#include "server_fixture.h"

#include "wire/changeset.h"
#include "wire/keylist.h"
#include "wire/packet.h"

#include <gtest/gtest.h>

using namespace testing_server;
using wire::Packet;

namespace {

// The helpers here share one pattern: a call goes through server, its answer is checked at once,
// and the test gets plain strings or a decoded packet to compare. Checks inside a helper are
// EXPECT_ ones wherever it returns a value, because the ASSERT_ macros of GoogleTest compile only
// in functions returning void.
class Methods : public SeededServerTest {
 protected:
  // A refused call is recorded as a failure with its body, and an empty packet comes back, so the
  // test goes on to its own checks instead of decoding a result that is not there.
  Packet read(const std::string& method, const std::vector<std::string>& params) {
    auto r = server->call(method, params);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.rpc.ok) << r.body;
    return r.rpc.ok ? wire::decodePacket(r.rpc.result) : Packet{};
  }
  // The reverse of read: success is the failure here. A refusal must also carry a message, so a
  // code without text fails even when the code is the expected one.
  int errorOf(const std::string& method, const std::vector<std::string>& params) {
    auto r = server->call(method, params);
    EXPECT_FALSE(r.rpc.ok) << r.body;
    EXPECT_FALSE(r.rpc.message.empty());
    return r.rpc.code;
  }
  // Meant for text fields. Whatever is not a string, a number as much as a null, comes out as
  // "<null>", so number fields are read with std::get<double> on the row instead.
  std::vector<std::string> column(const Packet& p, const std::string& name) {
    std::size_t i = 0;
    while (i < p.fields.size() && p.fields[i].name != name) ++i;
    std::vector<std::string> out;
    // The search stops at the end when no field has that name. The test then fails with the name,
    // and the empty result keeps the loop below from indexing past a row.
    if (i == p.fields.size()) {
      ADD_FAILURE() << "no field " << name;
      return out;
    }
    for (const auto& row : p.rows)
      out.push_back(std::holds_alternative<std::string>(row[i]) ? std::get<std::string>(row[i]) : "<null>");
    return out;
  }
  // The arguments go out in the method's own order: client list and its flag, product line list
  // and its flag, first and last day. With the flag "T" the list beside it is ignored; with " "
  // the list decides. The rows come back in answer order as "client/line", for example "000001/2",
  // so one comparison covers both content and order.
  std::vector<std::string> linhas(const std::string& lc, const std::string& tc, const std::string& lp,
                                  const std::string& tp, double ini, double fin) {
    const Packet p = read("GetLinhaProduto", {js(lc), js(tc), js(lp), js(tp), num(ini), num(fin)});
    auto cli = column(p, "CDCLIENTE"), lin = column(p, "CDLINPCLIE");
    // Both columns come from the same packet, so entry i of each belongs to the same row.
    for (std::size_t i = 0; i < cli.size(); ++i) cli[i] += "/" + lin[i];
    return cli;
  }
  // Reads the base table itself, not a method's answer, so a store is checked against what was
  // really written. "<absent>" survives when no row matches, because the callback then does not
  // run; "<null>" means the row is there without a reason.
  std::string reasonOf(const std::string& client, const std::string& line) {
    std::string out = "<absent>";
    database->db().acquire()->query("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE = ? AND CDLINPCLIE = ?",
                                    {client, line}, [&](const server::Row& r) {
                                      out = r.isNull(0) ? "<null>" : std::string(r.text(0));
                                    });
    return out;
  }
  // Builds a change set with a single change. The old reason is written as null whatever the table
  // holds, and the tests count on that being accepted: the second round of
  // StoreIsReadBackAndIdempotent sends it over a reason already stored.
  std::string reasonChange(const std::string& client, const std::string& line, const std::string& reason) {
    return R"({"changes":[{"key":{"CDCLIENTE":)" + js(client) + R"(,"CDLINPCLIE":)" + js(line) +
           R"(},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":)" + js(reason) + "}}]}";
  }

};

// One row of an expected field table. The size has a meaning for text fields alone; Float entries
// carry 0 as a filler that is not compared.
struct Expected {
  const char* name;
  wire::FieldKind kind;
  int size;
  bool key;
};

// Compares by position, so a swapped pair of fields fails as surely as a missing one. The count is
// asserted first because the loop indexes p.fields by the expected length; that assertion leaves
// this function, not the test that called it.
void expectFields(const Packet& p, const std::vector<Expected>& expected) {
  ASSERT_EQ(p.fields.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Names the field in the failure message, since the checks below would otherwise show just two
    // differing values.
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(p.fields[i].name, expected[i].name);
    EXPECT_EQ(p.fields[i].kind, expected[i].kind);
    if (expected[i].kind == wire::FieldKind::String) {
      EXPECT_EQ(p.fields[i].size, expected[i].size);
    }
    EXPECT_EQ(p.fields[i].key, expected[i].key);
  }
}

constexpr auto S = wire::FieldKind::String;
constexpr auto F = wire::FieldKind::Float;

TEST_P(Methods, LinhaProdutoHasItsFifteenFieldsAndComposedTexts) {
  // Both lists are blank and both flags are "T", so neither list filters. Days 0 to 60000 span the
  // whole seed: in this count 2022-01-01 is day 44562.
  const Packet p = read("GetLinhaProduto", {js(""), js("T"), js(""), js("T"), num(0), num(60000)});
  expectFields(p, {{"NMFANTCLIE", S, 50, false},     {"PROPOSTA", S, 25, false},      {"RESCISAO", S, 67, false},
                   {"DSREFEPROPOSFAS", S, 100, false}, {"NMLINPCLIE", S, 50, false},  {"NRUSUALINPC", F, 0, false},
                   {"IDTIPLINPC", S, 1, false},      {"IDMPROCLINPC", S, 1, false},   {"IDLPROCLINPC", S, 1, false},
                   {"DSCONTLINPRESC", S, 1000, false}, {"QTMINIMAFATLINP", F, 0, false}, {"VRLICENCUSOLINP", F, 0, false},
                   {"VRMENSALIDALINP", F, 0, false}, {"CDCLIENTE", S, 21, true},      {"CDLINPCLIE", S, 20, true}});
  // Rescinded rows only, ordered by client name; the client without a rescission is absent.
  ASSERT_EQ(p.rows.size(), 3u);
  // The two Padaria Central rows are separate product lines of one client, so the name repeats
  // once for each rescission.
  EXPECT_EQ(column(p, "NMFANTCLIE"), (std::vector<std::string>{"Mercado O'Brien", "Padaria Central", "Padaria Central"}));
  // The numbers below are positions in the field table above: 1 is PROPOSTA, 2 RESCISAO, 5
  // NRUSUALINPC, 9 DSCONTLINPRESC and 11 VRLICENCUSOLINP. Moving a field there means renumbering
  // here.
  const auto& row = p.rows[2];
  // Proposal number and version travel as one text: number P100 and version 02 give "P100/02".
  EXPECT_EQ(std::get<std::string>(row[1]), "P100/02");
  EXPECT_EQ(std::get<std::string>(row[2]), "31/03/2021 - Inadimplência");
  EXPECT_EQ(std::get<std::string>(row[3]), "Proposta 100 versão 2");
  EXPECT_EQ(std::get<double>(row[5]), 25.0);
  EXPECT_EQ(std::get<std::string>(row[6]), "P");
  EXPECT_EQ(std::get<std::string>(row[9]), "Motivo antigo");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(row[10]));  // minimum quantity not set
  EXPECT_EQ(std::get<double>(row[11]), 3000.0);
}

TEST_P(Methods, ServicoHasItsSeventeenFieldsAndKeys) {
  const Packet p = read("GetServico", {js(""), js("T"), js(""), js("T"), num(0), num(60000)});
  // The last four fields form the key together. SetDescServico needs all four to find a row, which
  // is why they travel although PROPOSTA already shows the first two joined.
  expectFields(p, {{"NMFANTCLIE", S, 50, false},     {"PROPOSTA", S, 25, false},      {"RESCISAO", S, 67, false},
                   {"DSREFEPROPOSFAS", S, 100, false}, {"NMTIPOSERV", S, 80, false},  {"DSLOCALCONT", S, 250, false},
                   {"IDTIPOCOBRCONT", S, 1, false},  {"VRPEACHECONT", F, 0, false},   {"QTSERVCONT", F, 0, false},
                   {"DSCONTSERVRESC", S, 1000, false}, {"VRHORACLIE", F, 0, false},   {"VRDEHORACONT", F, 0, false},
                   {"VREXCEDCONT", F, 0, false},     {"NRPROPOSFAS", S, 20, true},    {"NRVERPROPFAS", S, 2, true},
                   {"CDTIPOSERV", S, 3, true},       {"NRSERVCONT", S, 3, true}});
  ASSERT_EQ(p.rows.size(), 4u);
  EXPECT_EQ(column(p, "NMFANTCLIE"),
            (std::vector<std::string>{"Ana Souza", "Mercado O'Brien", "Padaria Central", "Padaria Central"}));
  EXPECT_EQ(column(p, "RESCISAO")[3], "31/03/2021");  // no rescission kind: the date alone
  // The client name cannot tell the two Padaria Central rows apart, but this flag differs in all
  // four rows, so it pins down the complete order.
  EXPECT_EQ(column(p, "IDTIPOCOBRCONT"), (std::vector<std::string>{"X", "P", "H", "F"}));
  // Row 2 is the one with flag "H", and position 11 is VRDEHORACONT.
  EXPECT_EQ(std::get<double>(p.rows[2][11]), 150.0);
}

TEST_P(Methods, PesqLinhaProdListsTheClientsProductLines) {
  // This method takes a list and its flag but no date range, and it is not limited to rescinded
  // lines: 000003/1 is listed here, while FailedStoreAppliesNothing relies on that same line
  // having no rescission.
  Packet p = read("GetPesqLinhaProd", {js("'000001','000003'"), js(" ")});
  expectFields(p, {{"IDMARCADO", S, 41, false}, {"IDLINHAPROD", S, 41, true}, {"CDLINPCLIEINFOR", S, 20, false},
                   {"NMLINPCLIE", S, 50, false}, {"NRINSJURCLIE", S, 20, false}, {"NMFANTCLIE", S, 50, false},
                   {"IDTPIJURCLIE", S, 1, false}});
  EXPECT_EQ(column(p, "IDLINHAPROD"), (std::vector<std::string>{"000003/1", "000001/2", "000001/1"}));
  EXPECT_EQ(column(p, "IDMARCADO"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(column(p, "IDTPIJURCLIE"), (std::vector<std::string>{"F", "J", "J"}));
  // "T" ignores the list; a blank flag with a blank list selects nothing.
  EXPECT_EQ(read("GetPesqLinhaProd", {js("'000003'"), js("T")}).rows.size(), 4u);
  EXPECT_EQ(read("GetPesqLinhaProd", {js(" "), js(" ")}).rows.size(), 0u);
}

TEST_P(Methods, ListsFilterClientsProductLinesAndServices) {
  // The client list alone decides here, since the product line flag is "T". Client 000002 also has
  // a rescinded line in this range and must stay out.
  EXPECT_EQ(linhas("'000001'", " ", "", "T", 0, 60000), (std::vector<std::string>{"000001/1", "000001/2"}));
  // The list names 000001/2 first, yet 000002/1 leads the answer: the rows follow the client's
  // name (Mercado O'Brien before Padaria Central), not the order of the list.
  EXPECT_EQ(linhas("", "T", "'000001/2','000002/1'", " ", 0, 60000),
            (std::vector<std::string>{"000002/1", "000001/2"}));
  EXPECT_EQ(linhas("'000001'", " ", "'000002/1'", " ", 0, 60000), std::vector<std::string>{});
  // A key holding a comma goes through the list intact.
  const Packet s = read("GetServico", {js(""), js("T"), js(wire::formatKeyList({"A,B", "TRE"})), js(" "), num(0), num(60000)});
  // Had the list been split at its commas, "A,B" would have become two keys and its service would
  // be missing from this answer.
  EXPECT_EQ(column(s, "CDTIPOSERV"), (std::vector<std::string>{"A,B", "TRE"}));
  const Packet byClient = read("GetServico", {js("'000003'"), js(" "), js(""), js("T"), num(0), num(60000)});
  EXPECT_EQ(column(byClient, "NRPROPOSFAS"), std::vector<std::string>{"P300"});
}

TEST_P(Methods, DateRangeTakesWholeDaysAtBothEnds) {
  struct Case {
    double ini, fin;
    std::vector<std::string> rows;
  };
  // The seed's lines fall on three days: 000001/1 on 10 March, 000001/2 on 31 March and 000002/1
  // on 1 April. The fraction of a bound is a time of day and is dropped, so kMar10 + 0.75 still
  // starts on the 10th, while kMar31 - 0.01 is a moment on the 30th and leaves the 31st out.
  const std::vector<Case> cases{
      {kMar10, kMar31, {"000001/1", "000001/2"}},           // both ends inclusive
      {kMar10 + 0.75, kMar31 + 0.99, {"000001/1", "000001/2"}},  // a time of day does not cut the day
      {kMar10 + 1, kMar31 - 0.01, {}},                      // the day before the end is not the end
      {kMar31, kApr01, {"000002/1", "000001/2"}},
      {kApr01 + 1, kApr01 + 400, {}},
      {kApr01, kMar10, {}},                                 // an inverted range selects nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ini) + ".." + std::to_string(c.fin));
    EXPECT_EQ(linhas("", "T", "", "T", c.ini, c.fin), c.rows);
  }
  // The same day at both ends selects that one day, and the services follow the same rule as the
  // product lines.
  const Packet s = read("GetServico", {js(""), js("T"), js(""), js("T"), num(kJan01_2019), num(kJan01_2019)});
  EXPECT_EQ(column(s, "NRPROPOSFAS"), std::vector<std::string>{"P300"});
}

TEST_P(Methods, StoreIsReadBackAndIdempotent) {
  // The quotes, the semicolon and the accent must survive JSON, the database and the way back
  // unchanged.
  const std::string set = reasonChange("000001", "1", "Cliente fechou a loja; ligar para \"Sr. José\".");
  // The second round sends the identical change over the stored reason. It must succeed and still
  // report one applied change, so a client may repeat a store whose answer it did not receive.
  for (int round = 0; round < 2; ++round) {
    auto r = server->call("SetDescResi", {set});
    ASSERT_TRUE(r.rpc.ok) << r.body;
    EXPECT_EQ(r.rpc.result, R"({"applied":1})");
    EXPECT_EQ(reasonOf("000001", "1"), "Cliente fechou a loja; ligar para \"Sr. José\".");
  }
  EXPECT_EQ(reasonOf("000001", "2"), "Motivo antigo");  // other rows untouched
  // Reads the reason back through the method as well, since the base table checked above is not
  // what the client gets to see.
  const Packet p = read("GetLinhaProduto", {js("'000001'"), js(" "), js("'000001/1'"), js(" "), num(0), num(60000)});
  EXPECT_EQ(column(p, "DSCONTLINPRESC"), std::vector<std::string>{"Cliente fechou a loja; ligar para \"Sr. José\"."});
  // The change set may also arrive as a JSON text; a null reason clears it.
  auto cleared = server->call(
      "SetDescResi", {js(R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},)"
                         R"("old":{"DSCONTLINPRESC":"Cliente fechou a loja; ligar para \"Sr. José\"."},)"
                         R"("new":{"DSCONTLINPRESC":null}}]})")});
  ASSERT_TRUE(cleared.rpc.ok) << cleared.body;
  // Clearing leaves a real null in the column, not an empty text.
  EXPECT_EQ(reasonOf("000001", "1"), "<null>");
}

TEST_P(Methods, ServiceStoreUsesTheFourPartKey) {
  // The service type "A,B" is part of the key, so the comma has to pass through the change set as
  // plain text too.
  const std::string set =
      R"({"changes":[{"key":{"NRPROPOSFAS":"P200","NRVERPROPFAS":"01","CDTIPOSERV":"A,B","NRSERVCONT":"001"},)"
      R"("old":{"DSCONTSERVRESC":null},"new":{"DSCONTSERVRESC":"Fusão com o grupo."}}]})";
  auto r = server->call("SetDescServico", {set});
  ASSERT_TRUE(r.rpc.ok) << r.body;
  const Packet p = read("GetServico", {js("'000002'"), js(" "), js(""), js("T"), num(0), num(60000)});
  // Comparing the whole column also shows that client 000002 has a single rescinded service in the
  // answer.
  EXPECT_EQ(column(p, "DSCONTSERVRESC"), std::vector<std::string>{"Fusão com o grupo."});
}

TEST_P(Methods, FailedStoreAppliesNothing) {
  // This change is valid on its own. It is sent ahead of every faulty one below, so its row shows
  // whether a refused set left anything behind.
  const std::string good = R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"novo"}})";
  struct Case {
    const char* what;
    std::string change;
    int code;
  };
  // Each faulty change breaks one rule. A line that exists but is not rescinded gets the same code
  // as a line that does not exist, because a reason lives in the rescission row. The long reason
  // has 1001 characters, one above the limit of 1000.
  const std::vector<Case> cases{
      {"unknown row", R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"9"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}})",
       wire::rpc::UnknownRow},
      {"not rescinded", R"({"key":{"CDCLIENTE":"000003","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}})",
       wire::rpc::UnknownRow},
      {"other column", R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"2"},"old":{"VRMENSALIDALINP":250},"new":{"VRMENSALIDALINP":1}})",
       wire::rpc::ReadOnlyColumn},
      {"key column", R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"2"},"old":{"CDCLIENTE":"000001"},"new":{"CDCLIENTE":"000002"}})",
       wire::rpc::ReadOnlyColumn},
      {"reason too long", R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"2"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":")" +
                              std::string(1001, 'a') + "\"}}",
       wire::rpc::ReasonTooLong},
      {"half a key", R"({"key":{"CDCLIENTE":"000001"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}})", wire::rpc::InvalidParams},
      {"number as reason", R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"2"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":5}})",
       wire::rpc::InvalidParams},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The valid change comes first on purpose. With the faulty one in front, a store that simply
    // stopped at the first error would pass as well.
    EXPECT_EQ(errorOf("SetDescResi", {R"({"changes":[)" + good + "," + c.change + "]}"}), c.code);
    // The valid change aimed at this row, and its "novo" must not have stayed.
    EXPECT_EQ(reasonOf("000001", "1"), "<null>");
    EXPECT_EQ(reasonOf("000001", "2"), "Motivo antigo");
  }
  // An unchanged other column travelling along is not a change.
  auto ok = server->call("SetDescResi",
                         {R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"2"},)"
                          R"("old":{"NMLINPCLIE":"Folha","DSCONTLINPRESC":"Motivo antigo"},)"
                          R"("new":{"NMLINPCLIE":"Folha","DSCONTLINPRESC":"ok"}}]})"});
  // NMLINPCLIE has the same value in old and new, so it does not count as an attempt to write a
  // read-only column; the VRMENSALIDALINP case above, going from 250 to 1, does.
  EXPECT_TRUE(ok.rpc.ok) << ok.body;
}

TEST_P(Methods, ReasonLimitCountsCharactersNotBytes) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += "ç";  // 2000 bytes, 1000 characters
  auto r = server->call("SetDescResi", {reasonChange("000001", "1", thousand)});
  ASSERT_TRUE(r.rpc.ok) << r.body;
  // The full text comes back, so at the limit nothing was cut, neither by characters nor by bytes.
  EXPECT_EQ(reasonOf("000001", "1"), thousand);
  // One more character makes 1001 and is refused, which places the limit exactly between the two
  // calls.
  EXPECT_EQ(errorOf("SetDescResi", {reasonChange("000001", "1", thousand + "a")}), wire::rpc::ReasonTooLong);
}

TEST_P(Methods, InjectionAttemptsAreJustKeysAndTexts) {
  const std::string attack = "000001') OR 1=1 --";
  // formatKeyList turns the whole text, its quote included, into one list entry. It is then
  // compared as a client code, matches none, and gives an empty answer, not an error.
  EXPECT_EQ(linhas(wire::formatKeyList({attack}), " ", "", "T", 0, 60000), std::vector<std::string>{});
  // Here the text goes out without formatKeyList. What follows the first closing quote is neither
  // a comma nor the end, so the list is refused before any row is looked for.
  EXPECT_EQ(errorOf("GetLinhaProduto", {js("'x' OR '1'='1'"), js(" "), js(""), js("T"), num(0), num(60000)}),
            wire::rpc::BadKeyList);
}

TEST_P(Methods, InjectionInAChangeSetChangesNothing) {
  const std::string set =
      R"({"changes":[{"key":{"CDCLIENTE":"000001' OR '1'='1","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]})";
  // The key part is compared as a whole value. No client has that code, so the result is an
  // unknown row and not client 000001.
  EXPECT_EQ(errorOf("SetDescResi", {set}), wire::rpc::UnknownRow);
  const std::string evil = "'); DELETE FROM RESCLINPROD; --";
  ASSERT_TRUE(server->call("SetDescResi", {reasonChange("000001", "1", evil)}).rpc.ok);
  // Text that reads like SQL is a valid reason and has to be stored letter by letter.
  EXPECT_EQ(reasonOf("000001", "1"), evil);
  EXPECT_EQ(reasonOf("000001", "2"), "Motivo antigo");
  // All three rescinded lines are still there, so the statement inside the reason did not run.
  EXPECT_EQ(linhas("", "T", "", "T", 0, 60000).size(), 3u);
}

TEST_P(Methods, BadRequestsGetTheirCodes) {
  struct Case {
    const char* what;
    std::string body;
    int code;
  };
  // The shared start of the requests below, ending right after the method key. Each case adds the
  // quoted method name, the params and the closing brace.
  const std::string m = R"({"jsonrpc":"2.0","id":3,"method":)";
  const std::vector<Case> cases{
      {"not JSON", "{\"jsonrpc\":\"2.0\",", wire::rpc::ParseError},
      {"version 1", R"({"jsonrpc":"1.0","id":1,"method":"GetServico","params":[]})", wire::rpc::InvalidRequest},
      {"no method", R"({"jsonrpc":"2.0","id":1,"params":[]})", wire::rpc::InvalidRequest},
      {"params by an unknown name", m + R"("GetPesqLinhaProd","params":{"a":1}})", wire::rpc::InvalidParams},
      {"params neither a list nor an object", m + R"("GetPesqLinhaProd","params":"T"})", wire::rpc::InvalidRequest},
      {"unknown method", m + R"("DropEverything","params":[]})", wire::rpc::MethodNotFound},
      {"too few", m + R"("GetLinhaProduto","params":["","T","","T",1]})", wire::rpc::InvalidParams},
      {"too many", m + R"("GetPesqLinhaProd","params":["","T",""]})", wire::rpc::InvalidParams},
      {"number for text", m + R"("GetPesqLinhaProd","params":[1,"T"]})", wire::rpc::InvalidParams},
      {"text for date", m + R"("GetServico","params":["","T","","T","2021-01-01",2]})", wire::rpc::InvalidParams},
      {"bad flag", m + R"("GetPesqLinhaProd","params":["","X"]})", wire::rpc::InvalidParams},
      {"bad list", m + R"("GetPesqLinhaProd","params":["'001','00",""]})", wire::rpc::BadKeyList},
      {"list without quotes", m + R"("GetLinhaProduto","params":["001"," ","","T",1,2]})", wire::rpc::BadKeyList},
      {"change set not an object", m + R"("SetDescResi","params":[[1]]})", wire::rpc::InvalidParams},
      {"change set text not JSON", m + R"("SetDescResi","params":["changes"]})", wire::rpc::InvalidParams},
      {"change set without changes", m + R"("SetDescResi","params":[{"x":1}]})", wire::rpc::InvalidParams},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = server->post(c.body);
    // An error of the protocol or of the method still travels with HTTP status 200; the code in
    // the body tells what went wrong. The oversized body in the next test is answered with 413
    // instead.
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.rpc.ok) << r.body;
    EXPECT_EQ(r.rpc.code, c.code) << r.rpc.message;
  }
  // The answer carries the request's id back.
  EXPECT_NE(server->post(m + R"("Nope","params":[]})").body.find("\"id\":3"), std::string::npos);
}

TEST_P(Methods, BodyTooLargeIs413WithAJsonRpcError) {
  // The options are a copy, so the small limit applies to this second server and the fixture's own
  // server keeps its limit.
  server::HttpOptions small = TestServer::quiet();
  small.maxBody = 2000;
  // Both servers work on the same database, which lets reasonOf check that the refused request
  // wrote nothing.
  TestServer limited(database->db(), small);
  // The reason alone is 5000 bytes, well over the 2000 allowed for the whole body. It also exceeds
  // the reason limit, so getting BodyTooLarge shows that the size is judged first.
  auto r = limited.call("SetDescResi", {reasonChange("000001", "1", std::string(5000, 'x'))});
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.rpc.code, wire::rpc::BodyTooLarge) << r.body;
  EXPECT_EQ(reasonOf("000001", "1"), "<null>");
  // A small request afterwards shows that the limited server keeps answering once it has refused
  // one.
  EXPECT_TRUE(limited.call("GetPesqLinhaProd", {js(""), js("T")}).rpc.ok);
}

TEST_P(Methods, HealthAnswersWhileTheDatabaseDoes) { EXPECT_EQ(server->health(), 200); }

// Each value is what GetParam returns in the tests, and the lambda makes it the end of the test's
// name, as in Backends/Methods.StoreIsReadBackAndIdempotent/sqlite. GoogleTest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, Methods, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
