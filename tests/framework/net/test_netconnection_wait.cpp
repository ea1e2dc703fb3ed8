// A call while the server answers slowly, from a small HTTP server of the
// test's own: the interface thread goes on turning (a timer fires, a window
// repaints) while no click or key reaches the window; a read's indicator
// counts the rows that came and offers Cancelar, which ends the call at once
// with "Carga cancelada."; a store's indicator offers none and the store
// completes.
#include "framework/net/TNetConnection.h"
#include "framework/widgets/BusyIndicator.h"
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
  static void SetUpTestSuite() { server = new SlowServer; }
  static void TearDownTestSuite() {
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

  static inline SlowServer* server = nullptr;
  TNetConnection net;
  Window window;
  QPushButton* button = nullptr;
  QLineEdit* edit = nullptr;
  int clicks = 0;
};

TEST_F(NetConnectionWait, ASlowAnswerLetsTheWindowTurnAndNoInputReachIt) {
  int ticks = 0, paintsDuring = 0;
  QString progress;
  framework::ServerResult result;
  whileRunning(
      [&] {
        ++ticks;
        if (ticks == 2) {
          paintsDuring = window.paints;
          window.update();
          QTest::mouseClick(button, Qt::LeftButton);
          QTest::keyClicks(edit, QStringLiteral("abc"));
          QTest::keyClick(edit, Qt::Key_Return);
        }
        if (ticks == 4) paintsDuring = window.paints - paintsDuring;
        if (progress.isEmpty()) progress = framework::BusyIndicatorProgress();
      },
      [&] {
        framework::BusyScope busy(&window, framework::aviLoading);
        result = net.AppServer().call(QStringLiteral("Slow"), {}, QStringLiteral("Serviço"));
      });
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.payload.packet().rows, std::size_t(kRows));
  EXPECT_GT(ticks, 10);  // the answer took about 600 ms
  EXPECT_GT(paintsDuring, 0);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(progress.startsWith(QStringLiteral("Serviço: "))) << progress.toStdString();
  EXPECT_TRUE(progress.contains(QStringLiteral(" linhas, "))) << progress.toStdString();
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_TRUE(framework::BusyIndicatorProgress().isEmpty());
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
