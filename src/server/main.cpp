// mrv-server: the application server of the rescinded-contract inquiry.
//
//   mrv-server serve --db sqlite:PATH|postgresql://... [--listen 127.0.0.1] [--port 0] [--port-file FILE] ...
//   mrv-server demo  --db ... [--clients N] [--items N] [--services N] [--seed S]
#include "server/Demo.h"
#include "server/HttpServer.h"
#include "server/Schema.h"
#include "server/Service.h"

#include <CLI/CLI.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Every open connection is a descriptor; the soft limit of a session (1024)
// is far below what the server may be asked to hold at once.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

bool schemaPresent(server::Connection& c) {
  try {
    c.query("SELECT 1 FROM CLIENTE, TIPOSERV, LINPRODCLIE, PROPOSTAFAS, CONTLINPROD, CONTSERV, RESCLINPROD, RESCSERV "
            "WHERE 1 = 0",
            {}, [](const server::Row&) {});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Writes `port` to `path` whole or not at all: a reader polling for the file
// never sees it half written.
void writePortFile(const std::string& path, int port) {
  const std::string temp = path + ".tmp." + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "w");
  bool ok = f && std::fprintf(f, "%d\n", port) > 0;
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("não foi possível gravar a porta em " + path + ": " + std::strerror(errno));
  }
}

struct ServeOptions {
  std::string db;
  std::string listen = "127.0.0.1";
  int port = 0;
  std::string portFile;
  std::size_t maxBody = 64u << 20;
  int requestTimeoutMs = 30000;
  int busyTimeoutMs = 5000;
  int pool = server::defaultPoolSize();
  int threads = 256;
  std::string logLevel = "info";
  long long maxDbPages = 0;

  server::DbOptions dbOptions() const {
    server::DbOptions o;
    o.busyTimeoutMs = busyTimeoutMs;
    o.requestTimeoutMs = requestTimeoutMs;
    o.poolSize = pool;
    o.maxPages = maxDbPages;
    return o;
  }
};

CLI::App* addServe(CLI::App& app, ServeOptions& o) {
  auto* serve = app.add_subcommand("serve", "Atende as chamadas JSON-RPC por HTTP");
  serve->add_option("--db", o.db, "sqlite:CAMINHO ou postgresql://...")->required();
  serve->add_option("--listen", o.listen, "Endereço de escuta");
  serve->add_option("--port", o.port, "Porta (0 = escolhe uma livre e a mostra)");
  serve->add_option("--port-file", o.portFile,
                    "Grava a porta de escuta neste arquivo assim que o servidor escuta (por inteiro, de uma vez)");
  serve->add_option("--max-body", o.maxBody, "Tamanho máximo de uma requisição, em bytes");
  serve->add_option("--request-timeout-ms", o.requestTimeoutMs, "Tempo limite de cada chamada");
  serve->add_option("--busy-timeout-ms", o.busyTimeoutMs, "Espera máxima por um banco bloqueado");
  serve->add_option("--pool", o.pool, "Conexões ao banco (padrão: o dobro dos núcleos, ao menos 8)")->capture_default_str();
  serve->add_option("--threads", o.threads, "Máximo de conexões HTTP atendidas ao mesmo tempo");
  serve->add_option("--log-level", o.logLevel, "off, error ou info")->check(CLI::IsMember({"off", "error", "info"}));
  serve->add_option("--max-db-pages", o.maxDbPages, "SQLite: máximo de páginas do arquivo (0 = sem limite)");
  return serve;
}

CLI::App* addDemo(CLI::App& app, std::string& db, server::DemoOptions& o) {
  auto* demo = app.add_subcommand("demo", "Cria o esquema e o preenche com dados de demonstração");
  demo->add_option("--db", db, "sqlite:CAMINHO ou postgresql://...")->required();
  demo->add_option("--clients", o.clients, "Clientes");
  demo->add_option("--items", o.items, "Itens de contrato de linha de produto");
  demo->add_option("--services", o.services, "Itens de contrato de serviço");
  demo->add_option("--seed", o.seed, "Semente");
  return demo;
}

int runDemo(const ServeOptions& o, const server::DemoOptions& demoOptions) {
  auto database = server::openDatabase(o.db, o.dbOptions());
  const auto s = server::fillDemo(*database, demoOptions);
  std::printf("clients=%lld service_types=%lld proposals=%lld items=%lld services=%lld "
              "item_rescissions=%lld service_rescissions=%lld\n",
              (long long)s.clients, (long long)s.serviceTypes, (long long)s.proposals, (long long)s.items,
              (long long)s.services, (long long)s.itemRescissions, (long long)s.serviceRescissions);
  return 0;
}

void prepareSchema(server::Database& database) {
  auto c = database.acquire();
  try {
    server::ensureSchema(*c, database.dialect());
  } catch (const std::exception&) {
    // A role that may only read and store (docs/deployment.md) cannot run
    // the DDL even when every table is there already: that is no failure.
    if (!schemaPresent(*c)) throw;
  }
}

int runServe(const ServeOptions& o) {
  // Signals are taken by one thread with sigwait, so that stopping the
  // server happens outside a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();
  if (geteuid() == 0)
    std::fprintf(stderr, "mrv-server: aviso: executando como root; use um usuário sem privilégios (docs/deployment.md)\n");

  auto database = server::openDatabase(o.db, o.dbOptions());
  prepareSchema(*database);
  server::Service service(*database);
  server::HttpOptions httpOptions;
  httpOptions.maxBody = o.maxBody;
  httpOptions.requestTimeoutMs = o.requestTimeoutMs;
  httpOptions.logLevel = server::parseLogLevel(o.logLevel);
  httpOptions.maxThreads = o.threads;
  httpOptions.minThreads = std::min(o.threads, 8);
  server::HttpServer http(service, httpOptions);
  const int bound = http.bind(o.listen, o.port);
  if (!o.portFile.empty()) writePortFile(o.portFile, bound);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    http.stop();
  });
  std::printf("listening on %s:%d\n", o.listen.c_str(), bound);
  std::fflush(stdout);
  http.run();
  // run() also returns when the server fails; wake the waiter then.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Servidor de aplicação da consulta de contratos rescindidos (MRV52800.rdmConsContResc)"};
  app.require_subcommand(1);
  // Every subcommand's options at once, for people and for the manual page.
  app.set_help_all_flag("--help-all", "Mostra as opções de todos os subcomandos e termina");
  ServeOptions options;
  server::DemoOptions demoOptions;
  auto* serve = addServe(app, options);
  auto* demo = addDemo(app, options.db, demoOptions);
  CLI11_PARSE(app, argc, argv);

  try {
    if (*demo) return runDemo(options, demoOptions);
    if (*serve) return runServe(options);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mrv-server: %s\n", e.what());
    return 1;
  }
}
