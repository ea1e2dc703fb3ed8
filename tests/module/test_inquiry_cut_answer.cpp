// The inquiry's refresh when the answer of a real mrv-server is cut on its
// way: a small proxy between the screen and the server passes the calls and,
// when told, sends only the first half of an answer and drops the connection.
// The screen reports where the answer stopped, hides the busy indicator, and
// the set keeps its rows, cursor and changes; the next refresh goes through.
#include "test_inquiry_fixture.h"

#include "framework/widgets/BusyIndicator.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace inquirytest;
using toolkit::DataSetState;

namespace {

class CuttingProxy {
 public:
  explicit CuttingProxy(int serverPort) : serverPort_(serverPort) {
    http_.set_tcp_nodelay(true);
    http_.Get("/health", [this](const httplib::Request& req, httplib::Response& res) {
      auto r = upstream().Get(req.path);
      res.status = r ? r->status : 502;
      if (r) res.set_content(r->body, "text/plain");
    });
    http_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      auto r = upstream().Post(req.path, req.body, "application/json; charset=utf-8");
      if (!r) {
        res.status = 502;
        return;
      }
      auto body = std::make_shared<std::string>(std::move(r->body));
      const std::size_t cut = cutting ? body->size() / 2 : body->size();
      res.set_content_provider(body->size(), "application/json",
                               [body, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // drops the connection
                                 sink.write(body->data() + offset, std::min(length, cut - offset));
                                 return true;
                               });
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~CuttingProxy() {
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::atomic<bool> cutting{false};

 private:
  httplib::Client& upstream() {
    thread_local std::unique_ptr<httplib::Client> client;
    if (!client) {
      client = std::make_unique<httplib::Client>("127.0.0.1", serverPort_);
      client->set_read_timeout(std::chrono::seconds(60));
    }
    return *client;
  }

  int serverPort_;
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

class CutAnswerTest : public InquiryTest {
 protected:
  void throughProxy(CuttingProxy& proxy) {
    framework::hostSettings().webPort = QString::number(proxy.port());
    screen->netConsContResc->setConnected(false);  // the next call connects anew, to the proxy
  }
};

TEST_F(CutAnswerTest, ARefreshWhoseAnswerIsCutKeepsTheRowsTheCursorAndTheChanges) {
  filterDialog();
  loadBoth();
  screen->mnuServicoClick(screen->mnuServico);
  toolkit::RecordSet* set = screen->cdsServico;
  set->moveTo(2);
  focus(screen->dbmMotResServ);
  screen->sbtAlterar->click();
  screen->dbmMotResServ->selectAll();
  type(screen->dbmMotResServ, QStringLiteral("Motivo antes do corte"));
  screen->sbtConfirmar->click();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  const int rows = set->recordCount();
  const int changes = set->changeCount();
  const std::string changeSet = set->changeSet();
  ASSERT_GT(rows, 10);
  ASSERT_EQ(changes, 1);  // stored, and still in the log until the next load

  CuttingProxy proxy(server->port());
  throughProxy(proxy);
  proxy.cutting = true;
  screen->sbtVerificar->click();
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("caiu durante a chamada GetServico"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("a resposta terminou antes do fim, na linha"))) << errors[0].toStdString();
  EXPECT_FALSE(framework::BusyIndicatorShown());
  EXPECT_EQ(set->state(), DataSetState::Browse);
  EXPECT_EQ(set->recordCount(), rows);
  EXPECT_EQ(set->recNo(), 2);
  EXPECT_EQ(screen->dbmMotResServ->toPlainText(), QStringLiteral("Motivo antes do corte"));
  EXPECT_EQ(set->changeCount(), changes);
  EXPECT_EQ(set->changeSet(), changeSet);

  // Whole again: the refresh loads and comes back to the row.
  proxy.cutting = false;
  errors.clear();
  screen->sbtVerificar->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(set->recordCount(), rows);
  EXPECT_EQ(set->recNo(), 2);
  EXPECT_EQ(screen->dbmMotResServ->toPlainText(), QStringLiteral("Motivo antes do corte"));
  EXPECT_EQ(set->changeCount(), 0);
}
