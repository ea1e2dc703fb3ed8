// Hosts storing reasons at the same time, through two servers over one
// database (as two instances behind a load balancer), on SQLite and (when a
// cluster is given) on PostgreSQL. Every store is whole: each row ends with
// one of the values sent, never a mixture, a store of several rows is seen all
// or nothing by every read, and no store writes over a reason its host had not
// seen: a host whose store is refused because another stored first reads the
// row again, as a user refreshing the tab would, and goes on from there.
#include "server_fixture.h"
#include "test_hostile_dump.h"

#include "wire/packet.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace testing_server;
using Clock = std::chrono::steady_clock;
namespace rpc = wire::rpc;

namespace {

constexpr int kHosts = 4;
constexpr int kStores = 40;

// A reason that names its host and store all along its length, so that a
// value made of two stores' texts cannot pass for either.
std::string reasonFor(int host, int store) {
  const std::string tag = "host" + std::to_string(host) + "/store" + std::to_string(store) + "; ";
  std::string text;
  while (text.size() + tag.size() <= 990) text += tag;
  return text;
}

struct Row {
  std::string client, line;
  std::string name() const { return client + "/" + line; }
};

// Reasons as the reads below give them: "<null>" for none.
std::string json(const std::string& reason) { return reason == "<null>" ? "null" : js(reason); }

// Each row's change from the reason the host last saw on it.
std::string changeSet(const std::vector<Row>& rows, const std::map<std::string, std::string>& base,
                      const std::string& reason) {
  std::string s = R"({"changes":[)";
  for (std::size_t i = 0; i < rows.size(); ++i)
    s += std::string(i ? "," : "") + R"({"key":{"CDCLIENTE":)" + js(rows[i].client) + R"(,"CDLINPCLIE":)" +
         js(rows[i].line) + R"(},"old":{"DSCONTLINPRESC":)" + json(base.at(rows[i].name())) +
         R"(},"new":{"DSCONTLINPRESC":)" + js(reason) + "}}";
  return s + "]}";
}

struct Store {
  std::string reason;
  std::string from;  // the reason its first row was changed from
  Clock::time_point sent, answered;
  int code = 0;  // 0 when applied
};

class Concurrency : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!backendAvailable(GetParam())) GTEST_SKIP() << testsupport::pgTestMissing();
    database = std::make_unique<TestDatabase>(GetParam());
    seedSmall(database->db());
    // Each server has a pool of its own, as two processes would. PostgreSQL
    // is told to look for deadlocks early, so that one costs little time.
    std::string url = database->url();
    if (GetParam() == "postgresql") url += "%20-cdeadlock_timeout%3D100ms";
    for (int i = 0; i < 2; ++i) {
      pools.push_back(server::openDatabase(url));
      servers.push_back(std::make_unique<TestServer>(*pools.back()));
    }
  }
  void TearDown() override {
    servers.clear();
    pools.clear();
  }

  // Each host sends its stores one after another, on a keep-alive connection
  // to one of the two servers.
  std::vector<std::vector<Store>> storeConcurrently(const std::function<std::vector<Row>(int host)>& rowsOf,
                                                    std::atomic<bool>& running, int hostCount = kHosts,
                                                    int storeCount = kStores) {
    std::vector<std::vector<Store>> stores(static_cast<std::size_t>(hostCount));
    const std::map<std::string, std::string> loaded = [&] {
      httplib::Client client("127.0.0.1", servers[0]->port());
      return readReasons(client);
    }();
    std::vector<std::thread> hosts;
    for (int h = 0; h < hostCount; ++h)
      hosts.emplace_back([&, h] {
        httplib::Client client("127.0.0.1", servers[h % 2]->port());
        client.set_tcp_nodelay(true);
        client.set_read_timeout(std::chrono::seconds(60));
        const std::vector<Row> rows = rowsOf(h);
        std::map<std::string, std::string> base = loaded;
        for (int i = 0; i < storeCount; ++i) {
          Store s;
          s.reason = reasonFor(h, i);
          s.from = base.at(rows[0].name());
          const std::string body = rpc::encodeRequest(i, "SetDescResi", {changeSet(rows, base, s.reason)});
          s.sent = Clock::now();
          auto res = client.Post("/MRV52800.rdmConsContResc", body, "application/json");
          s.answered = Clock::now();
          if (!res) {
            s.code = -1;
          } else {
            const rpc::Response r = rpc::decodeResponse(res->body);
            s.code = r.ok ? 0 : r.code;
          }
          if (s.code == 0)
            for (const Row& row : rows) base[row.name()] = s.reason;
          else if (s.code == rpc::ChangedByOther)
            for (const auto& [name, reason] : readReasons(client)) base[name] = reason;
          stores[h].push_back(std::move(s));
        }
      });
    for (auto& t : hosts) t.join();
    running = false;
    return stores;
  }

  // The reasons of the product lines as one read of the server returns them.
  std::map<std::string, std::string> readReasons(httplib::Client& client) {
    auto res = client.Post("/MRV52800.rdmConsContResc",
                           rpc::encodeRequest(1, "GetLinhaProduto",
                                              {js(""), js("T"), js(""), js("T"), num(kJan01_2019), num(kApr01)}),
                           "application/json");
    std::map<std::string, std::string> out;
    if (!res) return out;
    const rpc::Response r = rpc::decodeResponse(res->body);
    if (!r.ok) return out;
    const wire::Packet p = wire::decodePacket(r.result);
    std::size_t reason = 0, client_ = 0, line = 0;
    for (std::size_t i = 0; i < p.fields.size(); ++i) {
      if (p.fields[i].name == "DSCONTLINPRESC") reason = i;
      if (p.fields[i].name == "CDCLIENTE") client_ = i;
      if (p.fields[i].name == "CDLINPCLIE") line = i;
    }
    for (const auto& row : p.rows) {
      const auto* text = std::get_if<std::string>(&row[reason]);
      out[std::get<std::string>(row[client_]) + "/" + std::get<std::string>(row[line])] = text ? *text : "<null>";
    }
    return out;
  }

  std::string reasonOf(const Row& row) {
    std::string out = "<absent>";
    database->db().acquire()->query("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE = ? AND CDLINPCLIE = ?",
                                    {row.client, row.line}, [&](const server::Row& r) {
                                      out = r.isNull(0) ? "<null>" : std::string(r.text(0));
                                    });
    return out;
  }

  std::unique_ptr<TestDatabase> database;
  std::vector<std::unique_ptr<server::Database>> pools;
  std::vector<std::unique_ptr<TestServer>> servers;
};

// Applied, or refused because another host stored the row first: never a
// deadlock, a busy database or a lost answer.
::testing::AssertionResult appliedOrChangedByOther(const Store& s) {
  if (s.code == 0 || s.code == rpc::ChangedByOther) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "store " << s.reason.substr(0, 20) << " answered " << s.code;
}

// The applied stores of one row, each from the reason the one before it left,
// from the row's first reason to its last: none wrote over a reason its host
// had not seen, and none was lost.
::testing::AssertionResult formOneChain(const std::vector<std::vector<Store>>& stores, const std::string& first,
                                        const std::string& last) {
  std::map<std::string, const Store*> byFrom;
  for (const auto& host : stores)
    for (const Store& s : host) {
      if (s.code != 0) continue;
      if (!byFrom.emplace(s.from, &s).second)
        return ::testing::AssertionFailure() << "two applied stores from " << s.from.substr(0, 20);
    }
  std::string at = first;
  std::size_t walked = 0;
  for (auto it = byFrom.find(at); it != byFrom.end() && walked < byFrom.size(); it = byFrom.find(at)) {
    at = it->second->reason;
    ++walked;
  }
  if (walked != byFrom.size())
    return ::testing::AssertionFailure() << walked << " of " << byFrom.size() << " applied stores follow one another";
  if (at != last)
    return ::testing::AssertionFailure() << "the row holds " << last.substr(0, 20) << ", the last store wrote "
                                         << at.substr(0, 20);
  return ::testing::AssertionSuccess();
}

int countApplied(const std::vector<std::vector<Store>>& stores) {
  int n = 0;
  for (const auto& host : stores)
    for (const Store& s : host) n += s.code == 0;
  return n;
}

TEST_P(Concurrency, StoresToOneRowAreWholeAndNoneWritesOverAnUnseenReason) {
  const Row row{"000001", "1"};
  std::set<std::string> sent{"<null>"};
  for (int h = 0; h < kHosts; ++h)
    for (int i = 0; i < kStores; ++i) sent.insert(reasonFor(h, i));

  std::atomic<bool> running{true};
  std::vector<std::string> seen;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", servers[1]->port());
    while (running) seen.push_back(readReasons(client)["000001/1"]);
  });
  const auto stores = storeConcurrently([&](int) { return std::vector<Row>{row}; }, running);
  reader.join();

  for (int h = 0; h < kHosts; ++h)
    for (const Store& s : stores[h]) EXPECT_TRUE(appliedOrChangedByOther(s)) << "host " << h;
  EXPECT_GT(countApplied(stores), 0);
  ASSERT_FALSE(seen.empty());
  for (const std::string& value : seen) EXPECT_TRUE(sent.count(value)) << "a read saw a mixture: " << value.substr(0, 80);
  EXPECT_TRUE(formOneChain(stores, "<null>", reasonOf(row)));
}

TEST_P(Concurrency, StoresOfTwoRowsAreSeenAllOrNothing) {
  const Row a{"000001", "1"}, b{"000002", "1"};
  std::atomic<bool> running{true};
  std::vector<std::pair<std::string, std::string>> seen;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", servers[0]->port());
    while (running) {
      auto r = readReasons(client);
      seen.emplace_back(r["000001/1"], r["000002/1"]);
    }
  });
  const auto stores = storeConcurrently([&](int) { return std::vector<Row>{a, b}; }, running);
  reader.join();

  for (const auto& host : stores)
    for (const Store& s : host) EXPECT_TRUE(appliedOrChangedByOther(s));
  ASSERT_FALSE(seen.empty());
  for (const auto& [x, y] : seen) EXPECT_EQ(x, y) << "a read saw half a store";
  EXPECT_EQ(reasonOf(a), reasonOf(b));
  EXPECT_TRUE(formOneChain(stores, "<null>", reasonOf(a)));
}

TEST_P(Concurrency, StoresNamingRowsInOppositeOrdersNeverDeadlock) {
  // Hosts whose change logs hold the same two rows, first changed in
  // opposite orders. Were the rows locked in the order of each change set,
  // each store could hold the row the other waits for, and PostgreSQL would
  // end one of them as a deadlock (-32005 to the user, nothing stored).
  const Row a{"000001", "1"}, b{"000002", "1"};
  std::atomic<bool> running{true};
  const auto stores = storeConcurrently(
      [&](int h) { return h % 2 ? std::vector<Row>{b, a} : std::vector<Row>{a, b}; }, running, kHosts, 20);
  for (const auto& host : stores)
    for (const Store& s : host) EXPECT_TRUE(appliedOrChangedByOther(s)) << "while hosts stored the same rows in opposite orders";
  EXPECT_EQ(reasonOf(a), reasonOf(b));
  EXPECT_TRUE(formOneChain(stores, "<null>", reasonOf(a)));
}

TEST_P(Concurrency, StoresToDifferentRowsDoNotMeet) {
  const std::vector<Row> rows{{"000001", "1"}, {"000001", "2"}, {"000002", "1"}, {"000001", "1"}};
  // Four hosts, three rows: hosts 0 and 3 share one, the others have one each.
  std::atomic<bool> running{true};
  const auto stores = storeConcurrently([&](int h) { return std::vector<Row>{rows[h]}; }, running);
  for (int h : {1, 2})
    for (const Store& s : stores[h]) EXPECT_EQ(s.code, 0) << "host " << h;
  EXPECT_EQ(reasonOf(rows[1]), reasonFor(1, kStores - 1));
  EXPECT_EQ(reasonOf(rows[2]), reasonFor(2, kStores - 1));
  for (int h : {0, 3})
    for (const Store& s : stores[h]) EXPECT_TRUE(appliedOrChangedByOther(s)) << "host " << h;
  EXPECT_TRUE(formOneChain({stores[0], stores[3]}, "<null>", reasonOf(rows[0])));
  // The rest of the database is as the seed left it.
  for (const auto& r : rows) database->db().acquire()->execute(
      "UPDATE RESCLINPROD SET DSCONTLINPRESC = NULL WHERE CDCLIENTE = ? AND CDLINPCLIE = ?", {r.client, r.line});
  database->db().acquire()->execute(
      "UPDATE RESCLINPROD SET DSCONTLINPRESC = 'Motivo antigo' WHERE CDCLIENTE = '000001' AND CDLINPCLIE = '2'", {});
  TestDatabase fresh(GetParam());
  seedSmall(fresh.db());
  EXPECT_EQ(dumpDatabase(database->db()), dumpDatabase(fresh.db()));
}

// An instance that stalls inside a store (a frozen process, a machine
// swapping) holds the rows it locked. PostgreSQL ends its transaction once
// it has idled there a while, so that another instance's store of the same
// row goes through rather than running out of its lock limit (-32005, "O
// banco de dados está ocupado").
TEST_P(Concurrency, AnInstanceStalledInsideAStoreHoldsNobodysRows) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "on one machine SQLite has no other instance";
  const Row row{"000001", "1"};
  httplib::Client client("127.0.0.1", servers[0]->port());
  client.set_read_timeout(std::chrono::seconds(60));
  const std::map<std::string, std::string> base = readReasons(client);
  // The stalled instance: a connection opened as the servers open theirs,
  // inside a transaction that locked the row as a store does, and no more.
  const std::unique_ptr<server::Database> stalledPool = server::openDatabase(database->url());
  auto stalled = stalledPool->acquire();
  stalled->begin();
  stalled->query("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE = ? AND CDLINPCLIE = ? FOR UPDATE",
                 {row.client, row.line}, [](const server::Row&) {});
  const std::string reason = "guardado enquanto a outra instância parou";
  auto res = client.Post("/MRV52800.rdmConsContResc",
                         rpc::encodeRequest(1, "SetDescResi", {changeSet({row}, base, reason)}), "application/json");
  ASSERT_TRUE(res);
  const rpc::Response r = rpc::decodeResponse(res->body);
  EXPECT_TRUE(r.ok) << r.code << " " << r.message;
  EXPECT_EQ(reasonOf(row), reason);
  // Woken, the stalled instance finds its transaction gone, and stores nothing.
  EXPECT_THROW(stalled->commit(), server::DbError);
}

INSTANTIATE_TEST_SUITE_P(Backends, Concurrency, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
