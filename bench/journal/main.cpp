// bench_journal [ROUNDS]: what the journal of reasons not yet stored adds to a
// store. A real mrv-server over a demo database in a temporary folder; the
// product lines read once; then stores of 1 and of 1,000 changed reasons
// (SetDescResi), alternately as the screens stored them before the journal
// (the call alone) and as they store now (the change set written to the
// journal before the call, flushed to the disk while the call travels, removed
// after it), the journal in the user's
// data folder, where the host keeps it. Prints the median of each and the
// ratio, which should stay under 1.2.
#include "framework/app/Settings.h"
#include "framework/journal/ReasonJournal.h"
#include "framework/net/CheckResultServ.h"
#include "framework/net/TNetConnection.h"
#include "toolkit/RecordSet.h"
#include "wire/rpc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Row {
  std::string client, line;
  std::optional<std::string> reason;
};

// A demo database in `dir` served by a real mrv-server on a free port; 0
// when it did not start.
int startServer(const QTemporaryDir& dir, QProcess& server) {
  const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("demo.sqlite"));
  QProcess demo;
  demo.start(QStringLiteral(MRV_SERVER_EXE), {QStringLiteral("demo"), QStringLiteral("--db"), db,
                                              QStringLiteral("--clients"), QStringLiteral("200"),
                                              QStringLiteral("--items"), QStringLiteral("3000"),
                                              QStringLiteral("--services"), QStringLiteral("100")});
  if (!demo.waitForFinished(300000) || demo.exitCode() != 0) {
    std::fprintf(stderr, "mrv-server demo: %s\n", demo.readAllStandardError().constData());
    return 0;
  }
  const QString portFile = dir.filePath(QStringLiteral("port"));
  server.start(QStringLiteral(MRV_SERVER_EXE), {QStringLiteral("serve"), QStringLiteral("--db"), db,
                                                QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                                QStringLiteral("--port"), QStringLiteral("0"),
                                                QStringLiteral("--port-file"), portFile,
                                                QStringLiteral("--log-level"), QStringLiteral("error")});
  for (int i = 0; i < 200; ++i) {
    QFile f(portFile);
    if (f.open(QIODevice::ReadOnly)) {
      const int port = f.readAll().trimmed().toInt();
      if (port > 0) return port;
    }
    server.waitForFinished(100);
    if (server.state() == QProcess::NotRunning) break;
  }
  std::fprintf(stderr, "mrv-server did not start\n");
  return 0;
}

// The first 1,000 product lines with the reasons they hold now.
std::vector<Row> loadRows(TNetConnection& net) {
  toolkit::RecordSet set;
  set.loadPacket(CheckResultServ(net.AppServer().call(QStringLiteral("GetLinhaProduto"),
                                                      {QStringLiteral(" "), QStringLiteral("T"), QStringLiteral(" "),
                                                       QStringLiteral("T"), 0.0, 200000.0}),
                                 true, 0));
  std::vector<Row> rows;
  for (int r = 0; r < set.recordCount() && rows.size() < 1000; ++r) {
    toolkit::RecordSet::RowScope scope(set, r);
    Row row{set.fieldByName(QStringLiteral("CDCLIENTE")).asString().toStdString(),
            set.fieldByName(QStringLiteral("CDLINPCLIE")).asString().toStdString(), std::nullopt};
    if (!set.fieldByName(QStringLiteral("DSCONTLINPRESC")).isNull())
      row.reason = set.fieldByName(QStringLiteral("DSCONTLINPRESC")).asString().toStdString();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Stores of `count` reasons, alternately without and with the journal.
class StoreRounds {
 public:
  StoreRounds(TNetConnection& net, std::vector<Row>& rows, framework::ReasonJournal& journal)
      : net_(net), rows_(rows), journal_(journal), owner_(framework::currentJournalOwner()) {
    common_.screen = QStringLiteral("frmConsContResc");
    common_.tab = QStringLiteral("Linha de Produto");
    common_.module = net.ServerName();
    common_.method = QStringLiteral("SetDescResi");
  }

  // Prints the medians and the ratio; false when over the limit or a store failed.
  bool measure(std::size_t count, int rounds) {
    std::vector<double> without, with, writes, waits, removals;
    for (int round = 0; round < rounds + 1; ++round) {  // the first of each is a warm-up
      for (bool journaled : {false, true}) {
        const std::string changes = changeSet(count);
        QElapsedTimer t;
        t.start();
        framework::JournalWrite write;
        if (journaled) {
          write = journal_.record(owner_, common_, changes);
          if (round > 0) writes.push_back(t.nsecsElapsed() / 1e6);
        }
        framework::ServerResult result =
            net_.AppServer().call(QStringLiteral("SetDescResi"), {QVariant::fromValue(framework::ChangeSetArg{changes})});
        if (!result.ok) {
          std::fprintf(stderr, "SetDescResi: %s\n", result.message.toLocal8Bit().constData());
          return false;
        }
        if (journaled) {
          QElapsedTimer r;
          r.start();
          // As the screens do: the outcome waits for the entry to be on the disk.
          if (write.onDisk.valid()) write.onDisk.wait();
          if (round > 0) waits.push_back(r.nsecsElapsed() / 1e6);
          r.restart();
          journal_.acknowledge(write);
          if (round > 0) removals.push_back(r.nsecsElapsed() / 1e6);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (round > 0) (journaled ? with : without).push_back(ms);
      }
    }
    const double a = median(without), b = median(with), ratio = b / a;
    std::printf("SetDescResi de %zu motivo(s): sem diário %.2f ms, com diário %.2f ms, razão %.2f (limite 1,20)%s\n",
                count, a, b, ratio, ratio <= 1.2 ? "" : "  ACIMA DO LIMITE");
    std::printf("  do diário: gravar %.2f ms antes da chamada; depois dela, esperar o disco %.2f ms e retirar %.2f ms\n",
                median(writes), median(waits), median(removals));
    return ratio <= 1.2;
  }

 private:
  // Each change from the text its row holds now, as the screens send them.
  std::string changeSet(std::size_t count) {
    std::string out = "{\"changes\":[";
    for (std::size_t i = 0; i < count; ++i) {
      Row& row = rows_[i];
      const std::string typed = "Motivo revisto " + std::to_string(++serial_);
      if (i) out += ',';
      out += "{\"key\":{\"CDCLIENTE\":" + wire::rpc::quoted(row.client) + ",\"CDLINPCLIE\":" +
             wire::rpc::quoted(row.line) + "},\"old\":{\"DSCONTLINPRESC\":" +
             (row.reason ? wire::rpc::quoted(*row.reason) : std::string("null")) +
             "},\"new\":{\"DSCONTLINPRESC\":" + wire::rpc::quoted(typed) + "}}";
      row.reason = typed;
    }
    return out + "]}";
  }

  TNetConnection& net_;
  std::vector<Row>& rows_;
  framework::ReasonJournal& journal_;
  framework::JournalOwner owner_;
  framework::JournalEntry common_;
  int serial_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

  QTemporaryDir dir;
  QProcess server;
  const int port = startServer(dir, server);
  if (!port) return 1;
  framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
  framework::hostSettings().webPort = QString::number(port);

  TNetConnection net;
  net.setServerName(QStringLiteral("MRV52800.rdmConsContResc"));
  net.setHost(QStringLiteral("127.0.0.1"));
  net.setPort(port);
  net.setThrowException(false);
  std::vector<Row> rows = loadRows(net);
  if (rows.size() < 1000) {
    std::fprintf(stderr, "only %zu product lines\n", rows.size());
    return 1;
  }

  // Where the host keeps its journal: the user's data folder, on its disk.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mrv-host");
  QDir().mkpath(data);
  QTemporaryDir journalDir(data + QStringLiteral("/bench-XXXXXX"));
  framework::ReasonJournal journal(journalDir.filePath(QStringLiteral("motivos-pendentes.sqlite")));
  std::printf("diário em %s\n", journal.path().toLocal8Bit().constData());

  StoreRounds stores(net, rows, journal);
  int status = 0;
  for (std::size_t count : {std::size_t(1), std::size_t(1000)})
    if (!stores.measure(count, rounds)) status = 3;
  if (journal.count() != 0) {
    std::fprintf(stderr, "o diário ficou com %d entradas\n", journal.count());
    status = 1;
  }
  server.kill();
  server.waitForFinished();
  return status;
}
