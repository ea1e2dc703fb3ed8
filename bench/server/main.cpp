// Builds a 1,000,000-item demo database in a temporary folder, then times,
// each against a reference measured in the same run on the same file:
//   - GetLinhaProduto over HTTP for the whole date range, against
//     `sqlite3 -json FILE "<the same SELECT>"` written to /dev/null;
//   - a store of 10,000 changed reasons (SetDescResi), against the same
//     UPDATEs in one transaction through `sqlite3`.
// Usage: bench_server [items] (default 1000000). Needs the sqlite3 program.
#include "server/Demo.h"
#include "server/HttpServer.h"
#include "server/Service.h"
#include "wire/rpc.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

static void report(const char* what, double ms, double referenceMs) {
  std::printf("%-34s %10.1f ms   reference %10.1f ms   ratio %.2f\n", what, ms, referenceMs, ms / referenceMs);
}

static double timeCommand(const std::string& cmd) {
  const auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return msSince(t);
}

int main(int argc, char** argv) {
  const long long items = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const fs::path dir = fs::temp_directory_path() / ("mrv-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "bench.db").string();

  auto db = server::openDatabase("sqlite:" + file);
  auto t = Clock::now();
  const auto sum = server::fillDemo(*db, {static_cast<int>(std::max(1LL, items / 50)), items, items / 10, 1});
  std::printf("demo: %lld items, %lld services, %lld item rescissions in %.1f ms\n", (long long)sum.items,
              (long long)sum.services, (long long)sum.itemRescissions, msSince(t));

  server::Service service(*db);
  server::HttpOptions options;
  options.logLevel = server::LogLevel::Off;
  options.maxBody = 1u << 30;
  options.requestTimeoutMs = 600000;
  server::HttpServer http(service, options);
  const int port = http.bind("127.0.0.1", 0);
  std::thread runner([&] { http.run(); });
  while (!http.running()) std::this_thread::yield();

  httplib::Client client("127.0.0.1", port);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(std::chrono::minutes(10));
  client.set_write_timeout(std::chrono::minutes(10));

  // Whole range, all clients and product lines.
  const std::string read = wire::rpc::encodeRequest(1, "GetLinhaProduto", {"\"\"", "\"T\"", "\"\"", "\"T\"", "0", "2958465"});
  t = Clock::now();
  auto res = client.Post("/MRV52800.rdmConsContResc", read, "application/json");
  const double readMs = msSince(t);
  if (!res || res->status != 200 || res->body.find("\"result\"") == std::string::npos) {
    std::fprintf(stderr, "GetLinhaProduto failed\n");
    return 1;
  }
  const std::size_t bytes = res->body.size();
  const std::string select =
      "SELECT C.NMFANTCLIE, I.NRPROPOSFAS, I.NRVERPROPFAS, R.DTRESCLINP, R.DSTIPORESC, P.DSREFEPROPOSFAS, "
      "L.NMLINPCLIE, I.NRUSUALINPC, L.IDTIPLINPC, L.IDMPROCLINPC, L.IDLPROCLINPC, R.DSCONTLINPRESC, "
      "I.QTMINIMAFATLINP, I.VRLICENCUSOLINP, I.VRMENSALIDALINP, R.CDCLIENTE, R.CDLINPCLIE FROM RESCLINPROD R "
      "JOIN CONTLINPROD I ON I.CDCLIENTE = R.CDCLIENTE AND I.CDLINPCLIE = R.CDLINPCLIE "
      "JOIN LINPRODCLIE L ON L.CDCLIENTE = R.CDCLIENTE AND L.CDLINPCLIE = R.CDLINPCLIE "
      "JOIN CLIENTE C ON C.CDCLIENTE = R.CDCLIENTE "
      "LEFT JOIN PROPOSTAFAS P ON P.NRPROPOSFAS = I.NRPROPOSFAS AND P.NRVERPROPFAS = I.NRVERPROPFAS "
      "WHERE R.DTRESCLINP >= '0100-01-01' AND R.DTRESCLINP <= '9999-12-31' "
      "ORDER BY C.NMFANTCLIE, R.CDCLIENTE, I.NRPROPOSFAS, I.NRVERPROPFAS, R.CDLINPCLIE";
  const double selectMs = timeCommand("sqlite3 -json '" + file + "' \"" + select + "\" > /dev/null");
  std::printf("GetLinhaProduto answer: %zu bytes\n", bytes);
  report("GetLinhaProduto (whole range)", readMs, selectMs);

  // 10,000 changed reasons: the first rescinded rows of the file.
  std::string changes = "{\"changes\":[";
  std::ofstream sql(dir / "updates.sql");
  sql << "BEGIN;\n";
  int n = 0;
  db->acquire()->query("SELECT CDCLIENTE, CDLINPCLIE FROM RESCLINPROD ORDER BY CDCLIENTE, CDLINPCLIE LIMIT 10000", {},
                       [&](const server::Row& r) {
                         const std::string reason = "Motivo revisto " + std::to_string(n);
                         if (n++) changes += ',';
                         changes += "{\"key\":{\"CDCLIENTE\":" + wire::rpc::quoted(r.text(0)) +
                                    ",\"CDLINPCLIE\":" + wire::rpc::quoted(r.text(1)) +
                                    "},\"old\":{\"DSCONTLINPRESC\":null},\"new\":{\"DSCONTLINPRESC\":" +
                                    wire::rpc::quoted(reason) + "}}";
                         sql << "UPDATE RESCLINPROD SET DSCONTLINPRESC = 'Outro " << reason << "' WHERE CDCLIENTE = '"
                             << r.text(0) << "' AND CDLINPCLIE = '" << r.text(1) << "';\n";
                       });
  changes += "]}";
  sql << "COMMIT;\n";
  sql.close();
  const std::string store = wire::rpc::encodeRequest(2, "SetDescResi", {changes});
  t = Clock::now();
  res = client.Post("/MRV52800.rdmConsContResc", store, "application/json");
  const double storeMs = msSince(t);
  if (!res || res->body.find("\"applied\":10000") == std::string::npos) {
    std::fprintf(stderr, "SetDescResi failed: %s\n", res ? res->body.substr(0, 300).c_str() : "no answer");
    return 1;
  }
  const double updateMs = timeCommand("sqlite3 '" + file + "' < '" + (dir / "updates.sql").string() + "'");
  report("SetDescResi (10,000 reasons)", storeMs, updateMs);

  http.stop();
  runner.join();
  db.reset();
  fs::remove_all(dir);
  return 0;
}
