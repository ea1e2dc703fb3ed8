// Answers that stream into a record set through TNetConnection, from a small
// HTTP server of the test's own that sends a real answer whole (with its
// length, or chunked as large answers come), cuts it by dropping the
// connection at a chosen byte, ends it early, or sends it malformed. A cut or
// malformed answer raises a Portuguese error that says where it stopped, and
// the record set keeps its rows, cursor and pending change.
#include "framework/CheckResultServ.h"
#include "framework/TNetConnection.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"
#include "wire/packet.h"
#include "wire/rpc.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <thread>

namespace {

constexpr int kRows = 3000;

std::string answerText() {
  wire::Packet p;
  p.fields = {{"NRSERV", wire::FieldKind::String, 5, true},
              {"NMSERV", wire::FieldKind::String, 80, false},
              {"DSMOTIVO", wire::FieldKind::String, 1000, false},
              {"VRHORA", wire::FieldKind::Float, 0, false}};
  char key[16];
  for (int i = 0; i < kRows; ++i) {
    std::snprintf(key, sizeof key, "%05d", i + 1);
    p.rows.push_back({std::string(key), "Serviço número " + std::to_string(i + 1),
                      i % 3 ? wire::Value(std::monostate{}) : wire::Value("Motivo \"" + std::to_string(i) + "\""),
                      (i + 1) * 1.25});
  }
  return wire::rpc::encodeResult("1", wire::encodePacket(p));
}

const std::string& answer() {
  static const std::string text = answerText();
  return text;
}

std::size_t after(const std::string& marker) {
  const std::size_t at = answer().find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return at + marker.size();
}

// Serves the answer at POST /whole-length, /whole-chunked, /cut-length/N and
// /cut-chunked/N (the first N bytes, then the connection drops), /short/N (the
// first N bytes as a whole body) and /malformed.
class AnswerServer {
 public:
  AnswerServer() {
    http_.set_tcp_nodelay(true);
    http_.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });
    http_.Post("/whole-length", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer(), "application/json");
    });
    http_.Post("/whole-chunked", [](const httplib::Request&, httplib::Response& res) { chunked(res, answer().size()); });
    http_.Post(R"(/cut-length/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::size_t cut = std::stoul(req.matches[1]);
      res.set_content_provider(answer().size(), "application/json",
                               [cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // drops the connection
                                 sink.write(answer().data() + offset, std::min(length, cut - offset));
                                 return true;
                               });
    });
    http_.Post(R"(/cut-chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      chunked(res, std::stoul(req.matches[1]));
    });
    http_.Post(R"(/short/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(answer().substr(0, std::stoul(req.matches[1])), "application/json");
    });
    http_.Post("/malformed", [](const httplib::Request&, httplib::Response& res) {
      std::string text = answer();
      const std::size_t at = text.find(",3750]");  // the last value of row 3000
      text.replace(at, 6, ",\"3750\"]");
      res.set_content(text, "application/json");
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~AnswerServer() {
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  // The first `until` bytes in chunks of 1000; the connection drops there
  // unless that is the whole answer.
  static void chunked(httplib::Response& res, std::size_t until) {
    res.set_chunked_content_provider("application/json", [until](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= answer().size()) {
        sink.done();
        return true;
      }
      if (offset >= until) return false;
      sink.write(answer().data() + offset, std::min<std::size_t>({1000, until - offset, answer().size() - offset}));
      return true;
    });
  }

  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

class NetConnectionStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new AnswerServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    set.addField("NRSERV", wire::FieldKind::String, 5);
    set.addField("NMSERV", wire::FieldKind::String, 80);
    set.addField("DSMOTIVO", wire::FieldKind::String, 1000);
    set.addField("VRHORA", wire::FieldKind::Float);
    // What the set holds before the call: three rows, the cursor on the
    // second, and a posted change that waits to be stored.
    set.loadPacket(R"({"fields":[{"name":"NRSERV","kind":"string","key":true},{"name":"NMSERV","kind":"string"},)"
                   R"({"name":"DSMOTIVO","kind":"string"},{"name":"VRHORA","kind":"float"}],)"
                   R"("rows":[["a","Um",null,1],["b","Dois",null,2],["c","Três",null,3]]})");
    set.next();
    set.edit();
    set.fieldByName("DSMOTIVO").setAsString("Motivo digitado");
    set.post();
    pending = set.changeSet();
  }

  // The call as a screen makes it: the server's answer checked and loaded as
  // the set's whole data.
  void load(const QString& path) {
    net.setServerName(path);
    net.setThrowException(false);
    net.setReadTimeoutMs(60000);
    net.OnBeforeConnect = [](QObject* sender) {
      auto* c = static_cast<TNetConnection*>(sender);
      c->setHost("127.0.0.1");
      c->setPort(server->port());
    };
    set.loadPacket(CheckResultServ(net.AppServer().call("GetServico", {QString(" "), QString("T")}), true, 0));
  }

  QString refusal(const QString& path) {
    try {
      load(path);
    } catch (const toolkit::Error& e) {
      return e.message();
    }
    ADD_FAILURE() << path.toStdString() << " loaded";
    return {};
  }

  void expectSetAsItWas() {
    EXPECT_EQ(set.state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(set.recordCount(), 3);
    EXPECT_EQ(set.recNo(), 1);
    EXPECT_EQ(set.fieldByName("NMSERV").asString(), "Dois");
    EXPECT_EQ(set.fieldByName("DSMOTIVO").asString(), "Motivo digitado");
    EXPECT_EQ(set.changeCount(), 1);
    EXPECT_EQ(set.changeSet(), pending);
  }

  void expectWholeAnswerLoaded() {
    ASSERT_EQ(set.recordCount(), kRows);
    EXPECT_EQ(set.recNo(), 0);
    EXPECT_EQ(set.changeCount(), 0);
    EXPECT_EQ(set.fieldByName("DSMOTIVO").asString(), "Motivo \"0\"");
    set.last();
    EXPECT_EQ(set.fieldByName("NRSERV").asString(), "03000");
    EXPECT_EQ(set.fieldByName("NMSERV").asString(), QString::fromUtf8("Serviço número 3000"));
    EXPECT_EQ(set.fieldByName("VRHORA").asFloat(), 3750.0);
    EXPECT_TRUE(set.fieldByName("NRSERV").isKey());
  }

  static inline AnswerServer* server = nullptr;
  TNetConnection net;
  toolkit::RecordSet set;
  std::string pending;
};

TEST_F(NetConnectionStream, AWholeAnswerLoadsEveryRowWithItsLengthOrChunked) {
  load("whole-length");
  expectWholeAnswerLoaded();
  load("whole-chunked");
  expectWholeAnswerLoaded();
  EXPECT_EQ(net.Times().calls, 2);
  EXPECT_EQ(net.Times().bytes, 2 * answer().size());
  EXPECT_LE(net.Times().decodeMs, net.Times().totalMs);

  // A result kept and checked again gives a copy of its packet.
  const ServerResult kept = net.AppServer().call("GetServico");
  wire::Payload copy = CheckResultServ(kept, true, 0);
  ASSERT_TRUE(copy.isPacket() && kept.payload.isPacket());
  EXPECT_EQ(copy.packet().rows, std::size_t(kRows));
  set.loadPacket(std::move(copy));
  expectWholeAnswerLoaded();
  EXPECT_EQ(kept.payload.packet().rows, std::size_t(kRows));
}

struct Cut {
  const char* name;
  std::size_t at;
  const char* where;
};

TEST_F(NetConnectionStream, ADroppedConnectionSaysWhereTheAnswerStoppedAndTheSetKeepsWhatItHad) {
  const Cut cuts[] = {
      {"in the envelope", 10, "no envelope da resposta"},
      {"in the fields", after("\"name\":\"DSMO"), "no descritor do campo 3"},
      {"inside a string", after("[\"01500\",\"Servi"), "na linha 1500, campo 2 (NMSERV), no meio de um texto"},
      {"between rows", after("2500]"), "depois da linha 2000"},
      {"inside a number", after(",3123.7"), "na linha 2499, campo 4 (VRHORA), no meio de um número"},
      {"before the last braces", answer().size() - 2, "depois da última linha (3000), antes do fim do pacote"},
  };
  for (const char* framing : {"cut-length", "cut-chunked"})
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(framing) + ", " + cut.name);
      const QString m = refusal(QStringLiteral("%1/%2").arg(framing).arg(cut.at));
      EXPECT_TRUE(m.contains(QStringLiteral("caiu durante a chamada GetServico"))) << m.toStdString();
      EXPECT_TRUE(m.contains(QStringLiteral("a resposta terminou antes do fim"))) << m.toStdString();
      EXPECT_TRUE(m.contains(QString::fromUtf8(cut.where))) << m.toStdString();
      EXPECT_TRUE(m.contains(QStringLiteral("127.0.0.1:%1").arg(server->port()))) << m.toStdString();
      expectSetAsItWas();
    }
  // The connection opens again for the next call, which loads.
  load("whole-chunked");
  expectWholeAnswerLoaded();
}

TEST_F(NetConnectionStream, AnAnswerThatEndsEarlyOrIsMalformedIsRefusedAndTheSetKeepsWhatItHad) {
  QString m = refusal(QStringLiteral("short/%1").arg(after("[\"01500\",\"Servi")));
  EXPECT_TRUE(m.contains(QStringLiteral("Resposta inválida do servidor de aplicação"))) << m.toStdString();
  EXPECT_TRUE(m.contains(QStringLiteral("terminou antes do fim, na linha 1500, campo 2 (NMSERV)"))) << m.toStdString();
  expectSetAsItWas();

  m = refusal(QStringLiteral("malformed"));
  EXPECT_TRUE(m.contains(QStringLiteral("Resposta inválida do servidor de aplicação"))) << m.toStdString();
  EXPECT_TRUE(m.contains(QStringLiteral("texto em campo numérico na linha 3000, campo 4 (VRHORA)"))) << m.toStdString();
  expectSetAsItWas();
}

}  // namespace
