// A call while the server answers slowly, from a small HTTP server of the
// test's own, and the health check of a connection to an address that takes
// the connection and never answers: the interface thread goes on turning (a
// timer fires, a window repaints) while no click or key reaches the window;
// a read's indicator counts the rows that came and offers Cancelar, which
// ends the call (or the opening) at once with "Carga cancelada."; a store's
// indicator offers none and the store completes.
#include "framework/net/TNetConnection.h"
#include "framework/widgets/BusyIndicator.h"
#include "support/BoundSocket.h"
#include "toolkit/ErrorReport.h"
#include "wire/packet.h"
#include "wire/rpc.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using testsupport::BoundSocket;

constexpr int kRows = 20000;  // several of the decoder's batches
constexpr int kChunks = 12;

const std::string& packetAnswer() {
  static const std::string text = [] {
    wire::Packet p;
    p.fields = {{"NRSERV", wire::FieldKind::String, 5, true}, {"VRHORA", wire::FieldKind::Float, 0, false}};
    for (int i = 0; i < kRows; ++i) p.rows.push_back({std::to_string(100000 + i).substr(1), i * 0.5});
    return wire::rpc::encodeResult("1", wire::encodePacket(p));
  }();
  return text;
}

// Serves, by method: Slow (the packet in kChunks chunks, 50 ms apart), Hold
// (nothing until the test ends or 20 s pass) and Store (a result after 300 ms).
class SlowServer {
 public:
  SlowServer() {
    http_.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    http_.Post("/MRV", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string method = wire::rpc::decodeRequest(req.body).method;
      if (method == "Hold") {
        std::unique_lock lock(mutex_);
        ++held_;
        ended_.wait_for(lock, std::chrono::seconds(20), [this] { return ending_; });
        return;
      }
      if (method == "Store") {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content(wire::rpc::encodeResult("1", "{\"applied\":1}"), "application/json");
        return;
      }
      res.set_chunked_content_provider("application/json", [](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t chunk = packetAnswer().size() / kChunks + 1;
        if (offset >= packetAnswer().size()) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sink.write(packetAnswer().data() + offset, std::min(chunk, packetAnswer().size() - offset));
        return true;
      });
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~SlowServer() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ended_.notify_all();
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  int held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  int held_ = 0;
};

// A window that counts its paintings.
class Window : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

class NetConnectionWait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SlowServer;
    silent = new BoundSocket(true);
  }
  static void TearDownTestSuite() {
    delete silent;
    silent = nullptr;
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    net.setServerName(QStringLiteral("MRV"));
    net.setHost(QStringLiteral("127.0.0.1"));
    net.setPort(server->port());
    net.setThrowException(false);
    auto* layout = new QVBoxLayout(&window);
    button = new QPushButton(QStringLiteral("Botão"), &window);
    edit = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(edit);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
  }

  // Runs `tick` every 10 ms while `work` runs.
  void whileRunning(const std::function<void()>& tick, const std::function<void()>& work) {
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start();
    work();
  }

  // A connection to the silent listener, whose health check waits for
  // `limitMs`: the connect's limit, which also bounds the check's answer.
  void toSilent(TNetConnection& to, int limitMs) {
    to.setServerName(QStringLiteral("MRV"));
    to.setHost(QStringLiteral("127.0.0.1"));
    to.setPort(silent->port());
    to.setConnectTimeoutMs(limitMs);
    to.setReadTimeoutMs(120000);
  }

  static inline SlowServer* server = nullptr;
  // Listening, and nobody accepts: no answer ever comes.
  static inline BoundSocket* silent = nullptr;
  TNetConnection net;
  Window window;
  QPushButton* button = nullptr;
  QLineEdit* edit = nullptr;
  int clicks = 0;
};

TEST_F(NetConnectionWait, ASlowAnswerOrHealthCheckLetsTheWindowTurnAndNoInputReachIt) {
  ASSERT_GT(silent->port(), 0);
  struct Case {
    const char* what;
    // Runs the wait; returns the failure's message, empty on success.
    std::function<QString()> work;
    QString message;
    QString progressStart;  // what the indicator's line says first
    QString progressHas;
  };
  TNetConnection toSilentNet;
  toSilent(toSilentNet, 2000);
  const std::vector<Case> cases{
      {"a read that streams slowly, under its screen's indicator",
       [&] {
         framework::BusyScope busy(&window, framework::aviLoading);
         const framework::ServerResult result = net.AppServer().call(QStringLiteral("Slow"), {}, QStringLiteral("Serviço"));
         if (!result.ok) return result.message.isEmpty() ? QStringLiteral("?") : result.message;
         return result.payload.packet().rows == std::size_t(kRows) ? QString() : QStringLiteral("rows");
       },
       {},
       QStringLiteral("Serviço: "),
       QStringLiteral(" linhas, ")},
      // As a screen opens its connection when it activates: no indicator of
      // the screen's, so the check shows its own once it lasts.
      {"the health check of an address that never answers, as a screen opens",
       [&] {
         try {
           toSilentNet.setConnected(true);
         } catch (const toolkit::Error& e) {
           return e.message();
         }
         return QString();
       },
       QStringLiteral("O servidor de aplicação não respondeu em 2 s. Verifique a conexão e tente de novo.\n\n"
                      "O servidor de aplicação em 127.0.0.1:%1 não respondeu a tempo (limite de 2 s).")
           .arg(silent->port()),
       QStringLiteral("Conectando a 127.0.0.1:%1, ").arg(silent->port()),
       QStringLiteral(" s")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = 0;
    int ticks = 0, paintsDuring = 0;
    bool shown = false;
    QString progress, message;
    auto poke = [&] {
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::keyClicks(edit, QStringLiteral("abc"));
      QTest::keyClick(edit, Qt::Key_Return);
    };
    whileRunning(
        [&] {
          ++ticks;
          if (ticks == 2) {
            paintsDuring = window.paints;
            window.update();
            poke();
          }
          if (ticks == 4) paintsDuring = window.paints - paintsDuring;
          // Also once the indicator stands over the window.
          if (!shown && framework::BusyIndicatorShown()) {
            shown = true;
            poke();
          }
          if (progress.isEmpty()) progress = framework::BusyIndicatorProgress();
        },
        [&] { message = c.work(); });
    EXPECT_EQ(message.toStdString(), c.message.toStdString());
    EXPECT_GT(ticks, 10);  // the wait took some 600 ms or more
    EXPECT_GT(paintsDuring, 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(progress.startsWith(c.progressStart)) << progress.toStdString();
    EXPECT_TRUE(progress.contains(c.progressHas)) << progress.toStdString();
    EXPECT_FALSE(framework::BusyIndicatorShown());
    EXPECT_TRUE(framework::BusyIndicatorProgress().isEmpty());
  }
  EXPECT_FALSE(toSilentNet.Connected());
  EXPECT_TRUE(net.Connected());
}

TEST_F(NetConnectionWait, EscOrCancelarEndsAReadAtOnceAndTheConnectionGoesOn) {
  struct Case {
    const char* how;
    std::function<void(QWidget*)> cancel;
  };
  const std::vector<Case> cases{
      {"Esc to the focused control", [](QWidget* focus) { QTest::keyClick(focus, Qt::Key_Escape); }},
      {"Cancelar clicked", [](QWidget*) { QTest::mouseClick(framework::BusyIndicatorCancelButton(), Qt::LeftButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int heldBefore = server->held();
    bool done = false;
    QString message;
    whileRunning(
        [&] {
          if (!done && server->held() > heldBefore && framework::BusyIndicatorCancelButton()) {
            done = true;
            c.cancel(edit);
          }
        },
        [&] {
          framework::BusyScope busy(&window, framework::aviLoading);
          try {
            net.AppServer().call(QStringLiteral("Hold"));
          } catch (const toolkit::Error& e) {
            message = e.message();
          }
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(message, QStringLiteral("Carga cancelada."));
    EXPECT_TRUE(edit->text().isEmpty());
    // The next call opens the connection again.
    const framework::ServerResult after = net.AppServer().call(QStringLiteral("Slow"));
    EXPECT_TRUE(after.ok) << after.message.toStdString();
  }
  // The health check is a read too: cancelled, the opening fails as any
  // failed opening does, and the connection stays closed. Its limit is far
  // beyond the test's: only the cancel ends it.
  struct Opening {
    const char* what;
    std::function<void(TNetConnection&)> open;
  };
  const std::vector<Opening> openings{
      {"a read that opens the connection, under its screen's indicator",
       [this](TNetConnection& to) {
         framework::BusyScope busy(&window, framework::aviLoading);
         to.AppServer().call(QStringLiteral("Hold"));
       }},
      {"a screen that opens its connection, under the check's own indicator",
       [](TNetConnection& to) { to.setConnected(true); }},
  };
  for (const Opening& o : openings)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.what) + ", " + c.how);
      TNetConnection to;
      toSilent(to, 60000);
      bool done = false;
      QString message;
      whileRunning(
          [&] {
            if (!done && framework::BusyIndicatorCancelButton()) {
              done = true;
              c.cancel(edit);
            }
          },
          [&] {
            try {
              o.open(to);
            } catch (const toolkit::Error& e) {
              message = e.message();
            }
          });
      EXPECT_TRUE(done);
      EXPECT_EQ(message, QStringLiteral("Carga cancelada."));
      EXPECT_FALSE(to.Connected());
      EXPECT_TRUE(edit->text().isEmpty());
      EXPECT_FALSE(framework::BusyIndicatorShown());
    }
}

TEST_F(NetConnectionWait, AStoreOffersNoCancelAndCompletesThroughEsc) {
  bool offered = false, shown = false;
  framework::ServerResult result;
  whileRunning(
      [&] {
        shown = shown || framework::BusyIndicatorShown();
        offered = offered || framework::BusyIndicatorCancelButton();
        QTest::keyClick(edit, Qt::Key_Escape);
      },
      [&] {
        framework::BusyScope busy(&window, framework::aviSaving);
        result = net.AppServer().call(QStringLiteral("Store"));
      });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(offered);
  EXPECT_TRUE(result.ok) << result.message.toStdString();
}

}  // namespace
