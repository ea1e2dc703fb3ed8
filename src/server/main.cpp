// mrv-server: the application server of the rescinded-contract inquiry.
//
//   mrv-server serve --db sqlite:PATH|postgresql://... [--listen 127.0.0.1] [--port 0] ...
//   mrv-server demo  --db ... [--clients N] [--items N] [--services N] [--seed S]
#include "server/Demo.h"
#include "server/HttpServer.h"
#include "server/Schema.h"
#include "server/Service.h"

#include <CLI/CLI.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Servidor de aplicação da consulta de contratos rescindidos (MRV52800.rdmConsContResc)"};
  app.require_subcommand(1);

  std::string db;
  std::string listen = "127.0.0.1";
  int port = 0;
  std::size_t maxBody = 64u << 20;
  int requestTimeoutMs = 30000;
  int busyTimeoutMs = 5000;
  int pool = server::defaultPoolSize();
  int threads = 256;
  std::string logLevel = "info";
  long long maxDbPages = 0;
  auto* serve = app.add_subcommand("serve", "Atende as chamadas JSON-RPC por HTTP");
  serve->add_option("--db", db, "sqlite:CAMINHO ou postgresql://...")->required();
  serve->add_option("--listen", listen, "Endereço de escuta");
  serve->add_option("--port", port, "Porta (0 = escolhe uma livre e a mostra)");
  serve->add_option("--max-body", maxBody, "Tamanho máximo de uma requisição, em bytes");
  serve->add_option("--request-timeout-ms", requestTimeoutMs, "Tempo limite de cada chamada");
  serve->add_option("--busy-timeout-ms", busyTimeoutMs, "Espera máxima por um banco bloqueado");
  serve->add_option("--pool", pool, "Conexões ao banco (padrão: o dobro dos núcleos, ao menos 8)")->capture_default_str();
  serve->add_option("--threads", threads, "Máximo de conexões HTTP atendidas ao mesmo tempo");
  serve->add_option("--log-level", logLevel, "off, error ou info")->check(CLI::IsMember({"off", "error", "info"}));
  serve->add_option("--max-db-pages", maxDbPages, "SQLite: máximo de páginas do arquivo (0 = sem limite)");

  server::DemoOptions demoOptions;
  auto* demo = app.add_subcommand("demo", "Cria o esquema e o preenche com dados de demonstração");
  demo->add_option("--db", db, "sqlite:CAMINHO ou postgresql://...")->required();
  demo->add_option("--clients", demoOptions.clients, "Clientes");
  demo->add_option("--items", demoOptions.items, "Itens de contrato de linha de produto");
  demo->add_option("--services", demoOptions.services, "Itens de contrato de serviço");
  demo->add_option("--seed", demoOptions.seed, "Semente");

  CLI11_PARSE(app, argc, argv);

  try {
    server::DbOptions dbOptions;
    dbOptions.busyTimeoutMs = busyTimeoutMs;
    dbOptions.requestTimeoutMs = requestTimeoutMs;
    dbOptions.poolSize = pool;
    dbOptions.maxPages = maxDbPages;

    if (*demo) {
      auto database = server::openDatabase(db, dbOptions);
      const auto s = server::fillDemo(*database, demoOptions);
      std::printf("clients=%lld service_types=%lld proposals=%lld items=%lld services=%lld "
                  "item_rescissions=%lld service_rescissions=%lld\n",
                  (long long)s.clients, (long long)s.serviceTypes, (long long)s.proposals, (long long)s.items,
                  (long long)s.services, (long long)s.itemRescissions, (long long)s.serviceRescissions);
      return 0;
    }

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

    auto database = server::openDatabase(db, dbOptions);
    {
      auto c = database->acquire();
      try {
        server::ensureSchema(*c, database->dialect());
      } catch (const std::exception&) {
        // A role that may only read and store (docs/deployment.md) cannot run
        // the DDL even when every table is there already: that is no failure.
        if (!schemaPresent(*c)) throw;
      }
    }
    server::Service service(*database);
    server::HttpOptions httpOptions;
    httpOptions.maxBody = maxBody;
    httpOptions.requestTimeoutMs = requestTimeoutMs;
    httpOptions.logLevel = server::parseLogLevel(logLevel);
    httpOptions.maxThreads = threads;
    httpOptions.minThreads = std::min(threads, 8);
    server::HttpServer http(service, httpOptions);
    const int bound = http.bind(listen, port);

    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      http.stop();
    });
    std::printf("listening on %s:%d\n", listen.c_str(), bound);
    std::fflush(stdout);
    http.run();
    // run() also returns when the server fails; wake the waiter then.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mrv-server: %s\n", e.what());
    return 1;
  }
}
