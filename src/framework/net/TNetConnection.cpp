#include "framework/net/TNetConnection.h"

#include "framework/app/Settings.h"
#include "framework/messages/ErrorText.h"
#include "framework/net/CallInFlight.h"
#include "framework/net/HttpLine.h"
#include "toolkit/ErrorReport.h"
#include "wire/packet.h"
#include "wire/rpc.h"
#include "wire/rpc_stream.h"

#include <arpa/inet.h>

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>

TNetConnection::TNetConnection(QObject* parent) : QObject(parent), transport_(framework::hostSettings().transport) {}

TNetConnection::~TNetConnection() = default;

QString TNetConnection::where() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }

int TNetConnection::ConnectTimeoutMs() const {
  return connectTimeoutMs_ > 0 ? connectTimeoutMs_ : framework::hostSettings().connectTimeoutMs;
}

int TNetConnection::ReadTimeoutMs() const { return readTimeoutMs_ > 0 ? readTimeoutMs_ : framework::hostSettings().readTimeoutMs; }

using framework::CallInFlight;
using framework::ChangeSetArg;
using framework::ReadsInFlight;
using framework::ServerRead;
using framework::ServerResult;
using framework::withCause;

namespace {

// A limit as the messages name it: "1,5 s", in the application's locale.
QString seconds(int ms) { return QLocale().toString(ms / 1000.0, 'g', 6) + QStringLiteral(" s"); }

// Loopback only: plain HTTP never carries a reason across a network.
bool onThisMachine(const QString& host) {
  const std::string h = host.trimmed().toLower().toStdString();
  if (h == "localhost" || h == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

// What nginx (or any proxy) answers when it cannot take a call now: the
// user learns that the server is busy or down, not that it is broken, and that
// sending again is safe (a read changes nothing, a store is idempotent).
QString unavailable(int status, const QString& where, const QString& what) {
  switch (status) {
    case 429:
      return QStringLiteral("O servidor de aplicação em %1 está ocupado e recusou %2 (HTTP 429). Tente novamente em "
                            "instantes: repetir é seguro.")
          .arg(where, what);
    case 502:
    case 503:
      return QStringLiteral("O servidor de aplicação em %1 está indisponível no momento e não atendeu %2 (HTTP %3). "
                            "Tente novamente em instantes: repetir é seguro.")
          .arg(where, what)
          .arg(status);
    case 504:
      return QStringLiteral("O servidor de aplicação em %1 não concluiu %2 a tempo (HTTP 504). Tente novamente em "
                            "instantes: repetir é seguro.")
          .arg(where, what);
    default: return {};
  }
}

// What the user is told first of a failed exchange: what happened and what
// to do. What the call was, where and how far it came are its details.
const QString kTryAgain = QStringLiteral(" Verifique a conexão e tente de novo.");

// How long a health check runs before it shows an indicator of its own
// (one that opens a screen's connection has none).
constexpr int kHealthIndicatorMs = 500;

bool isRpcError(const std::string& body) {
  try {
    return !wire::rpc::decodeResponse(body).ok;
  } catch (const wire::DecodeError&) {
    return false;
  }
}

}  // namespace

TNetConnection::Line TNetConnection::openLine() {
  const QString scheme = transport_.protocol.trimmed().toLower();
  if (scheme == QLatin1String("https")) return framework::newTlsHttpLine(transport_, where(), host_.toStdString(), port_);
  if (!scheme.isEmpty() && scheme != QLatin1String("http"))
    throw toolkit::Error(
        QStringLiteral("Protocolo desconhecido para o servidor de aplicação: %1 (use http ou https).").arg(transport_.protocol));
  if (!onThisMachine(host_))
    throw toolkit::Error(QStringLiteral("O servidor de aplicação em %1 não está nesta máquina, e sem criptografia "
                                        "(Protocolo http) o mrv-host só se conecta a 127.0.0.1 ou localhost. "
                                        "Configure o Protocolo https.")
                             .arg(where()));
  return framework::newPlainHttpLine(host_.toStdString(), port_);
}

void TNetConnection::setConnected(bool connected) {
  if (!connected) {
    spares_.clear();
    main_ = Line();
    return;
  }
  if (main_) return;
  if (OnBeforeConnect) OnBeforeConnect(this);
  const int connectMs = ConnectTimeoutMs();
  const int readMs = ReadTimeoutMs();
  // The health check is quick: a server that takes longer than a connect
  // to answer it is as good as unreachable.
  const int healthMs = std::min(connectMs, readMs);
  Line line = openLine();
  line->setTimeouts(connectMs, healthMs, readMs);
  checkHealth(*line, connectMs, healthMs);
  line->setTimeouts(connectMs, readMs, readMs);
  openReadMs_ = readMs;
  main_ = std::move(line);
}

void TNetConnection::checkHealth(framework::HttpLine& line, int connectMs, int healthMs) {
  framework::HttpRequest health;
  health.method = "GET";
  health.path = "/health";
  // On a worker, as a call: a server that takes the connection and never
  // answers holds the check for the whole limit, and the window turns
  // meanwhile. It waits under the indicator of the call that opens the
  // connection, or under one of its own once it lasts. A check is a read:
  // the user may cancel it, and the connection stays closed.
  CallInFlight check(line, std::move(health), QStringLiteral("/health"), {});
  check.start();
  if (check.wait(QStringLiteral("Conectando a %1").arg(where()), kHealthIndicatorMs))
    throw toolkit::Error(QStringLiteral("Carga cancelada."));
  const framework::HttpAnswer& res = check.result();
  if (!res.ok()) {
    const QString why = line.explainFailure();
    if (!why.isEmpty()) throw toolkit::Error(why);
    if (res.failure == framework::HttpFailure::ConnectionTimeout)
      throw toolkit::Error(QStringLiteral("O servidor de aplicação não aceitou a conexão a tempo.") + kTryAgain,
                           QStringLiteral("O servidor de aplicação em %1 não aceitou a conexão a tempo (limite de %2).")
                               .arg(where(), seconds(connectMs)));
    if (res.failure == framework::HttpFailure::Read)
      throw toolkit::Error(QStringLiteral("O servidor de aplicação não respondeu em %1.").arg(seconds(healthMs)) + kTryAgain,
                           QStringLiteral("O servidor de aplicação em %1 não respondeu a tempo (limite de %2).")
                               .arg(where(), seconds(healthMs)));
    throw toolkit::Error(QStringLiteral("Não foi possível conectar ao servidor de aplicação.") + kTryAgain,
                         QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1.").arg(where()));
  }
  if (const QString why = line.explainRefusal(res.status); !why.isEmpty()) throw toolkit::Error(why);
  line.answered();
  // A balancer's own refusal carries a JSON-RPC error; an instance whose
  // database is down answers its health check with plain text.
  const QString busy = unavailable(res.status, where(), QStringLiteral("a conexão"));
  if (!busy.isEmpty() && (res.status != 503 || isRpcError(res.body))) throw toolkit::Error(busy);
  if (res.status == 503)
    throw toolkit::Error(
        QStringLiteral("O servidor de aplicação em %1 está no ar, mas o banco de dados do servidor não responde.").arg(where()));
  if (res.status != 200)
    throw toolkit::Error(
        QStringLiteral("O endereço %1 não é de um servidor de aplicação (resposta HTTP %2).").arg(where()).arg(res.status));
}

TNetConnection::Line& TNetConnection::spare(std::size_t i) {
  while (spares_.size() <= i) {
    // The main connection's health check stands for the server: a spare
    // connects at its first call.
    Line line = openLine();
    line->setTimeouts(ConnectTimeoutMs(), openReadMs_, openReadMs_);
    spares_.push_back(std::move(line));
  }
  return spares_[i];
}

TAppServer& TNetConnection::AppServer() {
  if (!main_) setConnected(true);
  return server_;
}

ServerResult TAppServer::call(const QString& method, const QVariantList& args, const QString& subject) {
  if (!connection_.Connected()) connection_.setConnected(true);
  return connection_.send(method, args, subject);
}

ReadsInFlight TAppServer::readTogether(std::vector<ServerRead> reads) {
  if (!connection_.Connected()) connection_.setConnected(true);
  return ReadsInFlight(connection_, std::move(reads));
}

namespace framework {

ReadsInFlight::ReadsInFlight(TNetConnection& connection, std::vector<ServerRead> reads)
    : connection_(&connection), reads_(std::move(reads)) {
  // Every argument is encoded before anything is sent: one that cannot be
  // sent fails the whole as the first call of a sequence would.
  for (std::size_t i = 0; i < reads_.size(); ++i) {
    TNetConnection::Line& line = i == 0 ? connection.main_ : connection.spare(i - 1);
    calls_.push_back(connection.startCall(line, reads_[i].method, reads_[i].args));
  }
  for (auto& call : calls_) call->start();
}

ReadsInFlight::ReadsInFlight(ReadsInFlight&&) noexcept = default;

// The calls not taken are cancelled and their threads end here.
ReadsInFlight::~ReadsInFlight() = default;

ServerResult ReadsInFlight::next() {
  if (taken_ >= calls_.size()) throw toolkit::Error(QStringLiteral("Não há outra leitura em andamento."));
  const std::size_t i = taken_++;
  std::unique_ptr<CallInFlight> call = std::move(calls_[i]);
  // The time this read shared with the ones before it is theirs already.
  call->countFrom(countedUntil_);
  struct Counted {
    CallInFlight& call;
    std::chrono::steady_clock::time_point& until;
    ~Counted() { until = std::max(until, call.ended()); }
  } counted{*call, countedUntil_};
  return connection_->finishCall(*call, reads_[i].subject);
}

}  // namespace framework

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

std::string encodeArg(const QVariant& v, int position) {
  if (v.metaType() == QMetaType::fromType<ChangeSetArg>()) return v.value<ChangeSetArg>().json;
  if (!v.isValid() || v.isNull()) return "null";
  switch (v.metaType().id()) {
    case QMetaType::QString: return wire::rpc::quoted(v.toString().toStdString());
    case QMetaType::Bool: return v.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
      const double d = v.toDouble();
      if (!std::isfinite(d)) break;
      std::string out;
      wire::rpc::appendFiniteNumber(out, d);
      return out;
    }
    default: break;
  }
  throw toolkit::Error(QStringLiteral("Argumento %1 de tipo não suportado em uma chamada ao servidor de aplicação (%2).")
                           .arg(position)
                           .arg(QString::fromLatin1(v.typeName())));
}

}  // namespace

std::unique_ptr<CallInFlight> TNetConnection::startCall(Line& line, const QString& method, const QVariantList& args) {
  std::vector<std::string> params;
  params.reserve(args.size());
  for (int i = 0; i < args.size(); ++i) params.push_back(encodeArg(args[i], i + 1));
  framework::HttpRequest request;
  request.path = (QLatin1Char('/') + serverName_).toStdString();
  request.contentType = "application/json; charset=utf-8";
  request.body = wire::rpc::encodeRequest(nextId_++, method.toStdString(), params);
  // A balancer's busy answer or its refusal of this computer's certificate
  // is told by its status; its body (often a page, not JSON-RPC) is not read.
  framework::HttpLine* l = line.get();
  auto tells = [l](int status) {
    return !unavailable(status, QString(), QString()).isEmpty() || !l->explainRefusal(status).isEmpty();
  };
  return std::make_unique<CallInFlight>(*line, std::move(request), method, tells);
}

ServerResult TNetConnection::send(const QString& method, const QVariantList& args, const QString& subject) {
  // The answer is decoded as it arrives, on the call's own thread: a data
  // packet goes straight into the columns that the set will take over, sized
  // from the answer's length when the server says it, and the answer's text
  // is never held whole.
  std::unique_ptr<CallInFlight> call = startCall(main_, method, args);
  call->start();
  return finishCall(*call, subject);
}

void TNetConnection::account(CallInFlight& call) {
  ++times_.calls;
  times_.totalMs += call.countedMs();
  times_.decodeMs += call.countedDecodeMs();
  times_.bytes += call.answer().received();
}

ServerResult TNetConnection::finishCall(CallInFlight& call, const QString& subject) {
  if (call.wait(subject)) {
    account(call);
    // Closed under the read: nothing of its answer is kept.
    throw toolkit::Error(QStringLiteral("Carga cancelada."));
  }
  if (call.refused()) {
    try {
      std::rethrow_exception(call.refused());
    } catch (const wire::DecodeError& e) {
      failInvalid(call, e.what());
    }
  }
  if (!call.result().ok()) failTransport(call);
  return answerOf(call);
}

void TNetConnection::failInvalid(CallInFlight& call, const char* why) {
  account(call);
  throw toolkit::Error(
      QStringLiteral("O servidor de aplicação enviou uma resposta que não pôde ser lida. Tente de novo; se voltar a "
                     "acontecer, avise o suporte."),
      withCause(QStringLiteral("Resposta inválida do servidor de aplicação em %1 à chamada %2 (HTTP %3)")
                    .arg(where(), call.method())
                    .arg(call.status()),
                QString::fromUtf8(why)));
}

// An exchange that ended without an answer: the user is told what happened
// and what to do; the details say which call, where, and how far the answer
// had come.
void TNetConnection::failTransport(CallInFlight& call) {
  const framework::HttpFailure err = call.result().failure;
  const QString& method = call.method();
  QString cut;
  if (call.answer().received() > 0) {
    try {
      cut = QStringLiteral(": a resposta terminou antes do fim, %1.").arg(QString::fromUtf8(call.answer().endedAt()));
    } catch (const wire::DecodeError& e) {
      failInvalid(call, e.what());
    }
  }
  account(call);
  // A refused certificate or handshake says so before any cut of an answer.
  if (const QString why = call.line().explainFailure(); !why.isEmpty()) throw toolkit::Error(why);
  const QString ended = cut.isEmpty() ? QStringLiteral(".") : cut;
  // A connection the server closed while idle is opened again by the next
  // call; the call itself is not repeated.
  if (err == framework::HttpFailure::Read) {
    // A failed read before the time-out is a connection the server dropped
    // (it stopped or crashed mid-call), not a slow answer.
    if (call.took() < std::chrono::milliseconds(openReadMs_) * 9 / 10)
      throw toolkit::Error(
          QStringLiteral("A conexão com o servidor de aplicação caiu antes da resposta completa.") + kTryAgain,
          cut.isEmpty() ? QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a chamada %2, sem "
                                         "resposta.")
                              .arg(where(), method)
                        : QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a chamada %2%3")
                              .arg(where(), method, cut));
    throw toolkit::Error(
        QStringLiteral("O servidor de aplicação não respondeu em %1.").arg(seconds(openReadMs_)) + kTryAgain,
        QStringLiteral("O servidor de aplicação em %1 não respondeu à chamada %2 a tempo (limite de %3)%4")
            .arg(where(), method, seconds(openReadMs_), ended));
  }
  if (err == framework::HttpFailure::Connection || err == framework::HttpFailure::ConnectionTimeout)
    throw toolkit::Error(QStringLiteral("Não foi possível conectar ao servidor de aplicação.") + kTryAgain,
                         QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1 para a chamada %2.")
                             .arg(where(), method));
  throw toolkit::Error(QStringLiteral("Falha na comunicação com o servidor de aplicação.") + kTryAgain,
                       QStringLiteral("Falha na comunicação com o servidor de aplicação em %1 durante a chamada %2 (%3)%4")
                           .arg(where(), method, QString::fromStdString(call.result().failureText), ended));
}

// An exchange that brought an answer: the server's result or its failure.
ServerResult TNetConnection::answerOf(CallInFlight& call) {
  const framework::HttpAnswer& res = call.result();
  if (const QString why = call.line().explainRefusal(res.status); !why.isEmpty()) throw toolkit::Error(why);
  call.line().answered();
  const QString busy = unavailable(res.status, where(), QStringLiteral("a chamada %1").arg(call.method()));
  if (!busy.isEmpty()) throw toolkit::Error(busy);
  wire::rpc::StreamedResponse r;
  try {
    const auto t = std::chrono::steady_clock::now();
    r = call.answer().finish();
    call.addDecodeMs(msSince(t));
  } catch (const wire::DecodeError& e) {
    failInvalid(call, e.what());
  }
  account(call);
  ServerResult result;
  if (r.ok) {
    result.ok = true;
    result.payload = std::move(r.payload);
    return result;
  }
  result.code = r.code;
  result.message = QString::fromStdString(r.message);
  result.data = std::move(r.data);
  if (throwException_) throw toolkit::Error(result.message);
  return result;
}
