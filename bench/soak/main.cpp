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

  const std::string exe = MRV_SERVER_EXE;
  const fs::path dir = fs::temp_directory_path() / ("mrv-soak-" + std::to_string(getpid()));
  fs::create_directories(dir);
  if (db.empty()) db = "sqlite:" + (dir / "soak.db").string();
  {
    const pid_t demo = spawn({exe, "demo", "--db", db, "--clients", "200", "--items", "5000", "--services", "5000"}, -1);
    int st = 0;
    waitpid(demo, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::fprintf(stderr, "demo falhou\n"), 1;
  }
  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t server = spawn({exe, "serve", "--db", db, "--port", "0", "--log-level", "error"}, out[1]);
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  const int port = std::stoi(line.substr(line.rfind(':') + 1));
  std::printf("server pid %d on port %d, %d hosts, %d s (warm-up %d s), db %s\n", server, port, hosts, seconds, warmup,
              db.c_str());

  // Keys to store on, from the server's own answers.
  Keys keys;
  {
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
    if (keys.lines.size() < std::size_t(hosts) || keys.services.size() < std::size_t(hosts)) return 1;
  }

  std::atomic<bool> running{true};
  std::atomic<long> calls{0}, errors{0};
  std::vector<std::thread> threads;
  for (int h = 0; h < hosts; ++h)
    threads.emplace_back([&, h] {
      std::mt19937 rng(static_cast<unsigned>(h) * 7919u + 1);
      httplib::Client client("127.0.0.1", port);
      client.set_tcp_nodelay(true);
      client.set_keep_alive(true);
      client.set_read_timeout(std::chrono::seconds(60));
      auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
      // Each host stores on rows of its own (every hosts-th one), each from
      // the reason it last saw there, as a client does: then every store
      // writes, and none is refused for another host's newer reason.
      auto own = [&](std::size_t n) { return static_cast<std::size_t>(h) + hosts * pick((n - h + hosts - 1) / hosts); };
      std::vector<std::string> lineBase = keys.lineReasons, serviceBase = keys.serviceReasons;
      std::string* stored = nullptr;  // the base the store under way moves on
      std::string storing;
      auto reason = [&] {
        std::string s = "Motivo " + std::to_string(rng()) + " ";
        s.append(pick(900), 'x');
        return s;
      };
      for (long i = 0; running; ++i) {
        std::string method;
        std::vector<std::string> params;
        switch (i % 5) {
          case 0: {
            const std::string one = keys.clients[pick(keys.clients.size())];
            method = "GetPesqLinhaProd";
            params = {q("'" + one + "'"), q(" ")};
            break;
          }
          case 1:
            method = "GetLinhaProduto";
            params = {q("'" + keys.clients[pick(keys.clients.size())] + "'"), q(" "), q(""), q("T"), "0", "2958465"};
            break;
          case 2:
            method = "GetServico";
            params = {q(""), q("T"), q(""), q("T"), "40000", std::to_string(40000 + pick(6000))};
            break;
          case 3: {
            const std::size_t r = own(keys.lines.size());
            const auto& k = keys.lines[r];
            method = "SetDescResi";
            stored = &lineBase[r];
            storing = q(reason());
            params = {R"({"changes":[{"key":{"CDCLIENTE":)" + q(k.first) + R"(,"CDLINPCLIE":)" + q(k.second) +
                      R"(},"old":{"DSCONTLINPRESC":)" + *stored + R"(},"new":{"DSCONTLINPRESC":)" + storing + "}}]}"};
            break;
          }
          default: {
            const std::size_t r = own(keys.services.size());
            const auto& k = keys.services[r];
            method = "SetDescServico";
            stored = &serviceBase[r];
            storing = q(reason());
            params = {R"({"changes":[{"key":{"NRPROPOSFAS":)" + q(k[0]) + R"(,"NRVERPROPFAS":)" + q(k[1]) +
                      R"(,"CDTIPOSERV":)" + q(k[2]) + R"(,"NRSERVCONT":)" + q(k[3]) +
                      R"(},"old":{"DSCONTSERVRESC":)" + *stored + R"(},"new":{"DSCONTSERVRESC":)" + storing + "}}]}"};
          }
        }
        auto res = client.Post("/MRV52800.rdmConsContResc", rpc::encodeRequest(i, method, params), "application/json");
        ++calls;
        bool ok = res && res->status == 200;
        if (ok) {
          try {
            ok = rpc::decodeResponse(res->body).ok;
          } catch (const std::exception&) {
            ok = false;
          }
        }
        if (ok && stored) *stored = storing;
        stored = nullptr;
        if (!ok && errors++ < 5)
          std::fprintf(stderr, "erro em %s: %s\n", method.c_str(), res ? res->body.substr(0, 200).c_str() : "sem resposta");
      }
    });

  const auto start = Clock::now();
  std::vector<long> samples;  // after the warm-up, one per 5 s
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    const long rss = rssKiB(server);
    if (elapsed > warmup) samples.push_back(rss);
    std::printf("t=%4lds rss=%6ld KiB calls=%ld errors=%ld\n", elapsed, rss, calls.load(), errors.load());
    std::fflush(stdout);
    if (elapsed >= seconds) break;
  }
  running = false;
  for (auto& t : threads) t.join();
  kill(server, SIGTERM);
  int st = 0;
  waitpid(server, &st, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);

  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  const std::size_t window = std::min<std::size_t>(12, samples.size());
  if (window == 0) return std::fprintf(stderr, "duração menor que o aquecimento\n"), 1;
  const long first = *std::max_element(samples.begin(), samples.begin() + static_cast<long>(window));
  const long lastHigh = *std::max_element(samples.end() - static_cast<long>(window), samples.end());
  const long peak = *std::max_element(samples.begin(), samples.end());
  const bool flat = lastHigh <= first + std::max(first / 10, 8192L);
  std::printf("calls=%ld (%.0f/s) errors=%ld rss_start=%ld KiB rss_end=%ld KiB rss_peak=%ld KiB end/start=%.3f %s\n",
              calls.load(), calls.load() / total, errors.load(), first, lastHigh, peak, double(lastHigh) / double(first),
              errors == 0 && flat ? "ok" : "FALHOU");
  return errors == 0 && flat && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
}
