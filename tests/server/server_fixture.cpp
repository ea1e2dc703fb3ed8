/*
 * Gives a server test something to run against: a throwaway database, on SQLite or PostgreSQL, and
 * an HTTP server on loopback in a thread of the test's own process. The database is created with
 * its schema and removed on destruction, while the server runs over a database the caller passes
 * in. Requests go through a real HTTP client and come back as status, raw body and, where it
 * decodes, the RPC response. The seed rows go into tables that the schema step has already
 * created.
 */
#include "server_fixture.h"

#include "server/Schema.h"

#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace testing_server {

namespace fs = std::filesystem;
using server::SqlParams;
using server::SqlValue;

namespace {

std::string pgBase() { return testsupport::pgTestUri(); }

// With the process id this names each database: process 4321 gets 4321_0, then 4321_1. Test
// programs running side by side therefore don't collide.
std::atomic<int> counter{0};

}  // namespace

// Any name but "sqlite" counts as PostgreSQL. Only the presence of a URI is checked; no connection
// is tried.
bool backendAvailable(const std::string& backend) { return backend == "sqlite" || !pgBase().empty(); }

TestDatabase::TestDatabase(const std::string& backend, server::DbOptions options) : backend_(backend) {
  const std::string unique = std::to_string(getpid()) + "_" + std::to_string(counter++);
  if (backend == "sqlite") {
    dir_ = fs::temp_directory_path() / ("mrv-server-test-" + unique);
    fs::create_directories(dir_);
    url_ = "sqlite:" + (dir_ / "test.db").string();
  } else {
    // The leading letter lets the name stand unquoted in SQL, where an identifier can't start with
    // a digit.
    schema_ = "t_" + unique;
    auto admin = server::openDatabase(pgBase());
    admin->acquire()->script("CREATE SCHEMA " + schema_);
    const std::string base = pgBase();
    // The search path travels in the URL, so connections opened from it find unqualified table
    // names in this schema. %3D is an encoded "=", and a base that already has a query gets "&"
    // instead of "?".
    url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
  }
  db_ = server::openDatabase(url_, options);
  server::ensureSchema(*db_->acquire(), db_->dialect());
}

TestDatabase::~TestDatabase() {
  // The database goes before its schema or folder, since an open connection could hold locks that
  // DROP SCHEMA would wait on.
  db_.reset();
  if (!schema_.empty()) {
    // An exception leaving a destructor would end the test program; a failed drop leaves the
    // schema behind instead.
    try {
      server::openDatabase(pgBase())->acquire()->script("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (...) {
    }
  }
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

TestServer::TestServer(server::Database& db, server::HttpOptions options) : service_(db), http_(service_, options) {
  // Port 0 lets the system pick a free port, known here before the thread starts.
  port_ = http_.bind("127.0.0.1", 0);
  thread_ = std::thread([this] { http_.run(); });
  while (!http_.running()) std::this_thread::yield();
}

TestServer::~TestServer() {
  // The join needs run() to return first, and destroying a thread still joinable would terminate
  // the process.
  http_.stop();
  thread_.join();
}

TestServer::Reply TestServer::post(const std::string& body, const std::string& path, const std::string& contentType) {
  httplib::Client client("127.0.0.1", port_);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(std::chrono::seconds(60));
  Reply reply;
  auto res = client.Post(path, body, contentType);
  if (!res) return reply;
  reply.status = res->status;
  reply.body = res->body;
  // A body that isn't an RPC response still returns its status and text.
  try {
    reply.rpc = wire::rpc::decodeResponse(res->body);
  } catch (const std::exception&) {
  }
  return reply;
}

TestServer::Reply TestServer::call(const std::string& method, const std::vector<std::string>& params) {
  return post(wire::rpc::encodeRequest(1, method, params));
}

int TestServer::health() {
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Get("/health");
  return res ? res->status : 0;
}

std::string js(const std::string& text) { return wire::rpc::quoted(text); }

std::string num(double value) {
  std::string s;
  wire::rpc::appendFiniteNumber(s, value);
  return s;
}

void seedSmall(server::Database& db) {
  auto c = db.acquire();
  const SqlValue null;
  // Five columns give "(?,?,?,?,?)". No column names are listed, so each row must follow its
  // table's column order.
  auto insert = [&](const std::string& table, std::size_t columns, const std::vector<SqlParams>& rows) {
    std::string marks = "(?";
    for (std::size_t i = 1; i < columns; ++i) marks += ",?";
    marks += ")";
    for (const auto& row : rows) c->execute("INSERT INTO " + table + " VALUES " + marks, row);
  };
  insert("CLIENTE", 5,
         {{"000001", "11222333000181", "Padaria Central", "J", "Padaria Central Comércio de Pães Ltda"},
          {"000002", "45997418000153", "Mercado O'Brien", "J", "O'Brien & Filhos Ltda"},
          {"000003", "52998224725", "Ana Souza", "F", "Ana Maria de Souza"}});
  insert("TIPOSERV", 2, {{"IMP", "Implantação de sistema"}, {"TRE", "Treinamento de usuários"}, {"A,B", "Código com vírgula"}});
  insert("LINPRODCLIE", 8,
         {{"000001", "1", "000001/1", "GCOM-01", "Gestão Comercial", "L", "F", "M"},
          {"000001", "2", "000001/2", "FOLHA-02", "Folha de Pagamento", "P", "M", "F"},
          {"000002", "1", "000002/1", "ESTQ-01", "Controle de Estoque", "A", "M", "M"},
          {"000003", "1", "000003/1", "FISC-01", "Escrita Fiscal", "M", "F", "F"}});
  insert("PROPOSTAFAS", 5,
         {{"P100", "01", "000001", "Proposta 100 versão 1", "2020-01-10"},
          {"P100", "02", "000001", "Proposta 100 versão 2", "2020-02-10"},
          {"P200", "01", "000002", "Proposta 200", "2020-03-10"},
          {"P300", "01", "000003", "Proposta 300", "2018-05-10"}});
  insert("CONTLINPROD", 8,
         {{"000001", "1", "P100", "01", 10.0, 2.0, 1500.5, 120.25},
          {"000001", "2", "P100", "02", 25.0, null, 3000.0, 250.0},
          {"000002", "1", "P200", "01", 5.0, 1.0, 800.0, 99.9},
          {"000003", "1", "P300", "01", 1.0, 1.0, 100.0, 10.0}});
  // 000003/1 has a CONTLINPROD row but none here. The last two dates fall on either side of a
  // month's end.
  insert("RESCLINPROD", 5,
         {{"000001", "1", "2021-03-10", "A pedido do cliente", null},
          {"000001", "2", "2021-03-31", "Inadimplência", "Motivo antigo"},
          {"000002", "1", "2021-04-01", "Troca de fornecedor", null}});
  insert("CONTSERV", 11,
         {{"P100", "01", "IMP", "001", "Matriz - Curitiba/PR", "H", 1.0, 40.0, 150.0, 150.0, 80.0},
          {"P100", "02", "TRE", "001", "Filial - Londrina/PR", "F", 1.5, 8.0, 100.0, 150.0, 60.0},
          {"P200", "01", "A,B", "001", "Matriz - Recife/PE", "P", 0.5, 20.0, 200.0, 100.0, 70.0},
          {"P300", "01", "IMP", "001", "Matriz - Salvador/BA", "X", 1.0, 4.0, 90.0, 90.0, 45.0}});
  insert("RESCSERV", 7,
         {{"P100", "01", "IMP", "001", "2021-03-10", "A pedido do cliente", null},
          {"P100", "02", "TRE", "001", "2021-03-31", null, "Motivo antigo"},
          {"P200", "01", "A,B", "001", "2021-04-01", "Troca de fornecedor", null},
          {"P300", "01", "IMP", "001", "2019-01-01", "Inadimplência", null}});
}

}  // namespace testing_server
