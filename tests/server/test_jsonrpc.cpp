// JSON-RPC 2.0 as its standard describes it, for clients that are not ours:
// the standard's own examples (positional and named parameters, notifications,
// errors, batches) put to the remote module over real HTTP, on SQLite and
// (when a cluster is given) on PostgreSQL; and every content type of a body
// treated alike up to the body limit.
#include "server_fixture.h"

#include "server/RpcEndpoint.h"
#include "wire/packet.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <simdjson.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_server;
namespace rpc = wire::rpc;

namespace {

// One answer of a body, as any client of the standard would read it.
struct Answer {
  // Kept as JSON text so that kinds stay apart: the number 1 reads as 1, the text "1" keeps its
  // quotes, and a null id reads as null.
  std::string id;  // raw JSON
  bool ok = false;
  std::string result;  // raw JSON, when ok
  // Stays 0 when a result was read, so comparing it with an expected error code also fails a call
  // that wrongly succeeded.
  int code = 0;
  std::string message;
};

// The flag keeps apart two bodies that both give one item: a lone answer object and an array
// holding a single answer. The standard requires the first for an empty batch and the second for a
// batch of one.
struct Answers {
  bool array = false;
  std::vector<Answer> items;
};

// Reads a body into answers that own their strings, because simdjson's elements point into the
// parser, which ends with this function. A body that is not JSON records a test failure and gives
// no items, so callers check the size before indexing.
Answers answersOf(const std::string& body) {
  Answers out;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // get returns simdjson's error code, where success is 0; a true condition therefore means
  // failure, here and in the lookups below.
  if (parser.parse(body).get(root)) {
    ADD_FAILURE() << "not JSON: " << body.substr(0, 200);
    return out;
  }
  auto one = [](simdjson::dom::element e) {
    Answer a;
    simdjson::dom::object o;
    // An element that is no object gives a blank answer: not ok, code 0 and an empty id.
    if (e.get(o)) return a;
    simdjson::dom::element id, result, error;
    std::string_view version;
    EXPECT_FALSE(o["jsonrpc"].get(version)) << simdjson::minify(e);
    EXPECT_EQ(version, "2.0");
    EXPECT_FALSE(o["id"].get(id)) << "an answer always has an id: " << simdjson::minify(e);
    a.id = simdjson::minify(id);
    // The error is looked at only when there is no result; an answer with neither is recorded as a
    // failure.
    if (!o["result"].get(result)) {
      a.ok = true;
      a.result = simdjson::minify(result);
    } else if (!o["error"].get(error)) {
      // simdjson reads signed integers as 64 bits, so the code is read at that width and then
      // narrowed.
      int64_t code = 0;
      std::string_view message;
      EXPECT_FALSE(error["code"].get(code));
      EXPECT_FALSE(error["message"].get(message));
      a.code = static_cast<int>(code);
      a.message = std::string(message);
    } else {
      ADD_FAILURE() << "neither result nor error: " << simdjson::minify(e);
    }
    return a;
  };
  simdjson::dom::array list;
  // Asking for an array fails when the root is anything else, and the root is then read as the one
  // answer.
  if (!root.get(list)) {
    out.array = true;
    for (simdjson::dom::element e : list) out.items.push_back(one(e));
  } else {
    out.items.push_back(one(root));
  }
  return out;
}

// Decodes the whole packet, so a result that is not a valid packet cannot pass as a row count.
std::size_t rowsIn(const std::string& result) { return wire::decodePacket(result).rows.size(); }

// Each TEST_P below runs once per backend named at the end of the file. The tests talk to the
// server over HTTP and use reasonOf to see in the database what a store really did.
class JsonRpc : public SeededServerTest {
 protected:
  // The body's answers, which must come with HTTP 200.
  Answers answers(const std::string& body) {
    // JSON-RPC errors also come with HTTP 200, so the status says nothing of the call's outcome.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    const auto r = server->post(body);
    EXPECT_EQ(r.status, 200) << body.substr(0, 200) << " -> " << r.body.substr(0, 300);
    return answersOf(r.body);
  }
  // For bodies that must not be answered by an array. With no item to return it gives a blank
  // answer instead of reading past the end, and the caller's own checks then fail.
  Answer single(const std::string& body) {
    const Answers a = answers(body);
    EXPECT_FALSE(a.array) << body.substr(0, 200);
    return a.items.empty() ? Answer{} : a.items.front();
  }
  // Reads the stored reason straight from the database, not through the server under test. The
  // three outcomes stay distinct: "<absent>" when no row has this key, since the callback never
  // runs, "<null>" when the row has no reason, and otherwise the text.
  std::string reasonOf(const std::string& client, const std::string& line) {
    std::string out = "<absent>";
    database->db().acquire()->query("SELECT DSCONTLINPRESC FROM RESCLINPROD WHERE CDCLIENTE = ? AND CDLINPCLIE = ?",
                                    {client, line}, [&](const server::Row& r) {
                                      out = r.isNull(0) ? "<null>" : std::string(r.text(0));
                                    });
    return out;
  }

};

// Takes the row 000001/1 from a null reason to "por nome". It is a bare JSON object, so a test can
// place it in a params array or under the name changeSet. Tests using it need seed data in which
// that reason is still null.
const std::string kChange =
    R"({"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},)"
    R"("new":{"DSCONTLINPRESC":"por nome"}}]})";

// Each read is made by position and by name and the two results compared as minified JSON, so a
// parameter bound to the wrong name shows up as a different result.
TEST_P(JsonRpc, ParametersComeByPositionOrByName) {
  // The first parameter is a list of quoted keys and the second says how to use it: " " takes the
  // keys in the list, "T" takes all.
  const Answer positional =
      single(R"({"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": ["'000001'", " "], "id": 1})");
  ASSERT_TRUE(positional.ok) << positional.message;
  EXPECT_EQ(positional.id, "1");
  EXPECT_EQ(rowsIn(positional.result), 2u);
  // By name, in any order.
  const Answer named =
      single(R"({"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": {"stTCliente": " ", "stLCliente": "'000001'"}, "id": 3})");
  ASSERT_TRUE(named.ok) << named.message;
  EXPECT_EQ(named.id, "3");
  EXPECT_EQ(named.result, positional.result);

  const Answer byPosition = single(
      R"({"jsonrpc":"2.0","id":4,"method":"GetLinhaProduto","params":["'000001'"," ","","T",44265,44286]})");
  // The names come in an order unlike the positions above, so matching them by their order in the
  // object would fail.
  const Answer byName = single(
      R"({"jsonrpc":"2.0","id":5,"method":"GetLinhaProduto","params":{"dtRescFin":44286,"stTProduto":"T",)"
      R"("stLCliente":"'000001'","dtRescIni":44265,"stLProduto":"","stTCliente":" "}})");
  ASSERT_TRUE(byName.ok) << byName.message;
  EXPECT_EQ(byName.result, byPosition.result);
  EXPECT_EQ(rowsIn(byName.result), 2u);
  // Clients are unrestricted by "T" with an empty list, while services are narrowed to the key
  // 'IMP'; swapping the two pairs would change the rows.
  const Answer services = single(
      R"({"jsonrpc":"2.0","id":6,"method":"GetServico","params":{"stLCliente":"","stTCliente":"T",)"
      R"("stLServico":"'IMP'","stTServico":" ","dtRescIni":0,"dtRescFin":60000}})");
  ASSERT_TRUE(services.ok) << services.message;
  EXPECT_EQ(rowsIn(services.result), 2u);

  const Answer stored =
      single(R"({"jsonrpc":"2.0","id":7,"method":"SetDescResi","params":{"changeSet":)" + kChange + "}}");
  ASSERT_TRUE(stored.ok) << stored.message;
  // An exact text comparison works because the result was minified when it was read.
  EXPECT_EQ(stored.result, R"({"applied":1})");
  EXPECT_EQ(reasonOf("000001", "1"), "por nome");
}

// Errors in the parameters arise after the id has been read, so each answer must carry it, here a
// text id with its quotes.
TEST_P(JsonRpc, AWrongNameOrKindIsInvalidParamsWithTheRequestsId) {
  struct Case {
    const char* what;
    std::string params;
    const char* named;  // what the message must name
  };
  // A JSON parser accepts a repeated name, so the server must reject it itself rather than quietly
  // take one of the two values. The last two cases are arrays, where the message gives the counts
  // instead of a name.
  const std::vector<Case> cases{
      {"unknown name", R"({"stLCliente":"","stTClient":"T"})", "stTClient"},
      {"missing name", R"({"stLCliente":""})", "stTCliente"},
      {"repeated name", R"({"stLCliente":"","stLCliente":"","stTCliente":"T"})", "stLCliente"},
      {"text as number", R"({"stLCliente":5,"stTCliente":"T"})", "stLCliente"},
      {"too many by position", R"(["","T",""])", "2 parâmetros"},
      {"none", "[]", "não recebeu nenhum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The params go in as raw JSON, which lets one table hold both objects and arrays.
    const Answer a = single(R"({"jsonrpc":"2.0","id":"x-7","method":"GetPesqLinhaProd","params":)" + c.params + "}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.code, rpc::InvalidParams);
    EXPECT_EQ(a.id, R"("x-7")");
    EXPECT_NE(a.message.find(c.named), std::string::npos) << a.message;
  }
  const Answer oneParam = single(R"({"jsonrpc":"2.0","id":8,"method":"SetDescResi","params":[1,2]})");
  EXPECT_EQ(oneParam.message, "O método SetDescResi espera 1 parâmetro e recebeu 2.");
  // "changes" is a member inside the change set, not the parameter's name; the message must give
  // the name expected, changeSet.
  const Answer wrongName = single(R"({"jsonrpc":"2.0","id":9,"method":"SetDescResi","params":{"changes":[]}})");
  EXPECT_EQ(wrongName.message, "O método SetDescResi não tem o parâmetro \"changes\"; ele espera changeSet.");
}

// The rule under test: a readable id is echoed as sent, and an id that is missing, unreadable or
// of a kind not allowed is answered as null.
TEST_P(JsonRpc, AnErrorCarriesTheIdWheneverItCouldBeRead) {
  struct Case {
    const char* what;
    std::string body;
    int code;
    const char* id;
  };
  // Params that are neither array nor object spoil the request itself (InvalidRequest), while a
  // wrong value inside them is InvalidParams, or BadKeyList for a malformed list. An explicit null
  // id still makes a request that is answered, unlike a notification, which has no id member.
  const std::vector<Case> cases{
      {"unknown method", R"({"jsonrpc": "2.0", "method": "foobar", "id": "1"})", rpc::MethodNotFound, R"("1")"},
      {"version 1.0", R"({"jsonrpc":"1.0","id":5,"method":"GetPesqLinhaProd","params":["","T"]})", rpc::InvalidRequest, "5"},
      {"no version", R"({"id":5,"method":"GetPesqLinhaProd","params":["","T"]})", rpc::InvalidRequest, "5"},
      {"no method", R"({"jsonrpc":"2.0","id":5,"params":[]})", rpc::InvalidRequest, "5"},
      {"method as number", R"({"jsonrpc":"2.0","id":5,"method":1,"params":"bar"})", rpc::InvalidRequest, "5"},
      {"params as text", R"({"jsonrpc":"2.0","id":5,"method":"GetPesqLinhaProd","params":"bar"})", rpc::InvalidRequest, "5"},
      {"bad flag", R"({"jsonrpc":"2.0","id":5,"method":"GetPesqLinhaProd","params":["","X"]})", rpc::InvalidParams, "5"},
      {"bad key list", R"({"jsonrpc":"2.0","id":5,"method":"GetPesqLinhaProd","params":["'a",""]})", rpc::BadKeyList, "5"},
      {"id null", R"({"jsonrpc":"2.0","id":null,"method":"foobar"})", rpc::MethodNotFound, "null"},
      {"id an object", R"({"jsonrpc":"2.0","id":{"a":1},"method":"foobar"})", rpc::InvalidRequest, "null"},
      // The standard's invalid request object: no id to read.
      {"invalid request", R"({"jsonrpc": "2.0", "method": 1, "params": "bar"})", rpc::InvalidRequest, "null"},
      {"invalid JSON", R"({"jsonrpc": "2.0", "method": "foobar, "params": "bar", "baz])", rpc::ParseError, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = single(c.body);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.code, c.code) << a.message;
    EXPECT_EQ(a.id, c.id);
    EXPECT_FALSE(a.message.empty());
  }
}

// Without an answer to read, the only proof that the call ran is the reason found in the database
// afterwards.
TEST_P(JsonRpc, ANotificationRunsAndIsAnsweredByNothing) {
  const std::string notify =
      R"({"jsonrpc":"2.0","method":"SetDescResi","params":[)" + kChange + "]}";
  auto r = server->post(notify);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(reasonOf("000001", "1"), "por nome");
  // Not even a failing one is answered.
  r = server->post(R"({"jsonrpc": "2.0", "method": "foobar"})");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  // Wrong in both count and kind, yet parameter errors are kept silent just as the unknown method
  // is.
  r = server->post(R"({"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": [1, 2, 3]})");
  EXPECT_EQ(r.status, 204);
}

// Six elements give five answers: the second has no id and is a valid notification, so it is left
// out. {"foo": "boo"} has no id either, but it is no valid request and so is answered, with a null
// id.
TEST_P(JsonRpc, ABatchGetsAnArrayOfAnswersWithoutTheNotifications) {
  const Answers a = answers(R"([
    {"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": ["'000001'", " "], "id": "1"},
    {"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": ["", "T"]},
    {"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": {"stLCliente": "'000002'", "stTCliente": " "}, "id": "2"},
    {"foo": "boo"},
    {"jsonrpc": "2.0", "method": "foo.get", "params": {"name": "myself"}, "id": "5"},
    {"jsonrpc": "2.0", "method": "GetServico", "id": "9"}
  ])");
  ASSERT_TRUE(a.array);
  // An ASSERT, because the lines below index the items and must not run on a shorter list.
  ASSERT_EQ(a.items.size(), 5u);
  EXPECT_EQ(a.items[0].id, R"("1")");
  ASSERT_TRUE(a.items[0].ok);
  EXPECT_EQ(rowsIn(a.items[0].result), 2u);
  EXPECT_EQ(a.items[1].id, R"("2")");
  ASSERT_TRUE(a.items[1].ok);
  EXPECT_EQ(rowsIn(a.items[1].result), 1u);
  EXPECT_EQ(a.items[2].id, "null");
  EXPECT_EQ(a.items[2].code, rpc::InvalidRequest);
  EXPECT_EQ(a.items[3].id, R"("5")");
  EXPECT_EQ(a.items[3].code, rpc::MethodNotFound);
  EXPECT_EQ(a.items[4].id, R"("9")");
  // This call has no params member at all, which counts as missing parameters and not as a
  // malformed request.
  EXPECT_EQ(a.items[4].code, rpc::InvalidParams);

  // A store in a batch is a store like any other; a failing one spoils only its own answer.
  const Answers stores = answers(R"([{"jsonrpc":"2.0","id":1,"method":"SetDescResi","params":[)" + kChange +
                                 R"(]},{"jsonrpc":"2.0","id":2,"method":"SetDescResi","params":[{"changes":[{"key":)"
                                 R"({"CDCLIENTE":"x","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},)"
                                 R"("new":{"DSCONTLINPRESC":"y"}}]}]}])");
  ASSERT_EQ(stores.items.size(), 2u);
  EXPECT_TRUE(stores.items[0].ok) << stores.items[0].message;
  // No row has the client "x", so the second store fails while the first stays applied, as the
  // database check shows: the batch is not one transaction.
  EXPECT_EQ(stores.items[1].code, rpc::UnknownRow);
  EXPECT_EQ(reasonOf("000001", "1"), "por nome");
}

// What matters here is the shape of the answer as much as its code: a single object when there is
// no usable batch, an array once there are elements to answer.
TEST_P(JsonRpc, InvalidBatchesAsTheStandardAnswersThem) {
  // An empty array is no batch: one error, not an array.
  Answers a = answers("[]");
  EXPECT_FALSE(a.array);
  ASSERT_EQ(a.items.size(), 1u);
  EXPECT_EQ(a.items[0].code, rpc::InvalidRequest);
  EXPECT_EQ(a.items[0].id, "null");
  // Elements that are no requests: an error each.
  for (const auto& [body, count] : std::vector<std::pair<std::string, std::size_t>>{{"[1]", 1}, {"[1,2,3]", 3}}) {
    SCOPED_TRACE(body);
    a = answers(body);
    // Even "[1]" must come back as an array of one error, not as a lone object.
    EXPECT_TRUE(a.array);
    ASSERT_EQ(a.items.size(), count);
    for (const Answer& item : a.items) {
      EXPECT_EQ(item.code, rpc::InvalidRequest);
      EXPECT_EQ(item.id, "null");
    }
  }
  // A batch that is no JSON: one parse error.
  a = answers(R"([
    {"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": ["", "T"], "id": "1"},
    {"jsonrpc": "2.0", "method"
  ])");
  // The first call is well formed, but the text breaks off in the second, so nothing of the batch
  // is answered separately.
  EXPECT_FALSE(a.array);
  ASSERT_EQ(a.items.size(), 1u);
  EXPECT_EQ(a.items[0].code, rpc::ParseError);
  // Notifications only: nothing to answer.
  const auto r = server->post(R"([{"jsonrpc": "2.0", "method": "GetPesqLinhaProd", "params": ["", "T"]},
                                  {"jsonrpc": "2.0", "method": "foobar"}])");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
}

// The limit applies to the body as a whole, not to each call. A call here is 70 bytes, so 50 of
// them with commas and brackets make 3551 bytes, under the limit of 4000, and 60 make 4261, over
// it.
TEST_P(JsonRpc, TheWholeBatchIsBoundByTheBodyLimit) {
  server::HttpOptions small = TestServer::quiet();
  small.maxBody = 4000;
  // A second server on the same database, so that the low limit does not touch the fixture's own
  // server.
  TestServer limited(database->db(), small);
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":["","T"]})";
  auto batchOf = [&](std::size_t n) {
    std::string b = "[";
    // The comma goes before each call but the first, since JSON allows none at the end.
    for (std::size_t i = 0; i < n; ++i) b += (i ? "," : "") + call;
    return b + "]";
  };
  ASSERT_LT(batchOf(50).size(), small.maxBody);
  auto r = limited.post(batchOf(50));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(answersOf(r.body).items.size(), 50u);
  // Checks the test's own premise: were the call ever shortened, this would fail here instead of
  // leaving the limit untested.
  ASSERT_GT(batchOf(60).size(), small.maxBody);
  r = limited.post(batchOf(60));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.rpc.code, rpc::BodyTooLarge) << r.body;
}

// A body is JSON-RPC whatever its label; the body limit is the same for all.
TEST_P(JsonRpc, EveryContentTypeIsReadAlikeUpToTheLimit) {
  server::HttpOptions o = TestServer::quiet();
  o.maxBody = 25000;
  TestServer limited(database->db(), o);
  // A key list of some 15 KB: well over the 8 KiB that cpp-httplib allows a form.
  std::vector<std::string> keys{"000001"};
  // Fills up to 2000 keys with k0 to k1998. Only 000001 is expected to match, so the list grows
  // long while the result stays at two rows.
  for (int i = 0; keys.size() < 2000; ++i) keys.push_back("k" + std::to_string(i));
  std::string list;
  for (const std::string& k : keys) list += (list.empty() ? "'" : ",'") + k + "'";
  const std::string fits = rpc::encodeRequest(1, "GetPesqLinhaProd", {js(list), js(" ")});
  ASSERT_GT(fits.size(), 12000u);
  ASSERT_LT(fits.size(), o.maxBody);
  // The same list twice, about 29,800 characters against the limit of 25,000; once, it is about
  // 14,900 and fits.
  const std::string over = rpc::encodeRequest(1, "GetPesqLinhaProd", {js(list + "," + list), js(" ")});
  ASSERT_GT(over.size(), o.maxBody);
  // The answer that each content type below must reproduce exactly.
  const std::string expected = limited.post(fits).body;
  ASSERT_EQ(rowsIn(rpc::decodeResponse(expected).result), 2u);
  for (const char* type : {"", "application/json", "application/json; charset=utf-8",
                           "application/x-www-form-urlencoded", "multipart/form-data; boundary=xyz",
                           "multipart/form-data", "text/plain", "application/octet-stream"}) {
    SCOPED_TRACE(std::string("Content-Type: ") + type);
    auto r = limited.post(fits, "/MRV52800.rdmConsContResc", type);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, expected);
    r = limited.post(over, "/MRV52800.rdmConsContResc", type);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.rpc.code, rpc::BodyTooLarge) << r.body.substr(0, 200);
    // The message must state the limit this server was given, not a built-in one.
    EXPECT_NE(r.rpc.message.find("(25000 bytes)"), std::string::npos) << r.rpc.message;
  }
}

// Sent in chunks, a body is held to the same limit once it grows past it.
TEST_P(JsonRpc, AChunkedBodyIsHeldToTheLimit) {
  // A chunked request declares no length up front, so the server can find the excess only while
  // reading. A raw socket is used to control the framing.
  server::HttpOptions o = TestServer::quiet();
  o.maxBody = 30000;
  TestServer limited(database->db(), o);
  auto exchange = [&](std::size_t chunks) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(limited.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Ends the reading below after ten seconds without data, so a server that never answers fails
    // the test instead of hanging it.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A JSON-RPC call padded with blanks, which JSON allows between tokens.
    std::string bytes = "POST /MRV52800.rdmConsContResc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                        "Connection: close\r\n\r\n";
    // The closing brace is left out and sent as the last chunk, so the blanks fall inside the
    // object and the body is valid JSON only when read to its end.
    const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"GetPesqLinhaProd","params":["","T"])";
    auto chunk = [&](const std::string& data) {
      char size[16];
      // Chunk sizes are written in hexadecimal: 1000 blanks are announced as 3e8.
      std::snprintf(size, sizeof size, "%zx\r\n", data.size());
      bytes += size + data + "\r\n";
    };
    chunk(head);
    for (std::size_t i = 0; i < chunks; ++i) chunk(std::string(1000, ' '));
    chunk("}");
    // A chunk of size zero ends the body.
    bytes += "0\r\n\r\n";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    // Connection: close makes the server end the connection after its answer; recv then returns 0
    // and the loop stops. A timeout or error gives -1 and stops it too.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
  };
  // 20 chunks of blanks make a body of 20,070 bytes, under the limit of 30,000; the 40 used below
  // make 40,070.
  const std::string small = exchange(20);
  EXPECT_EQ(small.rfind("HTTP/1.1 200", 0), 0u) << small.substr(0, 200);
  // The server stops reading at the limit and closes; the client, still
  // sending, may see the close before the answer.
  const std::string large = exchange(40);
  // An empty reply is accepted for the reason above, but any reply that did arrive must be the
  // refusal.
  if (!large.empty()) {
    EXPECT_EQ(large.rfind("HTTP/1.1 413", 0), 0u) << large.substr(0, 200);
    EXPECT_NE(large.find("-32007"), std::string::npos) << large.substr(0, 400);
  }
}

// A path that is not the remote module's is not found: HTTP 404, with the
// JSON-RPC error in the body, to the request's id.
TEST_P(JsonRpc, AnotherRemoteModuleIsNotFound) {
  const auto r = server->post(R"({"jsonrpc":"2.0","id":7,"method":"GetPesqLinhaProd","params":["","T"]})",
                              "/MRV99999.rdmOutro");
  EXPECT_EQ(r.status, 404);
  // Read with answersOf directly, because the answers helper expects HTTP 200.
  const Answers a = answersOf(r.body);
  ASSERT_EQ(a.items.size(), 1u);
  EXPECT_EQ(a.items[0].id, "7");
  EXPECT_EQ(a.items[0].code, rpc::MethodNotFound);
  EXPECT_EQ(a.items[0].message, "Módulo remoto desconhecido: MRV99999.rdmOutro.");
}

// The server's messages are shown to the user as they come: each is a
// Portuguese sentence, capital first and full stop last, in the singular
// where it counts one.
TEST_P(JsonRpc, EveryMessageIsASentence) {
  struct Case {
    std::string method, params;
    const char* message;  // the whole text, or empty where only its form is checked
  };
  // An unfinished change, key and old value with a trailing comma; each case below completes it
  // with its own "new" part and closing brackets.
  const std::string change = R"({"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"},"old":{"DSCONTLINPRESC":null},)";
  // The exact texts pin details a user sees: positions and change numbers count from 1, one
  // parameter is "1 parâmetro", none is "não recebeu nenhum", and a reason of 1001 characters is
  // one over the maximum.
  const std::vector<Case> cases{
      {"SetDescResi", "[1,2]", "O método SetDescResi espera 1 parâmetro e recebeu 2."},
      {"SetDescResi", "[]", "O método SetDescResi espera 1 parâmetro e não recebeu nenhum."},
      {"GetPesqLinhaProd", R"([""])", "O método GetPesqLinhaProd espera 2 parâmetros e recebeu 1."},
      {"GetPesqLinhaProd", R"({"stLCliente":""})", "Falta o parâmetro stTCliente do método GetPesqLinhaProd."},
      {"GetPesqLinhaProd", R"(["","X"])", "Parâmetro 2 (stTCliente): esperava \"T\" (todos) ou \" \" (lista)."},
      {"GetPesqLinhaProd", R"(["'a",""])",
       "Parâmetro 1 (stLCliente): lista de chaves inválida na posição 1: aspas abertas e não fechadas."},
      {"GetPesqLinhaProd", R"([1,"T"])", "Parâmetro 1 (stLCliente): esperava um texto."},
      {"GetServico", R"(["","T","","T","x",1])", "Parâmetro 5 (dtRescIni): esperava um número."},
      {"SetDescResi", R"(["changes"])", "Parâmetro 1 (changeSet): o texto não contém um objeto JSON."},
      {"SetDescResi", R"([{"changes":{}}])", "Conjunto de alterações inválido: \"changes\" deve ser uma lista."},
      {"SetDescResi", R"([{"changes":[1]}])", "Conjunto de alterações inválido: na alteração 1, esperava um objeto."},
      {"SetDescResi", R"([{"changes":[{"key":{"CDCLIENTE":"000001"},"old":{"DSCONTLINPRESC":null},"new":{"DSCONTLINPRESC":"x"}}]}])",
       "Conjunto de alterações inválido: na alteração 1, a chave da linha não está completa."},
      {"SetDescResi", "[{\"changes\":[" + change + R"("new":{"DSCONTLINPRESC":5}}]}])",
       "Conjunto de alterações inválido: na alteração 1, o motivo novo deve ser um texto ou nulo."},
      {"SetDescResi", "[{\"changes\":[" + change + R"("new":{"DSCONTLINPRESC":{}}}]}])",
       "Conjunto de alterações inválido: na alteração 1, em \"new\", o campo DSCONTLINPRESC tem um valor de tipo não "
       "aceito."},
      {"SetDescResi", "[{\"changes\":[" + change + R"("new":{"DSCONTLINPRESC":"x"},"x":1}]}])", ""},
      {"SetDescResi", R"([{"changes":[{"key":{"CDCLIENTE":"000001","CDLINPCLIE":"1"}}]}])", ""},
      {"SetDescResi", R"(["{\"changes\":[]} 1"])", ""},
      {"SetDescResi", "[{\"changes\":[" + change + R"("new":{"DSCONTLINPRESC":")" + std::string(1001, 'a') + "\"}}]}]",
       "O motivo da rescisão tem 1001 caracteres; o máximo é 1000."},
      {"SetDescResi", "[{\"changes\":[" + change + R"("new":{"DSCONTLINPRESC":"x","VRMENSALIDALINP":1}}]}])", ""},
      {"DropEverything", "[]", "Método desconhecido: DropEverything."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.substr(0, 120));
    const Answer a = single(R"({"jsonrpc":"2.0","id":1,"method":")" + c.method + R"(","params":)" + c.params + "}");
    ASSERT_FALSE(a.ok);
    if (*c.message) {
      EXPECT_EQ(a.message, c.message);
    }
    ASSERT_FALSE(a.message.empty());
    // Plain char may be signed, in which case the byte 0xC3 would be negative and never equal the
    // constant below.
    const unsigned char first = static_cast<unsigned char>(a.message[0]);
    EXPECT_TRUE((first >= 'A' && first <= 'Z') || first == 0xC3) << a.message;  // Á, É, Ó ... start with 0xC3
    EXPECT_EQ(a.message.back(), '.') << a.message;
    EXPECT_EQ(a.message.find("1 parâmetros"), std::string::npos) << a.message;
    // Fragments of simdjson's own English error texts, which must not reach the user inside a
    // Portuguese sentence.
    for (const char* english : {"TAPE_ERROR", "INCORRECT_TYPE", "The JSON", "JSON document"})
      EXPECT_EQ(a.message.find(english), std::string::npos) << a.message;
  }
}

// The calls of a batch share one time limit; once it has passed, the calls
// left are answered without running. A limit of nothing has passed at once.
TEST_P(JsonRpc, CallsOfABatchPastItsTimeLimitDoNotRun) {
  // Calls the endpoint's function directly, without HTTP, so that the time limit can be set to
  // zero; the callback it requires does nothing here.
  server::Service service(database->db());
  const auto answer = server::answerRpc(
      service,
      R"([{"jsonrpc":"2.0","id":1,"method":"SetDescResi","params":[)" + kChange +
          R"(]},{"jsonrpc":"2.0","id":2,"method":"GetPesqLinhaProd","params":["","T"]}])",
      std::chrono::milliseconds(0), [](const std::string&, std::size_t, double, int) {});
  EXPECT_EQ(answer.status, 200);
  const Answers a = answersOf(answer.body);
  ASSERT_EQ(a.items.size(), 2u);
  // Both calls are valid, so the timeout code can only come from the limit.
  for (const Answer& item : a.items) EXPECT_EQ(item.code, rpc::RequestTimeout) << item.message;
  // "<null>" rather than "<absent>" shows that the row is there and that the store in the first
  // call left it alone.
  EXPECT_EQ(reasonOf("000001", "1"), "<null>");
}

// The backend's name also becomes the suffix of each test's name, so it must be made of letters,
// digits or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Backends, JsonRpc, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
