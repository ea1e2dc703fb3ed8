// The application server at scale, each figure against a reference measured in
// the same run on the same data:
//
//   - GetLinhaProduto and GetServico over HTTP, for the whole date range and for
//     a typical result of about 2,000 rows, against the engine's own command-line
//     client running the very statement the server runs (`sqlite3 -json`, or
//     `psql`) plus a plain HTTP transfer of the same answer bytes;
//   - stores of 1,000 and of 10,000 changed reasons (SetDescResi), against the
//     same UPDATEs in one transaction through the command-line client;
//   - wrk posting GetServico for the typical result, 32 connections, against wrk
//     on a plain HTTP server answering the same bytes;
//   - first of all, the packet writer alone (writer_bench.h).
//
// First on SQLite, then on PostgreSQL in a private cluster started through
// scripts/pg-test-cluster (skipped with --no-pg or when the cluster cannot start).
// The demo databases (minutes each to fill) are kept between runs in the build
// folder (build/bench/server-data): a SQLite file and a cluster per size; delete
// the folder to fill them anew. A database kept from an older build is brought
// up to date by the server as any existing database is.
//
// Usage: bench_server [--rescinded N] [--seconds S] [--no-pg] [--no-sqlite] [--load]
//   --rescinded  rescinded product-line items, and as many rescinded services (default 1000000)
//   --seconds    length of each wrk run (default 30)
//   --no-pg, --no-sqlite  leave out one engine
//   --load       only the load line (also with MRV_BENCH_SERVER=load, as scripts/bench runs it)
// Needs the programs sqlite3, psql and wrk.
#include "writer_bench.h"

#include "server/Demo.h"
#include "server/HttpServer.h"
#include "server/Schema.h"
#include "server/Service.h"
#include "support/plain_server.h"
#include "support/statement_sql.h"
#include "wire/rpc.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Both the timing client and wrk post their RPC requests to this path.
const char* kPath = "/MRV52800.rdmConsContResc";

// Uses the steady clock, so a change of the system time during a long run can't distort a figure,
// and keeps fractions of a millisecond.
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The ratio is server time over reference time: 300 ms against 200 ms prints 1.50, so above 1 the
// server is the slower one. The flush shows the line at once even when the output goes to a pipe.
void report(const std::string& what, double ms, double referenceMs) {
  std::printf("%-46s %10.1f ms   reference %10.1f ms   ratio %5.2f\n", what.c_str(), ms, referenceMs, ms / referenceMs);
  std::fflush(stdout);
}

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. The SQL statements need this, as their own
// literals stand in single quotes.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and returns what it wrote to standard output; standard error is not
// captured. A nonzero exit status ends the whole bench, so a failed command can't pass for a fast
// one.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // pclose waits for the command to end, so a time taken around run() covers the whole life of the
  // process.
  if (pclose(p) != 0) {
    std::fprintf(stderr, "failed: %s\n%s\n", cmd.substr(0, 300).c_str(), out.c_str());
    std::exit(1);
  }
  return out;
}

// The figure includes starting the shell and the command-line client, not just the SQL work.
double timeCommand(const std::string& cmd) {
  const auto t = Clock::now();
  run(cmd);
  return msSince(t);
}

using bench::PlainServer;

// The ten-minute timeouts leave room for a whole-range answer and match the requestTimeoutMs that
// benchEngine gives the server.
httplib::Client client(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_tcp_nodelay(true);
  c.set_read_timeout(std::chrono::minutes(10));
  c.set_write_timeout(std::chrono::minutes(10));
  return c;
}

// Figures read from wrk's text output. A field whose line is not in the output stays at zero. The
// errors field adds up socket errors, bad statuses and the answers that the Lua script rejects.
struct Wrk {
  double rps = 0, p99ms = 0;
  long long errors = 0, requests = 0;
};

// Brings wrk's units to milliseconds: 1.50s gives 1500 and 250us gives 0.25. The unit ms falls
// through to the last line unchanged.
double toMs(const std::string& value, const std::string& unit) {
  const double v = std::atof(value.c_str());
  if (unit == "us") return v / 1000;
  if (unit == "s") return v * 1000;
  if (unit == "m") return v * 60000;
  return v;
}

// Writes a Lua script that posts the body, runs wrk with it and picks the figures out of the
// printed report. The script overwrites post.lua in dir, so two runs can't share a directory at
// the same time.
Wrk runWrk(const fs::path& dir, int port, const std::string& path, const std::string& body, int seconds) {
  const fs::path script = dir / "post.lua";
  {
    // The inner block closes the stream, and so flushes the script to disk, before wrk is started
    // to read it.
    std::ofstream lua(script);
    // The body stands in a Lua long bracket, so the quotes and backslashes of the JSON need no
    // escaping; it must not contain the closing sequence ]==]. Each wrk thread has its own Lua
    // state, so failed is counted per thread and done() sums the counts through t:get.
    lua << "wrk.method = \"POST\"\nwrk.headers[\"Content-Type\"] = \"application/json\"\n"
        << "wrk.body = [==[" << body << "]==]\n"
        << "local threads = {}\n"
        << "function setup(thread) table.insert(threads, thread) end\n"
        << "function init(args) failed = 0 end\n"
        << "function response(status, headers, body)\n"
        << "  if status ~= 200 or not string.find(body, '\"result\"', 1, true) and not string.find(body, '\"rows\"', 1, true) then failed = failed + 1 end\n"
        << "end\n"
        << "function done(summary, latency, requests)\n"
        << "  local n = 0\n  for _, t in ipairs(threads) do n = n + t:get(\"failed\") end\n"
        << "  io.write(string.format(\"bad_answers %d\\n\", n))\nend\n";
  }
  // The --latency option makes wrk print the percentile table that the 99% search below reads. The
  // path is not quoted, so it must hold no characters special to the shell.
  const std::string out = run("wrk -t4 -c32 -d" + std::to_string(seconds) + "s --latency -s " +
                              shellQuoted(script.string()) + " http://127.0.0.1:" + std::to_string(port) + path);
  Wrk w;
  std::smatch m;
  if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) w.rps = std::atof(m[1].str().c_str());
  // In the pattern ms has to come before m: otherwise 1.20ms would match as 1.20 minutes and be
  // reported as 72000 ms.
  if (std::regex_search(out, m, std::regex(R"(99%\s+([0-9.]+)(us|ms|s|m))"))) w.p99ms = toMs(m[1], m[2]);
  if (std::regex_search(out, m, std::regex(R"((\d+) requests in)"))) w.requests = std::atoll(m[1].str().c_str());
  // wrk prints this line and the next one only when there were such errors, so a missing line
  // means none.
  if (std::regex_search(out, m, std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
    for (int i = 1; i <= 4; ++i) w.errors += std::atoll(m[i].str().c_str());
  if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses: (\d+))"))) w.errors += std::atoll(m[1].str().c_str());
  if (std::regex_search(out, m, std::regex(R"(bad_answers (\d+))"))) w.errors += std::atoll(m[1].str().c_str());
  return w;
}

// Both engines: the command-line reference for a statement, and for a script.
struct Engine {
  std::string name;
  std::function<std::string(const std::string& sql)> selectCommand;  // output to /dev/null
  std::function<std::string(const fs::path& script)> scriptCommand;
};

// The load line's targets against the plain server: requests per second at
// least this share of its rate, and the 99th percentile at most this long.
struct LoadTarget {
  double minShare;
  double maxP99Ms;
};

// The typical GetServico read: the request the load line repeats and its answer.
struct TypicalRead {
  std::string request, answer;
};

// One read timed over HTTP, against the engine's own SELECT plus a plain
// transfer of the same bytes; the best of a few runs.
std::string benchRead(const Engine& engine, server::Service& service, httplib::Client& rpc, httplib::Client& bytes,
                      PlainServer& plain, const char* method, const char* label, const std::string& request) {
  const bool whole = std::string(label) == "whole range";
  const int repeats = whole ? 1 : 20;
  double best = 1e300;
  std::string answer;
  for (int i = 0; i < repeats; ++i) {
    const auto t = Clock::now();
    auto res = rpc.Post(kPath, request, "application/json");
    const double ms = msSince(t);
    if (!res || res->status != 200 || res->body.find("\"result\"") == std::string::npos) {
      std::fprintf(stderr, "%s failed: %s\n", method, res ? res->body.substr(0, 300).c_str() : "no answer");
      std::exit(1);
    }
    best = std::min(best, ms);
    answer = std::move(res->body);
  }
  const std::string sql = bench::inlined(service.readStatement(wire::rpc::decodeRequest(request)));
  double selectMs = 1e300;
  for (int i = 0; i < (whole ? 1 : 5); ++i) selectMs = std::min(selectMs, timeCommand(engine.selectCommand(sql)));
  plain.serve(answer);
  double transferMs = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto t = Clock::now();
    auto res = bytes.Get("/bytes");
    const double ms = msSince(t);
    if (!res || res->body.size() != answer.size()) {
      std::fprintf(stderr, "plain transfer failed\n");
      std::exit(1);
    }
    transferMs = std::min(transferMs, ms);
  }
  const std::size_t rows = std::count(answer.begin(), answer.end(), '[') - 2;  // rows, less "fields" and "rows"
  std::printf("%s %s %s: about %zu rows, %zu bytes (select %.1f ms + transfer %.1f ms)\n", engine.name.c_str(), method,
              label, rows, answer.size(), selectMs, transferMs);
  report(engine.name + " " + method + " (" + label + ")", best, selectMs + transferMs);
  return answer;
}

// The reads of the whole range and of the typical five days (about 2,000 rows
// of each kind); only the typical GetServico when `loadOnly`.
TypicalRead benchReads(const Engine& engine, server::Service& service, httplib::Client& rpc, httplib::Client& bytes,
                       PlainServer& plain, bool loadOnly) {
  struct Read {
    const char* method;
    const char* label;
    double from, to;
  };
  const Read reads[] = {{"GetLinhaProduto", "whole range", 0, 2958465},
                        {"GetServico", "whole range", 0, 2958465},
                        {"GetLinhaProduto", "typical", 44256, 44260},
                        {"GetServico", "typical", 44256, 44260}};
  TypicalRead typical;
  for (const Read& r : reads) {
    const bool isTypicalServico = std::string(r.method) == "GetServico" && std::string(r.label) == "typical";
    if (loadOnly && !isTypicalServico) continue;
    const std::string request = wire::rpc::encodeRequest(1, r.method, {"\"\"", "\"T\"", "\"\"", "\"T\"",
                                                                       std::to_string(r.from), std::to_string(r.to)});
    std::string answer;
    if (loadOnly) {
      auto res = rpc.Post(kPath, request, "application/json");
      if (!res || res->status != 200 || res->body.find("\"result\"") == std::string::npos) {
        std::fprintf(stderr, "%s failed: %s\n", r.method, res ? res->body.substr(0, 300).c_str() : "no answer");
        std::exit(1);
      }
      answer = std::move(res->body);
    } else {
      answer = benchRead(engine, service, rpc, bytes, plain, r.method, r.label, request);
    }
    if (isTypicalServico) typical = {request, std::move(answer)};
  }
  return typical;
}

// Stores: the first rescinded rows by key, each given a new reason, against
// the same UPDATEs as a script of the engine's own client.
void benchStores(const Engine& engine, server::Database& db, const fs::path& dir, httplib::Client& rpc) {
  for (int count : {1000, 10000}) {
    std::string changes = "{\"changes\":[";
    const fs::path updates = dir / "updates.sql";
    std::ofstream sql(updates);
    sql << "BEGIN;\n";
    int n = 0;
    // Each change from the reason its row holds, as a client sends it.
    db.acquire()->query("SELECT CDCLIENTE, CDLINPCLIE, DSCONTLINPRESC FROM RESCLINPROD ORDER BY CDCLIENTE, CDLINPCLIE "
                        "LIMIT " + std::to_string(count),
                        {}, [&](const server::Row& r) {
                          const std::string reason = "Motivo revisto " + std::to_string(count) + "/" + std::to_string(n);
                          if (n++) changes += ',';
                          changes += "{\"key\":{\"CDCLIENTE\":" + wire::rpc::quoted(r.text(0)) +
                                     ",\"CDLINPCLIE\":" + wire::rpc::quoted(r.text(1)) +
                                     "},\"old\":{\"DSCONTLINPRESC\":" +
                                     (r.isNull(2) ? std::string("null") : wire::rpc::quoted(r.text(2))) +
                                     "},\"new\":{\"DSCONTLINPRESC\":" + wire::rpc::quoted(reason) + "}}";
                          sql << "UPDATE RESCLINPROD SET DSCONTLINPRESC = 'Outro " << reason
                              << "' WHERE CDCLIENTE = '" << r.text(0) << "' AND CDLINPCLIE = '" << r.text(1) << "';\n";
                        });
    changes += "]}";
    sql << "COMMIT;\n";
    sql.close();
    const std::string store = wire::rpc::encodeRequest(2, "SetDescResi", {changes});
    const auto t = Clock::now();
    auto res = rpc.Post(kPath, store, "application/json");
    const double storeMs = msSince(t);
    if (!res || res->body.find("\"applied\":" + std::to_string(count)) == std::string::npos) {
      std::fprintf(stderr, "SetDescResi failed: %s\n", res ? res->body.substr(0, 300).c_str() : "no answer");
      std::exit(1);
    }
    const double updateMs = timeCommand(engine.scriptCommand(updates));
    report(engine.name + " SetDescResi (" + std::to_string(count) + " reasons)", storeMs, updateMs);
  }
}

// Load: GetServico for the typical result, against the same bytes from a plain server.
void benchLoad(const Engine& engine, const fs::path& dir, int port, PlainServer& plain, const TypicalRead& typical,
               int seconds, LoadTarget target) {
  const Wrk w = runWrk(dir, port, kPath, typical.request, seconds);
  plain.serve(typical.answer);
  const Wrk ref = runWrk(dir, plain.port(), "/bytes", typical.request, seconds);
  std::printf("%-46s %10.0f req/s  p99 %8.2f ms  errors %lld   reference %10.0f req/s  p99 %8.2f ms  errors %lld   "
              "ratio %5.2f\n",
              (engine.name + " wrk GetServico (typical, 32 conn.)").c_str(), w.rps, w.p99ms, w.errors, ref.rps,
              ref.p99ms, ref.errors, ref.rps / std::max(w.rps, 1e-9));
  const double share = w.rps / std::max(ref.rps, 1e-9);
  std::printf("%-46s %10.3f x plain   target >= %.2f   %s\n", (engine.name + " load: req/s share").c_str(), share,
              target.minShare, share >= target.minShare ? "met" : "NOT MET");
  std::printf("%-46s %10.2f ms        target <= %.0f ms   %s\n", (engine.name + " load: p99").c_str(), w.p99ms,
              target.maxP99Ms, w.p99ms <= target.maxP99Ms && w.errors == 0 ? "met" : "NOT MET");
  std::fflush(stdout);
}

void benchEngine(const Engine& engine, server::Database& db, const fs::path& dir, int seconds, bool loadOnly,
                 LoadTarget target) {
  server::Service service(db);
  server::HttpOptions options;
  options.logLevel = server::LogLevel::Off;
  options.maxBody = 1u << 30;
  options.requestTimeoutMs = 600000;
  server::HttpServer http(service, options);
  const int port = http.bind("127.0.0.1", 0);
  std::thread runner([&] { http.run(); });
  while (!http.running()) std::this_thread::yield();
  PlainServer plain;
  auto rpc = client(port);
  auto bytes = client(plain.port());

  const TypicalRead typical = benchReads(engine, service, rpc, bytes, plain, loadOnly);
  if (!loadOnly) benchStores(engine, db, dir, rpc);
  benchLoad(engine, dir, port, plain, typical, seconds, target);

  http.stop();
  runner.join();
}

// Works back from the wanted rescissions to the items: 1,000,000 gives 1,333,333 items, of which
// about three quarters are rescinded.
server::DemoOptions demoFor(long long rescinded) {
  // About three in four contract items are rescinded.
  const long long items = rescinded * 4 / 3;
  // The first value is one per 50 items, but at least 1: with --rescinded 30 there are 40 items
  // and 40 / 50 would give 0.
  return {static_cast<int>(std::max(1LL, items / 50)), items, items, 1};
}

// Fills the demo unless the marker says a fill of this database went through.
void fill(server::Database& db, const server::DemoOptions& o, const std::string& name, const fs::path& marker) {
  if (fs::exists(marker)) {
    // As the server brings an existing database up to date when it starts.
    const auto t = Clock::now();
    server::ensureSchema(*db.acquire(), db.dialect());
    std::printf("%s demo: kept from an earlier run (%s), schema checked in %.1f s\n", name.c_str(),
                marker.parent_path().c_str(), msSince(t) / 1000);
    std::fflush(stdout);
    return;
  }
  const auto t = Clock::now();
  const auto sum = server::fillDemo(db, o);
  std::printf("%s demo: %lld items (%lld rescinded), %lld services (%lld rescinded), %lld clients in %.1f s\n",
              name.c_str(), (long long)sum.items, (long long)sum.itemRescissions, (long long)sum.services,
              (long long)sum.serviceRescissions, (long long)sum.clients, msSince(t) / 1000);
  std::fflush(stdout);
  std::ofstream(marker) << "filled\n";
}

}  // namespace

int main(int argc, char** argv) {
  long long rescinded = 1000000;
  int seconds = 30;
  bool withPg = true;
  bool withSqlite = true;
  const char* only = std::getenv("MRV_BENCH_SERVER");
  bool loadOnly = only && std::string(only) == "load";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rescinded" && i + 1 < argc)
      rescinded = std::atoll(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (a == "--no-pg")
      withPg = false;
    else if (a == "--no-sqlite")
      withSqlite = false;
    else if (a == "--load")
      loadOnly = true;
    else {
      std::fprintf(stderr, "usage: %s [--rescinded N] [--seconds S] [--no-pg] [--no-sqlite] [--load]\n", argv[0]);
      return 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  if (!loadOnly) bench_writer::run();
  const fs::path dir = fs::temp_directory_path() / ("mrv-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path kept = fs::path(MRV_BINARY_DIR) / "server-data" / std::to_string(rescinded);
  fs::create_directories(kept);
  const server::DemoOptions demo = demoFor(rescinded);

  if (withSqlite) {
    const std::string file = (kept / "bench.db").string();
    const fs::path marker = kept / "bench.db.filled";
    if (!fs::exists(marker)) fs::remove(file);
    auto db = server::openDatabase("sqlite:" + file);
    fill(*db, demo, "SQLite", marker);
    const Engine sqlite{"SQLite",
                        [&](const std::string& sql) {
                          return "sqlite3 -json " + shellQuoted(file) + " " + shellQuoted(sql) + " > /dev/null";
                        },
                        [&](const fs::path& script) {
                          return "sqlite3 " + shellQuoted(file) + " < " + shellQuoted(script.string());
                        }};
    benchEngine(sqlite, *db, dir, seconds, loadOnly, {0.25, 50});
    db.reset();
  }

  if (withPg) {
    const fs::path cluster = kept / "pg";
    const fs::path marker = kept / "pg.filled";
    const std::string script = std::string(MRV_SOURCE_DIR) + "/scripts/pg-test-cluster";
    std::string uri = run(shellQuoted(script) + " start " + shellQuoted(cluster.string()));
    while (!uri.empty() && (uri.back() == '\n' || uri.back() == ' ')) uri.pop_back();
    const std::string admin = uri;
    const std::string benchUri = uri.substr(0, uri.rfind('/')) + "/mrv_bench";
    if (!fs::exists(marker))
      run("psql -X -q " + shellQuoted(admin) + " -c 'DROP DATABASE IF EXISTS mrv_bench' -c 'CREATE DATABASE mrv_bench'");
    {
      auto db = server::openDatabase(benchUri);
      fill(*db, demo, "PostgreSQL", marker);
      const Engine pg{"PostgreSQL",
                      [&](const std::string& sql) {
                        return "psql -X -q -A -t -o /dev/null " + shellQuoted(benchUri) + " -c " + shellQuoted(sql);
                      },
                      [&](const fs::path& file) {
                        return "psql -X -q -o /dev/null " + shellQuoted(benchUri) + " -f " + shellQuoted(file.string());
                      }};
      benchEngine(pg, *db, dir, seconds, loadOnly, {0.15, 50});
    }
    run(shellQuoted(script) + " stop " + shellQuoted(cluster.string()));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
