// What a store does with a change whose row another user has stored since:
// raw change sets over real HTTP, on SQLite and (when a cluster is given) on
// PostgreSQL. A change carries the reason its client's edit started from
// (`old`) and the one it wants (`new`); the row's reason now decides.
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace testing_server;
namespace rpc = wire::rpc;

namespace {

using Reason = std::optional<std::string>;
const Reason null = std::nullopt;

std::string json(const Reason& r) { return r ? js(*r) : "null"; }

// Rows of the seed: two product lines of "Padaria Central" and one service.
struct ProductLine {
  const char* client;
  const char* line;
};
const ProductLine kRow0{"000001", "1"};  // "Gestão Comercial", no reason
const ProductLine kRow1{"000001", "2"};  // "Folha de Pagamento", "Motivo antigo"

std::string lineChange(const ProductLine& row, const Reason& from, const Reason& to) {
  return R"({"key":{"CDCLIENTE":)" + js(row.client) + R"(,"CDLINPCLIE":)" + js(row.line) +
         R"(},"old":{"DSCONTLINPRESC":)" + json(from) + R"(},"new":{"DSCONTLINPRESC":)" + json(to) + "}}";
}

// P100/01, "Implantação de sistema", item 001: no reason in the seed.
std::string serviceChange(const Reason& from, const Reason& to) {
  return R"({"key":{"NRPROPOSFAS":"P100","NRVERPROPFAS":"01","CDTIPOSERV":"IMP","NRSERVCONT":"001"},)"
         R"("old":{"DSCONTSERVRESC":)" +
         json(from) + R"(},"new":{"DSCONTSERVRESC":)" + json(to) + "}}";
}

std::string set(const std::vector<std::string>& changes) {
  std::string s = R"({"changes":[)";
  for (std::size_t i = 0; i < changes.size(); ++i) s += (i ? "," : "") + changes[i];
  return s + "]}";
}

class StoreRules : public SeededServerTest {
 protected:
  TestServer::Reply storeLines(const std::vector<std::string>& changes) {
    return server->call("SetDescResi", {set(changes)});
  }
  // The answer of a store that must succeed: how many changes are in place.
  std::string applied(const TestServer::Reply& r) {
    EXPECT_TRUE(r.rpc.ok) << r.body;
    return r.rpc.ok ? r.rpc.result : r.body;
  }
  Reason reasonOf(const ProductLine& row) {
    Reason out = "<absent>";
    database->db().acquire()->query("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE = ? AND CDLINPCLIE = ?",
                                    {row.client, row.line}, [&](const server::Row& r) {
                                      out = r.isNull(0) ? null : Reason(std::string(r.text(0)));
                                    });
    return out;
  }
  Reason serviceReason() {
    Reason out = "<absent>";
    database->db().acquire()->query(
        "SELECT DSCONTSERVRESC FROM RESCSERV WHERE NRPROPOSFAS = 'P100' AND NRVERPROPFAS = '01' AND CDTIPOSERV = 'IMP' "
        "AND NRSERVCONT = '001'",
        {}, [&](const server::Row& r) { out = r.isNull(0) ? null : Reason(std::string(r.text(0))); });
    return out;
  }
  void setReason(const ProductLine& row, const Reason& reason) {
    database->db().acquire()->execute(
        "UPDATE RESCLINPROD SET DSCONTLINPRESC = ? WHERE CDCLIENTE = ? AND CDLINPCLIE = ?",
        {reason ? server::SqlValue(*reason) : server::SqlValue(std::monostate{}), row.client, row.line});
  }

};

::testing::AssertionResult refusedAsChangedByOther(const TestServer::Reply& r) {
  if (r.rpc.ok) return ::testing::AssertionFailure() << "stored: " << r.body;
  if (r.rpc.code != rpc::ChangedByOther) return ::testing::AssertionFailure() << "other error: " << r.body;
  if (r.rpc.message.find("alterado por outro usuário") == std::string::npos)
    return ::testing::AssertionFailure() << "message: " << r.rpc.message;
  return ::testing::AssertionSuccess();
}

// Host A stores row 0; host B, loaded after, stores its own reason on row 0;
// host A then stores a reason on row 1. A's change set still holds its row-0
// change, whose base A moved to what it stored: B's reason stays.
TEST_P(StoreRules, AChangeAlreadyStoredIsNotAppliedAgainOverANewerReason) {
  EXPECT_EQ(applied(storeLines({lineChange(kRow0, null, "A1")})), R"({"applied":1})");
  EXPECT_EQ(applied(storeLines({lineChange(kRow0, "A1", "B1")})), R"({"applied":1})");
  const auto r = storeLines({lineChange(kRow0, "A1", "A1"), lineChange(kRow1, "Motivo antigo", "A2")});
  EXPECT_EQ(applied(r), R"({"applied":1})");  // row 1 written; row 0 holds B's reason, not A's
  EXPECT_EQ(reasonOf(kRow0), "B1");
  EXPECT_EQ(reasonOf(kRow1), "A2");
  // The same set again changes nothing.
  EXPECT_EQ(applied(storeLines({lineChange(kRow0, "A1", "A1"), lineChange(kRow1, "A2", "A2")})), R"({"applied":1})");
  EXPECT_EQ(reasonOf(kRow0), "B1");
  EXPECT_EQ(reasonOf(kRow1), "A2");
}

// The same road with a client that keeps the loaded value as its base: its
// row-0 change now claims to start from a value the row no longer holds.
TEST_P(StoreRules, AChangeFromAValueAnotherUserChangedRefusesTheWholeSet) {
  ASSERT_TRUE(storeLines({lineChange(kRow0, null, "A1")}).rpc.ok);
  ASSERT_TRUE(storeLines({lineChange(kRow0, "A1", "B1")}).rpc.ok);
  const auto r = storeLines({lineChange(kRow0, null, "A1"), lineChange(kRow1, "Motivo antigo", "A2")});
  ASSERT_TRUE(refusedAsChangedByOther(r));
  EXPECT_EQ(r.rpc.message,
            "O motivo da rescisão da linha de produto \"Gestão Comercial\" do cliente \"Padaria Central\" foi "
            "alterado por outro usuário depois de carregado; nada foi gravado. Atualize a aba (F5) para ver o "
            "valor atual.");
  EXPECT_NE(r.body.find("\"id\":1"), std::string::npos) << r.body;
  EXPECT_EQ(reasonOf(kRow0), "B1");
  EXPECT_EQ(reasonOf(kRow1), "Motivo antigo");
}

TEST_P(StoreRules, OfTwoUsersEditingFromTheSameValueTheSecondIsRefused) {
  ASSERT_TRUE(storeLines({lineChange(kRow1, "Motivo antigo", "primeiro")}).rpc.ok);
  EXPECT_TRUE(refusedAsChangedByOther(storeLines({lineChange(kRow1, "Motivo antigo", "segundo")})));
  EXPECT_EQ(reasonOf(kRow1), "primeiro");

  ASSERT_TRUE(server->call("SetDescServico", {set({serviceChange(null, "primeiro")})}).rpc.ok);
  const auto r = server->call("SetDescServico", {set({serviceChange(null, "segundo")})});
  ASSERT_TRUE(refusedAsChangedByOther(r));
  EXPECT_EQ(r.rpc.message,
            "O motivo da rescisão do serviço \"Implantação de sistema\", item 001 da proposta P100/01, foi alterado "
            "por outro usuário depois de carregado; nada foi gravado. Atualize a aba (F5) para ver o valor atual.");
  EXPECT_EQ(serviceReason(), "primeiro");
}

// Every case of one change against the row's reason now. Values compare
// exactly: null is only null, and case and blanks count.
TEST_P(StoreRules, EachChangeIsHeldAgainstTheReasonTheRowHasNow) {
  enum Outcome { Written, InPlace, Kept, Refused };
  struct Case {
    const char* what;
    Reason now, from, to;
    Outcome outcome;
  };
  const std::vector<Case> cases{
      {"from the value the row holds", "A", "A", "B", Written},
      {"from no reason", null, null, "B", Written},
      {"cleared from the value the row holds", "A", "A", null, Written},
      {"already in place", "B", "A", "B", InPlace},
      {"cleared already", null, "A", null, InPlace},
      {"stored before, changed since by another", "C", "B", "B", Kept},
      {"stored before as no reason", "C", null, null, Kept},
      {"from another value", "C", "A", "B", Refused},
      {"from no reason, the row has one", "C", null, "B", Refused},
      {"from an empty text, the row has none", null, "", "B", Refused},
      {"from no reason, the row has an empty text", "", null, "B", Refused},
      {"from another case", "a", "A", "B", Refused},
      {"from the value without its trailing blank", "A ", "A", "B", Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setReason(kRow0, c.now);
    const auto r = storeLines({lineChange(kRow0, c.from, c.to)});
    switch (c.outcome) {
      case Written:
      case InPlace:
        EXPECT_EQ(applied(r), R"({"applied":1})");
        EXPECT_EQ(reasonOf(kRow0), c.to);
        break;
      case Kept:
        EXPECT_EQ(applied(r), R"({"applied":0})");
        EXPECT_EQ(reasonOf(kRow0), c.now);
        break;
      case Refused:
        EXPECT_TRUE(refusedAsChangedByOther(r));
        EXPECT_EQ(reasonOf(kRow0), c.now);
        break;
    }
  }
}

// One refused change anywhere in a set refuses all of it; the first change
// in the set's order that fails is the one reported.
TEST_P(StoreRules, ARefusedChangeAnywhereInTheSetWritesNothing) {
  setReason(kRow0, "de outro usuário");
  const std::string ok = lineChange(kRow1, "Motivo antigo", "novo");
  const std::string conflict = lineChange(kRow0, null, "meu");
  const std::string unknown = lineChange({"000001", "9"}, null, "x");
  struct Case {
    std::vector<std::string> changes;
    int code;
  };
  const std::vector<Case> cases{
      {{ok, conflict}, rpc::ChangedByOther},
      {{conflict, ok}, rpc::ChangedByOther},
      {{ok, conflict, unknown}, rpc::ChangedByOther},
      {{ok, unknown, conflict}, rpc::UnknownRow},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto r = storeLines(cases[i].changes);
    EXPECT_FALSE(r.rpc.ok) << r.body;
    EXPECT_EQ(r.rpc.code, cases[i].code) << r.body;
    EXPECT_EQ(reasonOf(kRow0), "de outro usuário");
    EXPECT_EQ(reasonOf(kRow1), "Motivo antigo");
  }
}

// A row named twice: the changes run in turn, the second against what the
// first left.
TEST_P(StoreRules, ARowNamedTwiceTakesItsChangesInTurn) {
  EXPECT_EQ(applied(storeLines({lineChange(kRow0, null, "A"), lineChange(kRow0, "A", "B")})), R"({"applied":1})");
  EXPECT_EQ(reasonOf(kRow0), "B");
  EXPECT_TRUE(refusedAsChangedByOther(storeLines({lineChange(kRow0, "B", "C"), lineChange(kRow0, "B", "D")})));
  EXPECT_EQ(reasonOf(kRow0), "B");
}

TEST_P(StoreRules, AnOldReasonThatIsNoTextIsRefusedAsMalformed) {
  const std::string change =
      R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":7},"new":{"DSCONTLINPRESC":"x"}})";
  const auto r = storeLines({change});
  EXPECT_EQ(r.rpc.code, rpc::InvalidParams) << r.body;
  EXPECT_EQ(reasonOf(kRow0), null);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreRules, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
