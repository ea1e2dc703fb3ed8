// Soak: the mrv-server program under steady load for a set time.
//
//   bench_soak [--seconds 600] [--warmup 60] [--hosts 8] [--db postgresql://...]
//
// Without --db a demo SQLite database is made in a temporary folder. Each host
// is a thread with a keep-alive connection that loops, with no pause, over the
// three reads and the two stores (a random row of its own, a random reason). The loop is
// bounded by the time given. Every call must succeed; the server's resident
// memory is sampled every five seconds and must stay flat after the warm-up:
// the highest sample of the last minute within 10% (or 8 MiB) of the highest
// of the first minute after the warm-up. (Single samples swing with the size
// of the packet each thread has just written; the highs do not drift.)
#include "wire/packet.h"
#include "wire/rpc.h"

#include <CLI/CLI.hpp>
#include <httplib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace rpc = wire::rpc;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long rssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

pid_t spawn(const std::vector<std::string>& args, int outFd) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

struct Keys {
  std::vector<std::pair<std::string, std::string>> lines;  // CDCLIENTE, CDLINPCLIE
  std::vector<std::vector<std::string>> services;          // the four key fields
  std::vector<std::string> clients;
  // The reasons as loaded, as JSON values: what a store changes them from.
  std::vector<std::string> lineReasons, serviceReasons;
};

std::string column(const wire::Packet& p, const std::vector<wire::Value>& row, const char* name) {
  for (std::size_t i = 0; i < p.fields.size(); ++i)
    if (p.fields[i].name == name) return std::get<std::string>(row[i]);
  return {};
}

std::string q(const std::string& s) { return rpc::quoted(s); }

std::string jsonValue(const wire::Packet& p, const std::vector<wire::Value>& row, const char* name) {
  for (std::size_t i = 0; i < p.fields.size(); ++i)
    if (p.fields[i].name == name)
      return std::holds_alternative<std::string>(row[i]) ? q(std::get<std::string>(row[i])) : "null";
  return "null";
}

// The server under soak: a demo database made, then `serve` on a free port.
struct Server {
  pid_t pid = -1;
  int port = 0;
};

bool startServer(const std::string& exe, const std::string& db, const fs::path& dir, Server& server) {
  const pid_t demo = spawn({exe, "demo", "--db", db, "--clients", "200", "--items", "5000", "--services", "5000"}, -1);
  int st = 0;
  waitpid(demo, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::fprintf(stderr, "demo falhou\n"), false;
  const fs::path portFile = dir / "port";
  server.pid = spawn({exe, "serve", "--db", db, "--port", "0", "--port-file", portFile.string(), "--log-level", "error"}, -1);
  for (int i = 0; i < 600 && server.port == 0; ++i) {
    std::ifstream in(portFile);
    if (!(in >> server.port)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (server.port == 0) return std::fprintf(stderr, "o servidor não disse a sua porta\n"), false;
  return true;
}

// Keys to store on, from the server's own answers.
bool loadKeys(int port, int hosts, Keys& keys) {
  httplib::Client client("127.0.0.1", port);
  const auto all = [&](const char* method) {
    auto res = client.Post("/MRV52800.rdmConsContResc",
                           rpc::encodeRequest(1, method, {q(""), q("T"), q(""), q("T"), "0", "2958465"}), "application/json");
    return wire::decodePacket(rpc::decodeResponse(res->body).result);
  };
  const wire::Packet lines = all("GetLinhaProduto");
  for (const auto& row : lines.rows) {
    keys.lines.emplace_back(column(lines, row, "CDCLIENTE"), column(lines, row, "CDLINPCLIE"));
    keys.clients.push_back(column(lines, row, "CDCLIENTE"));
    keys.lineReasons.push_back(jsonValue(lines, row, "DSCONTLINPRESC"));
  }
  const wire::Packet services = all("GetServico");
  for (const auto& row : services.rows) {
    keys.services.push_back({column(services, row, "NRPROPOSFAS"), column(services, row, "NRVERPROPFAS"),
                             column(services, row, "CDTIPOSERV"), column(services, row, "NRSERVCONT")});
    keys.serviceReasons.push_back(jsonValue(services, row, "DSCONTSERVRESC"));
  }
  std::printf("rows: %zu product lines, %zu services\n", keys.lines.size(), keys.services.size());
  return keys.lines.size() >= std::size_t(hosts) && keys.services.size() >= std::size_t(hosts);
}

struct Counters {
  std::atomic<bool> running{true};
  std::atomic<long> calls{0}, errors{0};
};

// One host's call: a method and its parameters; for a store, the base it
// moves on and the text it stores.
struct Call {
  std::string method;
  std::vector<std::string> params;
  std::string* stored = nullptr;
  std::string storing;
};

// One host: a keep-alive connection looping over the three reads and the
// two stores. Each host stores on rows of its own (every hosts-th one), each
// from the reason it last saw there, as a client does: then every store
// writes, and none is refused for another host's newer reason.
class Host {
 public:
  Host(int h, int hosts, const Keys& keys)
      : h_(h), hosts_(hosts), keys_(keys), rng_(static_cast<unsigned>(h) * 7919u + 1),
        lineBase_(keys.lineReasons), serviceBase_(keys.serviceReasons) {}

  void run(int port, Counters& counters) {
    httplib::Client client("127.0.0.1", port);
    client.set_tcp_nodelay(true);
    client.set_keep_alive(true);
    client.set_read_timeout(std::chrono::seconds(60));
    for (long i = 0; counters.running; ++i) {
      Call call = next(i);
      auto res = client.Post("/MRV52800.rdmConsContResc", rpc::encodeRequest(i, call.method, call.params), "application/json");
      ++counters.calls;
      bool ok = res && res->status == 200;
      if (ok) {
        try {
          ok = rpc::decodeResponse(res->body).ok;
        } catch (const std::exception&) {
          ok = false;
        }
      }
      if (ok && call.stored) *call.stored = call.storing;
      if (!ok && counters.errors++ < 5)
        std::fprintf(stderr, "erro em %s: %s\n", call.method.c_str(), res ? res->body.substr(0, 200).c_str() : "sem resposta");
    }
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::size_t own(std::size_t n) { return static_cast<std::size_t>(h_) + hosts_ * pick((n - h_ + hosts_ - 1) / hosts_); }
  std::string reason() {
    std::string s = "Motivo " + std::to_string(rng_()) + " ";
    s.append(pick(900), 'x');
    return s;
  }

  Call next(long i) {
    Call c;
    switch (i % 5) {
      case 0:
        c.method = "GetPesqLinhaProd";
        c.params = {q("'" + keys_.clients[pick(keys_.clients.size())] + "'"), q(" ")};
        break;
      case 1:
        c.method = "GetLinhaProduto";
        c.params = {q("'" + keys_.clients[pick(keys_.clients.size())] + "'"), q(" "), q(""), q("T"), "0", "2958465"};
        break;
      case 2:
        c.method = "GetServico";
        c.params = {q(""), q("T"), q(""), q("T"), "40000", std::to_string(40000 + pick(6000))};
        break;
      case 3: {
        const std::size_t r = own(keys_.lines.size());
        const auto& k = keys_.lines[r];
        c.method = "SetDescResi";
        c.stored = &lineBase_[r];
        c.storing = q(reason());
        c.params = {R"({"changes":[{"key":{"CDCLIENTE":)" + q(k.first) + R"(,"CDLINPCLIE":)" + q(k.second) +
                    R"(},"old":{"DSCONTLINPRESC":)" + *c.stored + R"(},"new":{"DSCONTLINPRESC":)" + c.storing + "}}]}"};
        break;
      }
      default: {
        const std::size_t r = own(keys_.services.size());
        const auto& k = keys_.services[r];
        c.method = "SetDescServico";
        c.stored = &serviceBase_[r];
        c.storing = q(reason());
        c.params = {R"({"changes":[{"key":{"NRPROPOSFAS":)" + q(k[0]) + R"(,"NRVERPROPFAS":)" + q(k[1]) +
                    R"(,"CDTIPOSERV":)" + q(k[2]) + R"(,"NRSERVCONT":)" + q(k[3]) +
                    R"(},"old":{"DSCONTSERVRESC":)" + *c.stored + R"(},"new":{"DSCONTSERVRESC":)" + c.storing + "}}]}"};
      }
    }
    return c;
  }

  int h_, hosts_;
  const Keys& keys_;
  std::mt19937 rng_;
  std::vector<std::string> lineBase_, serviceBase_;
};

// The server's resident memory every five seconds until `seconds` have
// passed; the samples after the warm-up.
std::vector<long> sampleMemory(pid_t server, int seconds, int warmup, const Counters& counters, Clock::time_point start) {
  std::vector<long> samples;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    const long rss = rssKiB(server);
    if (elapsed > warmup) samples.push_back(rss);
    std::printf("t=%4lds rss=%6ld KiB calls=%ld errors=%ld\n", elapsed, rss, counters.calls.load(), counters.errors.load());
    std::fflush(stdout);
    if (elapsed >= seconds) return samples;
  }
}

// Flat: the highest sample of the last minute within 10% (or 8 MiB) of the
// highest of the first minute after the warm-up.
bool report(const std::vector<long>& samples, const Counters& counters, double total) {
  const std::size_t window = std::min<std::size_t>(12, samples.size());
  if (window == 0) return std::fprintf(stderr, "duração menor que o aquecimento\n"), false;
  const long first = *std::max_element(samples.begin(), samples.begin() + static_cast<long>(window));
  const long lastHigh = *std::max_element(samples.end() - static_cast<long>(window), samples.end());
  const long peak = *std::max_element(samples.begin(), samples.end());
  const bool flat = lastHigh <= first + std::max(first / 10, 8192L);
  const long calls = counters.calls.load(), errors = counters.errors.load();
  std::printf("calls=%ld (%.0f/s) errors=%ld rss_start=%ld KiB rss_end=%ld KiB rss_peak=%ld KiB end/start=%.3f %s\n", calls,
              calls / total, errors, first, lastHigh, peak, double(lastHigh) / double(first),
              errors == 0 && flat ? "ok" : "FALHOU");
  return errors == 0 && flat;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Soak do mrv-server"};
  int seconds = 600, warmup = 60, hosts = 8;
  std::string db;
  app.add_option("--seconds", seconds, "Duração total");
  app.add_option("--warmup", warmup, "Aquecimento antes da medida inicial");
  app.add_option("--hosts", hosts, "Clientes simultâneos");
  app.add_option("--db", db, "Banco (sqlite:... ou postgresql://...); sem ele, um SQLite de demonstração");
  CLI11_PARSE(app, argc, argv);

  const fs::path dir = fs::temp_directory_path() / ("mrv-soak-" + std::to_string(getpid()));
  fs::create_directories(dir);
  if (db.empty()) db = "sqlite:" + (dir / "soak.db").string();
  Server server;
  if (!startServer(MRV_SERVER_EXE, db, dir, server)) return 1;
  std::printf("server pid %d on port %d, %d hosts, %d s (warm-up %d s), db %s\n", server.pid, server.port, hosts, seconds,
              warmup, db.c_str());
  Keys keys;
  if (!loadKeys(server.port, hosts, keys)) return 1;

  Counters counters;
  std::vector<std::unique_ptr<Host>> each;
  std::vector<std::thread> threads;
  for (int h = 0; h < hosts; ++h) {
    each.push_back(std::make_unique<Host>(h, hosts, keys));
    threads.emplace_back([&, host = each.back().get()] { host->run(server.port, counters); });
  }
  const auto start = Clock::now();
  const std::vector<long> samples = sampleMemory(server.pid, seconds, warmup, counters, start);
  counters.running = false;
  for (auto& t : threads) t.join();
  kill(server.pid, SIGTERM);
  int st = 0;
  waitpid(server.pid, &st, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
  const bool ok = report(samples, counters, std::chrono::duration<double>(Clock::now() - start).count());
  return ok && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
}
