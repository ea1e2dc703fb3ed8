// bench_inquiry: the rescinded-contract inquiry at scale, end to end, each
// figure against a reference measured in the same run on the same data.
//
//   1. Confirmation of the filter dialog (the real dialog, driven by a timer)
//      to both record sets loaded and the visible grid painted, for the whole
//      date range, against `sqlite3 -json` running the two SELECTs the server
//      runs plus a plain HTTP transfer of the same answer bytes.
//      Beside it, the client alone: the same two answers from a plain HTTP
//      server (with their length, and chunked) through TNetConnection into
//      the two record sets, what is left of the confirmation with a server
//      that answered at once.
//   2. The same for a typical result (five days, about 2,000 rows per tab),
//      with the module's own milliseconds beside it.
//   3. Refresh of the active tab with the cursor near the end, against one
//      SELECT plus the plain transfer; the bookmark lookup on its own.
//   4. Scrolling the product-line grid page by page from the first row to the
//      last, and jumping to the end, each repaint against a 16 ms frame; the
//      pages also against the grid's own targets (the slowest within half a
//      frame, the mean within a quarter) and a plain QTableView's pages.
//   5. Peak memory the confirmation adds with both sets of the whole range,
//      against the bytes of the two packets.
//   8. Start-up of mrv-host with the module to the filter dialog shown, against
//      a bare Qt Widgets program that shows one dialog, from the process's
//      start and from main() on.
//   9. The longest stall of the window during the whole-range confirmation:
//      the longest gap between two turns of the interface thread's event loop,
//      seen by a timer of 2 ms, from the click to the grid painted, against
//      the 50 ms after which a person notices a window that does not answer.
//  10. Esc during the whole-range confirmation, once the rows are arriving,
//      to the dialog back (the handler ended, its message given), against
//      100 ms; both sets must hold what they held.
//
// "The module's own" time comes from the process's own clock: the time of the
// step less what its server calls spent waiting for the server and the
// network (each connection keeps its calls' time and the part of it spent
// decoding the answers as they arrived). Decoding overlaps the transfer, so
// it counts as the module's. No figure is ever a difference of two runs, and
// a negative figure stops the bench.
//
// The demo database (about 1,000,000 rescinded product-line items and as many
// rescinded services) is built once by `mrv-server demo` and kept beside the
// bench's bin folder, named after its counts.
//
// Usage: bench_inquiry [--rescinded N] [--db FILE] [--repeats N]
// Needs the program sqlite3. Runs on the offscreen platform.
#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/localdb/dtmDBGeral.h"
#include "framework/net/CheckResultServ.h"
#include "framework/net/TNetConnection.h"
#include "framework/widgets/BusyIndicator.h"
#include "module/Cli_mrv52800.h"
#include "module/Cli_mrv52801.h"
#include "server/Database.h"
#include "server/Service.h"
#include "support/plain_server.h"
#include "support/process_memory.h"
#include "support/statement_sql.h"
#include "toolkit/DataGrid.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "wire/rpc.h"

#include <httplib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* kPath = "/MRV52800.rdmConsContResc";

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_inquiry: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

void report(const std::string& what, double value, double reference, double target, const char* unit = "ms",
            const std::string& extra = {}) {
  if (value < 0 || reference < 0) fail("a negative figure for \"" + what + "\": a measurement went wrong");
  const double ratio = value / reference;
  std::printf("%-52s %10.1f %s   reference %10.1f %s   ratio %5.2f  (target <= %.2f)%s%s\n", what.c_str(), value,
              unit, reference, unit, ratio, target, ratio <= target ? "" : "  ** MISSED **", extra.c_str());
  std::fflush(stdout);
}

// What the run is doing, for a person watching it (the figures come at the end).
void progress(const char* what) {
  static const auto start = Clock::now();
  std::fprintf(stderr, "[%6.1f s] %s\n", msSince(start) / 1000, what);
}

// A figure inside a line's brackets; never negative.
std::string figure(double value, const char* unit = "ms") {
  if (value < 0) fail("a negative figure: a measurement went wrong");
  char text[64];
  std::snprintf(text, sizeof text, "%.0f %s", value, unit);
  return text;
}

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  std::printf("  ");
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

double timeCommand(const std::string& cmd) {
  const auto t = Clock::now();
  if (std::system(cmd.c_str()) != 0) fail("failed: " + cmd.substr(0, 300));
  return msSince(t);
}

// ---- the server

struct Counts {
  long long clients, items, services;
};

Counts countsFor(long long rescinded) {
  // About three in four contract items are rescinded; fifty items per client.
  const long long items = rescinded * 4 / 3;
  return {std::max(1LL, items / 50), items, items};
}

// Builds the demo database once; a later run with the same counts reuses it.
void ensureDemo(const fs::path& server, const fs::path& file, const Counts& c) {
  if (fs::exists(file)) return;
  fs::create_directories(file.parent_path());
  const fs::path part = file.string() + ".part";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(part.string() + suffix);
  std::printf("building the demo database %s (a few minutes, once)\n", file.c_str());
  std::fflush(stdout);
  const auto t = Clock::now();
  const std::string cmd = shellQuoted(server.string()) + " demo --db " + shellQuoted("sqlite:" + part.string()) +
                          " --clients " + std::to_string(c.clients) + " --items " + std::to_string(c.items) +
                          " --services " + std::to_string(c.services);
  timeCommand(cmd);
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    if (fs::exists(part.string() + suffix)) fail("the demo left " + part.string() + suffix + " behind");
  fs::rename(part, file);
  std::printf("demo database built in %.1f s\n", msSince(t) / 1000);
}

class ServerProcess {
 public:
  ServerProcess(const fs::path& exe, const fs::path& db) {
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // A bench stopped by a signal skips its destructors: the server goes with it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start(QString::fromStdString(exe.string()),
                   {QStringLiteral("serve"), QStringLiteral("--db"), QString::fromStdString("sqlite:" + db.string()),
                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                    QStringLiteral("0"), QStringLiteral("--port-file"), portFile, QStringLiteral("--request-timeout-ms"),
                    QStringLiteral("600000"), QStringLiteral("--log-level"), QStringLiteral("error")});
    if (!process_.waitForStarted(10000)) fail("mrv-server did not start");
    for (int i = 0; i < 300; ++i) {
      QFile f(portFile);
      if (f.open(QIODevice::ReadOnly) && (port_ = f.readAll().trimmed().toInt()) > 0) return;
      if (process_.waitForFinished(100)) break;
    }
    fail("mrv-server did not report its port: " + process_.readAllStandardError().toStdString());
  }
  ~ServerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
  }
  int port() const { return port_; }

 private:
  QTemporaryDir dir_;  // where the server writes its port
  QProcess process_;
  int port_ = 0;
};

using bench::PlainServer;

std::unique_ptr<httplib::Client> client(int port) {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_tcp_nodelay(true);
  c->set_keep_alive(true);
  c->set_read_timeout(std::chrono::minutes(10));
  c->set_write_timeout(std::chrono::minutes(10));
  return c;
}

// ---- the calls the confirmation makes, as the module encodes them

struct Range {
  const char* label;
  QDate from, to;
};

double oleDate(const QDate& d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(d)); }

// Every criterion "all": the lists travel as one blank, the flags as "T".
std::string requestFor(const char* method, const Range& r) {
  std::string from, to;
  wire::rpc::appendFiniteNumber(from, oleDate(r.from));
  wire::rpc::appendFiniteNumber(to, oleDate(r.to));
  return wire::rpc::encodeRequest(1, method,
                                  {wire::rpc::quoted(" "), wire::rpc::quoted("T"), wire::rpc::quoted(" "),
                                   wire::rpc::quoted("T"), from, to});
}

// What the reference needs of one server call.
struct Call {
  std::string method;
  std::string request;
  std::string answer;    // the whole HTTP body, envelope included
  double rpcMs = 0;      // the call over HTTP, best of the runs
  double selectMs = 0;   // sqlite3 -json, best of the runs
  double transferMs = 0; // the same bytes from the plain server, best of the runs
};

// Posts the call `repeats` times; keeps the last answer and the best time.
void rpcCall(httplib::Client& http, Call& call, int repeats) {
  call.rpcMs = 1e300;
  for (int i = 0; i < repeats; ++i) {
    std::string().swap(call.answer);
    const auto t = Clock::now();
    auto res = http.Post(kPath, call.request, "application/json; charset=utf-8");
    const double ms = msSince(t);
    if (!res || res->status != 200 || res->body.find("\"result\"") == std::string::npos)
      fail(call.method + " failed: " + (res ? res->body.substr(0, 300) : std::string("no answer")));
    call.rpcMs = std::min(call.rpcMs, ms);
    call.answer = std::move(res->body);
  }
}

void referenceFor(Call& call, server::Service& service, const fs::path& db, PlainServer& plain, httplib::Client& bytes,
                  int repeats) {
  const std::string sql = bench::inlined(service.readStatement(wire::rpc::decodeRequest(call.request)));
  call.selectMs = 1e300;
  for (int i = 0; i < repeats; ++i)
    call.selectMs = std::min(call.selectMs, timeCommand("sqlite3 -json " + shellQuoted(db.string()) + " " +
                                                        shellQuoted(sql) + " > /dev/null"));
  plain.serve(call.answer);
  call.transferMs = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto t = Clock::now();
    auto res = bytes.Get("/bytes");
    const double ms = msSince(t);
    if (!res || res->body.size() != call.answer.size()) fail("plain transfer failed");
    call.transferMs = std::min(call.transferMs, ms);
  }
}

// ---- the screen

// Notes every paint of a widget (a grid's viewport).
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Processes events until the watched widget has painted after `since` paints.
void waitForPaint(const PaintWatch& watch, int since) {
  const auto t = Clock::now();
  while (watch.paints == since) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (msSince(t) > 60000) fail("the grid did not paint");
  }
}

TfrmConsContResc* screen() { return Cli_mrv52800::frmConsContResc; }
TfrmFiltroContResc* dialog() { return Cli_mrv52801::frmFiltroContResc; }

// A step of the screen: how long it took to the grid painted, and the part
// of it that its server calls spent waiting for the server and the network,
// by the connection's own clock.
struct Step {
  double ms = 0;
  double waitMs = 0;    // the calls' time less their decoding
  double decodeMs = 0;  // decoding the answers as they arrived
  double ownMs() const { return ms - waitMs; }
};

Step fastest(const std::vector<Step>& steps) {
  return *std::min_element(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.ms < b.ms; });
}

framework::CallTimes callTimes() { return screen() ? screen()->netConsContResc->Times() : framework::CallTimes{}; }

void account(Step& step, const framework::CallTimes& before, const framework::CallTimes& after) {
  step.decodeMs = after.decodeMs - before.decodeMs;
  step.waitMs = (after.totalMs - before.totalMs) - step.decodeMs;
}

// Shows the filter dialog (creating both screens the first time, as the
// module's entry does), sets the dates and clicks its confirmation; returns
// the milliseconds from the click to both sets loaded and the visible grid
// painted. `beforeClick` runs right before the click.
Step confirm(const Range& r, const std::function<void()>& beforeClick = {}) {
  Clock::time_point clicked;
  bool ran = false;
  PaintWatch* watch = nullptr;
  int paints = 0;
  framework::CallTimes before;
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
    TfrmFiltroContResc* d = dialog();
    if (!d || !d->isVisible() || QApplication::activeWindow() != d) return;
    timer->stop();
    timer->deleteLater();
    d->depDtRescIni->SetDate(oleDate(r.from));
    d->depDtRescFin->SetDate(oleDate(r.to));
    if (beforeClick) beforeClick();
    ran = true;
    paints = watch ? watch->paints : 0;
    before = callTimes();
    clicked = Clock::now();
    d->sbtConfirma->click();
  });
  timer->start();
  if (!screen()) {
    Cli_mrv52800::CriaConsContResc();
  } else {
    watch = new PaintWatch(screen()->dbgPadrao->viewport());
    Cli_mrv52801::CriaFiltroContResc();
  }
  if (!ran) fail("the filter dialog was not confirmed");
  if (dialog()->isVisible()) fail("the filter dialog is still open after its confirmation");
  // The first time the screen was created inside the call: its grid has not
  // painted since the data arrived unless the nested loop got to it.
  if (!watch) {
    watch = new PaintWatch(screen()->dbgPadrao->viewport());
    screen()->dbgPadrao->viewport()->update();
  }
  waitForPaint(*watch, paints);
  Step step;
  step.ms = msSince(clicked);
  account(step, before, callTimes());
  delete watch;
  return step;
}

// The longest gap between two turns of this thread's event loop while it
// lives, seen by a timer of a few milliseconds.
class StallWatch {
 public:
  StallWatch() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
      last_ = now;
    });
  }
  void start() {
    last_ = Clock::now();
    timer_.start();
  }
  double stop() {
    timer_.stop();
    longestMs_ = std::max(longestMs_, msSince(last_));
    return longestMs_;
  }

 private:
  QTimer timer_;
  Clock::time_point last_;
  double longestMs_ = 0;
};

// Shows the filter dialog, confirms it for `r`, and presses Esc once the
// indicator counts arriving rows; returns the milliseconds from the Esc to the
// confirmation's handler ended with the dialog still open, and the message it
// gave. Closes the dialog afterwards.
struct Cancelled {
  double ms = -1;
  QStringList told;
  bool open = false;
};
Cancelled cancelWhileLoading(const Range& r) {
  Cancelled result;
  toolkit::setErrorReporter([&](const QString& m) { result.told << m; });
  Clock::time_point pressed;
  bool escaped = false;
  auto* escTimer = new QTimer(qApp);
  escTimer->setInterval(2);
  QObject::connect(escTimer, &QTimer::timeout, escTimer, [&, escTimer] {
    if (framework::BusyIndicatorProgress().isEmpty()) return;
    escTimer->stop();
    escTimer->deleteLater();
    escaped = true;
    pressed = Clock::now();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : dialog(), Qt::Key_Escape);
  });
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
    TfrmFiltroContResc* d = dialog();
    if (!d || !d->isVisible() || QApplication::activeWindow() != d) return;
    timer->stop();
    timer->deleteLater();
    d->depDtRescIni->SetDate(oleDate(r.from));
    d->depDtRescFin->SetDate(oleDate(r.to));
    escTimer->start();
    d->sbtConfirma->click();
    if (escaped) result.ms = msSince(pressed);
    result.open = d->isVisible();
    d->sbtFechar->click();
  });
  timer->start();
  Cli_mrv52801::CriaFiltroContResc();
  toolkit::setErrorReporter([](const QString& m) { fail("reported: " + m.toStdString()); });
  if (!escaped) fail("Esc was not pressed during the confirmation");
  return result;
}

Step refresh(QWidget* viewport) {
  PaintWatch watch(viewport);
  const framework::CallTimes before = callTimes();
  const auto t = Clock::now();
  screen()->sbtVerificar->click();
  waitForPaint(watch, 0);
  Step step;
  step.ms = msSince(t);
  account(step, before, callTimes());
  return step;
}

struct Stats {
  double mean = 0, p99 = 0, max = 0;
  std::size_t count = 0, over = 0;
};

Stats statsOf(std::vector<double> v, double limit) {
  Stats s;
  s.count = v.size();
  if (v.empty()) return s;
  for (double x : v) {
    s.mean += x;
    if (x > limit) ++s.over;
  }
  s.mean /= double(v.size());
  std::sort(v.begin(), v.end());
  s.max = v.back();
  s.p99 = v[std::min(v.size() - 1, static_cast<std::size_t>(double(v.size()) * 0.99))];
  return s;
}

// Pages through a table from the top to the end (or `maxPages` pages), timing
// each repaint.
std::vector<double> pageThrough(QTableView* view, std::size_t maxPages = SIZE_MAX) {
  QScrollBar* bar = view->verticalScrollBar();
  bar->setValue(0);
  view->viewport()->repaint();
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(bar->maximum() / std::max(1, bar->pageStep()) + 2));
  while (bar->value() < bar->maximum() && times.size() < maxPages) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The scroll's own update would paint the page a second time.
    if (times.size() % 64 == 0) QApplication::processEvents();
    const auto t = Clock::now();
    view->viewport()->repaint();
    times.push_back(msSince(t));
  }
  return times;
}

// The reference grid: a plain QTableView over a model of constant texts.
class PlainModel : public QAbstractTableModel {
 public:
  PlainModel(int rows, int columns) : rows_(rows), columns_(columns) {}
  int rowCount(const QModelIndex& = {}) const override { return rows_; }
  int columnCount(const QModelIndex& = {}) const override { return columns_; }
  QVariant data(const QModelIndex&, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return text_;
  }

 private:
  int rows_, columns_;
  QString text_ = QStringLiteral("Rescisão 01/02/2021");
};

// ---- start-up

struct Startup {
  double spawnToShownMs;  // from the start of the process to its line on stdout
  double ownMs;           // what the program printed: from its main() on
};

Startup startOnce(const QString& exe, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  const auto t = Clock::now();
  p.start(exe, args);
  if (!p.waitForStarted(10000)) fail("did not start: " + exe.toStdString());
  QByteArray out;
  static const QRegularExpression shown(QStringLiteral("exibida em (\\d+) ms"));
  while (!out.contains('\n')) {
    if (!p.waitForReadyRead(30000)) fail("no start-up line from " + exe.toStdString() + ": " +
                                         p.readAllStandardError().toStdString());
    out += p.readAllStandardOutput();
  }
  const double ms = msSince(t);
  const auto m = shown.match(QString::fromUtf8(out));
  if (!m.hasMatch()) fail("unexpected start-up line from " + exe.toStdString() + ": " + out.toStdString());
  if (!p.waitForFinished(30000)) p.kill();
  return {ms, m.captured(1).toDouble()};
}

struct Options {
  long long rescinded = 1000000;
  int repeats = 3;
  fs::path db;
};

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rescinded" && i + 1 < argc)
      o.rescinded = std::atoll(argv[++i]);
    else if (a == "--db" && i + 1 < argc)
      o.db = argv[++i];
    else if (a == "--repeats" && i + 1 < argc)
      o.repeats = std::max(1, std::atoi(argv[++i]));
    else
      return std::fprintf(stderr, "usage: %s [--rescinded N] [--db FILE] [--repeats N]\n", argv[0]), false;
  }
  return true;
}

// The bench's own config and runtime folders, the offscreen platform, and
// Qt's messages less the offscreen platform's "cannot raise it".
void prepareEnvironment(const QTemporaryDir& home) {
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static const QtMessageHandler qtDefault = qInstallMessageHandler(nullptr);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (qtDefault)
      qtDefault(type, context, text);
    else
      std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 1, 5, 9 and 10: the whole range; the first confirmation also gives the peak.
struct WholeRange {
  std::vector<Step> steps;
  long rssBefore = 0, rssAfter = 0, peak = 0;
  int productRows = 0, serviceRows = 0;
  double longestStallMs = 0;
  Cancelled cancelled;
  bool setsKept = false;
};

WholeRange measureWholeRange(const Range& whole, int repeats) {
  progress("confirmations of the whole range");
  WholeRange w;
  w.steps.push_back(confirm(whole, [&] {
    w.rssBefore = bench::statusKb("VmRSS");
    bench::resetPeak();
  }));
  w.peak = bench::statusKb("VmHWM");
  w.rssAfter = bench::statusKb("VmRSS");
  w.productRows = screen()->cdsLinhaProduto->recordCount();
  w.serviceRows = screen()->cdsServico->recordCount();
  for (int i = 1; i < repeats; ++i) w.steps.push_back(confirm(whole));

  progress("the window during a confirmation, and Esc");
  {
    StallWatch stalls;
    confirm(whole, [&] { stalls.start(); });
    w.longestStallMs = stalls.stop();
  }
  w.cancelled = cancelWhileLoading(whole);
  w.setsKept = screen()->cdsLinhaProduto->recordCount() == w.productRows &&
               screen()->cdsServico->recordCount() == w.serviceRows;
  return w;
}

// 3: refresh with the cursor near the end, on each tab.
struct Refresh {
  const char* tab;
  Step step;
  bool back = false;
};

std::array<Refresh, 2> measureRefreshes(int repeats) {
  progress("refreshes");
  std::array<Refresh, 2> refreshes{Refresh{"Linha de Produto", {}, false}, Refresh{"Serviço", {}, false}};
  for (int tab = 0; tab < 2; ++tab) {
    TfrmConsContResc* s = screen();
    s->pgcPadrao->SetActivePage(tab == 0 ? s->tshPadrao : s->tshServico);
    QApplication::processEvents();
    toolkit::RecordSet* set = tab == 0 ? s->cdsLinhaProduto : s->cdsServico;
    QWidget* viewport = (tab == 0 ? s->dbgPadrao : s->dbgServico)->viewport();
    std::vector<Step> steps;
    bool back = true;
    for (int i = 0; i < repeats; ++i) {
      const int row = set->recordCount() - 3 - i;
      set->moveTo(row);
      QApplication::processEvents();
      steps.push_back(refresh(viewport));
      back = back && set->recNo() == row;
    }
    refreshes[tab].step = fastest(steps);
    refreshes[tab].back = back;
  }
  screen()->pgcPadrao->SetActivePage(screen()->tshPadrao);
  QApplication::processEvents();
  return refreshes;
}

// 4: scrolling the product-line grid, against the frame and a plain view.
struct Scrolling {
  Stats pages, plain;
  std::vector<double> endMs, ctrlEndMs;
};

Scrolling measureScrolling(int productRows) {
  progress("scrolling page by page");
  Scrolling r;
  toolkit::DataGrid* grid = screen()->dbgPadrao;
  grid->setFocus();
  r.pages = statsOf(pageThrough(grid), 16.0);
  // Each jump five times from the top: the median is the figure, the slowest beside it.
  for (int i = 0; i < 5; ++i) {
    grid->verticalScrollBar()->setValue(0);
    grid->viewport()->repaint();
    auto t = Clock::now();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    grid->viewport()->repaint();
    r.endMs.push_back(msSince(t));

    screen()->cdsLinhaProduto->first();
    QApplication::processEvents();
    grid->viewport()->repaint();
    t = Clock::now();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    grid->viewport()->repaint();
    r.ctrlEndMs.push_back(msSince(t));
    if (screen()->cdsLinhaProduto->recNo() != productRows - 1) fail("Ctrl+End did not reach the last row");
  }
  QTableView plain;
  PlainModel model(productRows, screen()->dbgPadrao->model()->columnCount());
  plain.setModel(&model);
  plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  plain.verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
  plain.verticalHeader()->hide();
  plain.resize(grid->size());
  plain.show();
  QApplication::processEvents();
  r.plain = statsOf(pageThrough(&plain, 2000), 16.0);
  return r;
}

// The client alone: both answers of the whole range from the plain server
// (no database behind it), through TNetConnection into record sets declared
// as the screen's, decoded as they arrive; best of the runs.
struct ClientAlone {
  double knownMs = 0, chunkedMs = 0, decodeMs = 0;
};

ClientAlone measureClientAlone(PlainServer& plain, const Call (&wholeCalls)[2], int repeats) {
  ClientAlone r;
  for (const char* path : {"bytes", "chunked"}) {
    TNetConnection net;
    net.setServerName(QString::fromLatin1(path));
    net.setHost(QStringLiteral("127.0.0.1"));
    net.setPort(plain.port());
    net.setThrowException(false);
    net.setReadTimeoutMs(600000);
    double total = 0, decoding = 0;
    for (const Call& c : wholeCalls) {
      plain.serve(c.answer);
      double bestMs = 1e300, bestDecodeMs = 0;
      for (int i = 0; i < std::min(repeats, 2); ++i) {
        toolkit::RecordSet set;
        if (c.method == "GetLinhaProduto")
          set.declareFields(wire::shapeOf<wire::LinhaProduto>());
        else
          set.declareFields(wire::shapeOf<wire::Servico>());
        const double decodedBefore = net.Times().decodeMs;
        const auto t = Clock::now();
        set.loadPacket(CheckResultServ(net.AppServer().call(QString::fromStdString(c.method)), true, 0));
        const double ms = msSince(t);
        if (set.recordCount() == 0) fail("the plain server's answer loaded no rows");
        if (ms < bestMs) {
          bestMs = ms;
          bestDecodeMs = net.Times().decodeMs - decodedBefore;
        }
      }
      total += bestMs;
      decoding += bestDecodeMs;
    }
    if (std::string(path) == "bytes") {
      r.knownMs = total;
    } else {
      r.chunkedMs = total;
      r.decodeMs = decoding;
    }
  }
  return r;
}

// The bookmark lookup on its own, in a set of the whole range's product lines.
struct Lookup {
  double firstMs = 0, eachUs = 0;
};

Lookup measureBookmarkLookup(const Call& productLines) {
  Lookup r;
  toolkit::RecordSet set;
  set.loadPacket(wire::rpc::decodeResponse(productLines.answer).result);
  const int rows = set.recordCount();
  set.moveTo(rows - 3);
  toolkit::Bookmark mark = set.getBookmark();
  set.first();
  auto t = Clock::now();
  if (!set.bookmarkValid(mark)) fail("the bookmark is not valid in its own set");
  set.gotoBookmark(mark);
  r.firstMs = msSince(t);
  std::mt19937 random(11);
  std::vector<toolkit::Bookmark> marks;
  for (int i = 0; i < 1000; ++i) {
    set.moveTo(int(random() % unsigned(rows)));
    marks.push_back(set.getBookmark());
  }
  t = Clock::now();
  for (const auto& m : marks)
    if (set.bookmarkValid(m)) set.gotoBookmark(m);
  r.eachUs = msSince(t) * 1000 / double(marks.size());
  return r;
}

// 8: start-up, alternating the two programs, twenty runs of each, so that a
// shared machine's hiccups stay out of the medians.
void reportStartup(const fs::path& hostExe, const fs::path& bareExe, const QTemporaryDir& home, int port,
                   const fs::path& db) {
  progress("start-up");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  const QStringList hostArgs{QStringLiteral("--exit-when-shown"), QStringLiteral("--web-url"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--web-port"),
                             QString::number(port), QStringLiteral("--db-driver"),
                             QStringLiteral("QSQLITE"), QStringLiteral("--db-name"),
                             QString::fromStdString(db.string()), QStringLiteral("--user"), QStringLiteral("bench")};
  std::vector<double> host, hostOwn, hostBefore, bare, bareOwn, bareBefore;
  for (int i = 0; i < 21; ++i) {
    const Startup b = startOnce(QString::fromStdString(bareExe.string()), {}, env);
    const Startup h = startOnce(QString::fromStdString(hostExe.string()), hostArgs, env);
    if (i == 0) continue;  // the first run of each loads the libraries from disk
    bare.push_back(b.spawnToShownMs);
    bareOwn.push_back(b.ownMs);
    host.push_back(h.spawnToShownMs);
    hostOwn.push_back(h.ownMs);
    // The process's start to its main(), per run (its line comes later than main() began).
    bareBefore.push_back(b.spawnToShownMs - b.ownMs);
    hostBefore.push_back(h.spawnToShownMs - h.ownMs);
  }
  report("8. start-up to the filter dialog shown (median)", medianOf(host), medianOf(bare), 1.5, "ms",
         "   [from main(): host " + std::to_string(int(medianOf(hostOwn))) + " ms, bare " +
             std::to_string(int(medianOf(bareOwn))) + " ms]");
  // What the program does itself, without the process's start and its libraries' loading.
  report("8. the same from main() (median)", medianOf(hostOwn), medianOf(bareOwn), 1.5, "ms",
         "   [before main(): host " + figure(medianOf(hostBefore)) + ", bare " + figure(medianOf(bareBefore)) + "]");
}

double referenceOf(const Call* calls, int n) {
  double ms = 0;
  for (int i = 0; i < n; ++i) ms += calls[i].selectMs + calls[i].transferMs;
  return ms;
}

// 1 and 2: the confirmations against their references.
void reportConfirmations(const WholeRange& w, const std::vector<Step>& typicalSteps, const Call (&wholeCalls)[2],
                         const Call (&typicalCalls)[2], const ClientAlone& alone) {
  const Step wholeBest = fastest(w.steps);
  const std::string wholeSplit = "   [module's own " + figure(wholeBest.ownMs()) + ", of it decoding " +
                                 figure(wholeBest.decodeMs) + "; waiting for the server and the network " +
                                 figure(wholeBest.waitMs) + "]";
  report("1. confirmation, whole range", wholeBest.ms, referenceOf(wholeCalls, 2), 1.5, "ms", wholeSplit);
  report("1. the same, against the streaming target", wholeBest.ms, referenceOf(wholeCalls, 2), 0.2);
  note("of the confirmation's %.0f ms, %.0f ms (%.0f%%) waited for the server and the network; the two calls "
       "bare over HTTP take %.0f + %.0f ms",
       wholeBest.ms, wholeBest.waitMs, 100 * wholeBest.waitMs / wholeBest.ms, wholeCalls[0].rpcMs,
       wholeCalls[1].rpcMs);
  note("the client alone (both answers from a plain server, no database, into the two sets as they arrive): "
       "%.0f ms with their length, %.0f ms chunked (of it decoding %.0f ms); the bare transfers take %.0f + %.0f ms",
       alone.knownMs, alone.chunkedMs, alone.decodeMs, wholeCalls[0].transferMs, wholeCalls[1].transferMs);

  const Step typicalBest = fastest(typicalSteps);
  report("2. confirmation, typical (~2,000 rows per tab)", typicalBest.ms, referenceOf(typicalCalls, 2), 1.5);
  report("2. module's own ms, typical (no server calls)", typicalBest.ownMs(), 100.0, 1.0, "ms",
         "   [of it decoding " + figure(typicalBest.decodeMs) + "]");
}

// 3, 4 and 5: refresh, scrolling and memory against their targets.
void reportScreen(const WholeRange& w, const std::array<Refresh, 2>& refreshes, const Call (&wholeCalls)[2],
                  const Lookup& lookup, const Scrolling& sc, std::size_t packetBytes) {
  for (int tab = 0; tab < 2; ++tab) {
    const Call& c = wholeCalls[tab];
    const Step& step = refreshes[tab].step;
    report(std::string("3. refresh, cursor near the end, ") + refreshes[tab].tab, step.ms,
           c.selectMs + c.transferMs, 1.5, "ms",
           std::string(refreshes[tab].back ? "   [back on its row]" : "   ** cursor NOT back on its row **") +
               "   [module's own " + figure(step.ownMs()) + ", of it decoding " + figure(step.decodeMs) + "]");
  }
  note("bookmark lookup in %d rows: first after a load %.2f ms (builds the key index once), then %.2f us each",
       w.productRows, lookup.firstMs, lookup.eachUs);

  report("4. scrolling, slowest page of " + std::to_string(sc.pages.count), sc.pages.max, 16.0, 1.0);
  note("pages: mean %.2f ms, p99 %.2f ms, %zu over 16 ms; a plain QTableView of constant texts, first %zu pages: "
       "mean %.2f ms, p99 %.2f ms, max %.2f ms",
       sc.pages.mean, sc.pages.p99, sc.pages.over, sc.plain.count, sc.plain.mean, sc.plain.p99, sc.plain.max);
  // The grid's targets: a page in half a frame at worst, a quarter on average.
  report("4. scrolling, slowest page, against half a frame", sc.pages.max, 8.0, 1.0, "ms",
         "   [p99 " + figure(sc.pages.p99) + "]");
  report("4. scrolling, mean page, against a quarter frame", sc.pages.mean, 4.0, 1.0);
  report("4. scrolling, mean page, against the plain QTableView", sc.pages.mean, sc.plain.mean, 1.0);
  report("4. jump to the end, scroll bar (median of 5)", medianOf(sc.endMs), 16.0, 1.0, "ms",
         "   [slowest " + std::to_string(*std::max_element(sc.endMs.begin(), sc.endMs.end())).substr(0, 5) + " ms]");
  report("4. Ctrl+End, cursor to the last row (median of 5)", medianOf(sc.ctrlEndMs), 16.0, 1.0, "ms",
         "   [slowest " + std::to_string(*std::max_element(sc.ctrlEndMs.begin(), sc.ctrlEndMs.end())).substr(0, 5) +
             " ms]");

  const double addedMiB = double(w.peak - w.rssBefore) / 1024;
  const double packetsMiB = double(packetBytes) / (1 << 20);
  const std::string memoryExtra = "   [kept " + figure(double(w.rssAfter - w.rssBefore) / 1024, "MiB") +
                                  "; process peak " + figure(double(w.peak) / 1024, "MiB") + "]";
  report("5. peak memory added by the confirmation", addedMiB, packetsMiB, 2.0, "MiB", memoryExtra);
  report("5. the same, against the streaming target", addedMiB, packetsMiB, 1.3, "MiB");
}

// 9 and 10: the window while the whole range loads, and Esc in the middle.
void reportWindow(const WholeRange& w) {
  report("9. longest stall of the window during the whole-range confirmation", w.longestStallMs, 50.0, 1.0);
  report("10. Esc to the dialog back during the whole-range confirmation", w.cancelled.ms, 100.0, 1.0, "ms",
         std::string(w.setsKept ? "   [sets unchanged]" : "   ** sets CHANGED **") +
             (w.cancelled.open ? "" : "   ** dialog NOT open **") + "   [told: " +
             w.cancelled.told.join(QStringLiteral(" | ")).toStdString() + "]");
}

Call callFor(const char* method, const Range& r) {
  Call c;
  c.method = method;
  c.request = requestFor(method, r);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) return 2;
  std::signal(SIGPIPE, SIG_IGN);
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path serverExe = bin / "mrv-server";
  const Counts counts = countsFor(o.rescinded);
  if (o.db.empty())
    o.db = bin.parent_path() / ("demo-c" + std::to_string(counts.clients) + "-i" + std::to_string(counts.items) +
                                "-s" + std::to_string(counts.services) + ".sqlite");
  ensureDemo(serverExe, o.db, counts);

  QTemporaryDir home;
  prepareEnvironment(home);
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  toolkit::setErrorReporter([](const QString& m) { fail("reported: " + m.toStdString()); });

  ServerProcess serverProcess(serverExe, o.db);
  auto rpc = client(serverProcess.port());
  std::printf("bench_inquiry: %s, server on 127.0.0.1:%d\n", o.db.c_str(), serverProcess.port());

  const Range whole{"whole range", QDate(2000, 1, 1), QDate(2030, 12, 31)};
  const Range typical{"typical", QDate(2021, 3, 1), QDate(2021, 3, 5)};
  Call wholeCalls[2] = {callFor("GetLinhaProduto", whole), callFor("GetServico", whole)};
  Call typicalCalls[2] = {callFor("GetLinhaProduto", typical), callFor("GetServico", typical)};

  // Warms the database's pages and notes the packets' sizes; the answers are
  // dropped before the memory is measured.
  std::size_t packetBytes = 0;
  for (Call& c : wholeCalls) {
    rpcCall(*rpc, c, 1);
    packetBytes += c.answer.size();
    std::string().swap(c.answer);
  }

  // The host's objects, as the module finds them in mrv-host.
  auto* mainWindow = new QMainWindow;
  auto* area = new QMdiArea(mainWindow);
  mainWindow->setCentralWidget(area);
  mainWindow->resize(1280, 800);
  mainWindow->show();
  auto* application = new TApplication(mainWindow, area);
  framework::hostSettings().webUrl = QStringLiteral("127.0.0.1");
  framework::hostSettings().webPort = QString::number(serverProcess.port());
  framework::hostSettings().userName = QStringLiteral("bench");
  dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), QString::fromStdString(o.db.string()));
  Cli_mrv52801::initialization();
  Cli_mrv52800::initialization();

  const WholeRange w = measureWholeRange(whole, o.repeats);
  const std::array<Refresh, 2> refreshes = measureRefreshes(o.repeats);
  const Scrolling scrolling = measureScrolling(w.productRows);

  progress("confirmations of the typical result");
  std::vector<Step> typicalSteps;
  for (int i = 0; i < std::max(o.repeats, 10); ++i) typicalSteps.push_back(confirm(typical));
  const int typicalProductRows = screen()->cdsLinhaProduto->recordCount();
  const int typicalServiceRows = screen()->cdsServico->recordCount();

  // The references: the same calls bare, the SELECTs, the plain transfers.
  progress("references: the calls, sqlite3 -json, plain transfers");
  auto database = server::openDatabase("sqlite:" + o.db.string());
  server::Service readService(*database);
  PlainServer plain;
  auto bytes = client(plain.port());
  for (Call& c : wholeCalls) {
    rpcCall(*rpc, c, o.repeats);
    referenceFor(c, readService, o.db, plain, *bytes, std::min(o.repeats, 2));
  }
  for (Call& c : typicalCalls) {
    rpcCall(*rpc, c, 10);
    referenceFor(c, readService, o.db, plain, *bytes, 10);
  }
  const ClientAlone alone = measureClientAlone(plain, wholeCalls, o.repeats);
  const Lookup lookup = measureBookmarkLookup(wholeCalls[0]);

  std::printf("\ndata: %d product lines and %d services in the whole range (%zu bytes of answers); "
              "typical: %d and %d\n",
              w.productRows, w.serviceRows, packetBytes, typicalProductRows, typicalServiceRows);
  for (const Call* c : {&wholeCalls[0], &wholeCalls[1], &typicalCalls[0], &typicalCalls[1]})
    note("%s %s: %zu bytes; over HTTP %.1f ms; sqlite3 -json %.1f ms + plain transfer %.1f ms", c->method.c_str(),
         c == &wholeCalls[0] || c == &wholeCalls[1] ? "whole range" : "typical", c->answer.size(), c->rpcMs,
         c->selectMs, c->transferMs);
  reportConfirmations(w, typicalSteps, wholeCalls, typicalCalls, alone);
  reportScreen(w, refreshes, wholeCalls, lookup, scrolling, packetBytes);
  reportStartup(bin / "mrv-host", bin / "bench_inquiry_bare", home, serverProcess.port(), o.db);
  reportWindow(w);

  delete application;
  delete mainWindow;
  return 0;
}
