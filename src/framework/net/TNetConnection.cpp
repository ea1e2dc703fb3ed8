#include "framework/net/TNetConnection.h"

#include "framework/app/Settings.h"
#include "framework/messages/ErrorText.h"
#include "framework/net/TlsSession.h"
#include "toolkit/ErrorReport.h"
#include "wire/packet.h"
#include "wire/rpc.h"
#include "wire/rpc_stream.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>

TNetConnection::TNetConnection(QObject* parent) : QObject(parent), transport_(framework::hostSettings().transport) {}

TNetConnection::~TNetConnection() {
  client_.reset();
  tls_.reset();
}

QString TNetConnection::where() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }

int TNetConnection::ConnectTimeoutMs() const {
  return connectTimeoutMs_ > 0 ? connectTimeoutMs_ : framework::hostSettings().connectTimeoutMs;
}

int TNetConnection::ReadTimeoutMs() const { return readTimeoutMs_ > 0 ? readTimeoutMs_ : framework::hostSettings().readTimeoutMs; }

using framework::ChangeSetArg;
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

bool isRpcError(const std::string& body) {
  try {
    return !wire::rpc::decodeResponse(body).ok;
  } catch (const wire::DecodeError&) {
    return false;
  }
}

}  // namespace

std::unique_ptr<httplib::ClientImpl> TNetConnection::openClient() {
  const QString scheme = transport_.protocol.trimmed().toLower();
  tls_.reset();
  if (scheme == QLatin1String("https")) {
    tls_ = std::make_unique<framework::TlsSession>(transport_, where());
    return tls_->open(host_.toStdString(), port_);
  }
  if (!scheme.isEmpty() && scheme != QLatin1String("http"))
    throw toolkit::Error(
        QStringLiteral("Protocolo desconhecido para o servidor de aplicação: %1 (use http ou https).").arg(transport_.protocol));
  if (!onThisMachine(host_))
    throw toolkit::Error(QStringLiteral("O servidor de aplicação em %1 não está nesta máquina, e sem criptografia "
                                        "(Protocolo http) o mrv-host só se conecta a 127.0.0.1 ou localhost. "
                                        "Configure o Protocolo https.")
                             .arg(where()));
  return std::make_unique<httplib::ClientImpl>(host_.toStdString(), port_);
}

void TNetConnection::setConnected(bool connected) {
  if (!connected) {
    client_.reset();
    tls_.reset();
    return;
  }
  if (client_) return;
  if (OnBeforeConnect) OnBeforeConnect(this);
  const int connectMs = ConnectTimeoutMs();
  const int readMs = ReadTimeoutMs();
  // The health check is quick: a server that takes longer than a connect
  // to answer it is as good as unreachable.
  const int healthMs = std::min(connectMs, readMs);
  auto client = openClient();
  // Without TCP_NODELAY each keep-alive call waits for a delayed ACK.
  client->set_tcp_nodelay(true);
  client->set_keep_alive(true);
  client->set_connection_timeout(std::chrono::milliseconds(connectMs));
  client->set_read_timeout(std::chrono::milliseconds(healthMs));
  client->set_write_timeout(std::chrono::milliseconds(readMs));
  auto res = client->Get("/health");
  if (!res) {
    if (tls_) {
      const QString why = tls_->explainFailure(res.error());
      if (!why.isEmpty()) throw toolkit::Error(why);
    }
    if (res.error() == httplib::Error::ConnectionTimeout)
      throw toolkit::Error(QStringLiteral("O servidor de aplicação em %1 não aceitou a conexão a tempo (limite de %2).")
                               .arg(where(), seconds(connectMs)));
    if (res.error() == httplib::Error::Read)
      throw toolkit::Error(
          QStringLiteral("O servidor de aplicação em %1 não respondeu a tempo (limite de %2).").arg(where(), seconds(healthMs)));
    throw toolkit::Error(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1.").arg(where()));
  }
  if (tls_) {
    const QString why = tls_->explainRefusal(res->status);
    if (!why.isEmpty()) throw toolkit::Error(why);
    tls_->answered();
  }
  // A balancer's own refusal carries a JSON-RPC error; an instance whose
  // database is down answers its health check with plain text.
  const QString busy = unavailable(res->status, where(), QStringLiteral("a conexão"));
  if (!busy.isEmpty() && (res->status != 503 || isRpcError(res->body))) throw toolkit::Error(busy);
  if (res->status == 503)
    throw toolkit::Error(
        QStringLiteral("O servidor de aplicação em %1 está no ar, mas o banco de dados do servidor não responde.").arg(where()));
  if (res->status != 200)
    throw toolkit::Error(
        QStringLiteral("O endereço %1 não é de um servidor de aplicação (resposta HTTP %2).").arg(where()).arg(res->status));
  client->set_read_timeout(std::chrono::milliseconds(readMs));
  openReadMs_ = readMs;
  client_ = std::move(client);
}

TAppServer& TNetConnection::AppServer() {
  if (!client_) setConnected(true);
  return server_;
}

ServerResult TAppServer::call(const QString& method, const QVariantList& args) {
  if (!connection_.Connected()) connection_.setConnected(true);
  return connection_.send(method, args);
}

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

ServerResult TNetConnection::send(const QString& method, const QVariantList& args) {
  std::vector<std::string> params;
  params.reserve(args.size());
  for (int i = 0; i < args.size(); ++i) params.push_back(encodeArg(args[i], i + 1));
  httplib::Request request;
  request.method = "POST";
  request.path = (QLatin1Char('/') + serverName_).toStdString();
  request.set_header("Content-Type", "application/json; charset=utf-8");
  request.body = wire::rpc::encodeRequest(nextId_++, method.toStdString(), params);
  // The answer is decoded as it arrives: a data packet goes straight into
  // the columns of the set that will show it, sized from the answer's length
  // when the server says it, and the answer's text is never held whole.
  wire::rpc::ResponseStream answer;
  int status = 0;
  std::exception_ptr refused;  // the answer showed itself malformed while it arrived
  double decodeMs = 0;
  // A balancer's busy answer or its refusal of this computer's certificate
  // is told by its status; its body (often a page, not JSON-RPC) is not read.
  bool statusTells = false;
  request.response_handler = [&](const httplib::Response& head) {
    status = head.status;
    statusTells = !unavailable(status, where(), QString()).isEmpty() ||
                  (tls_ && !tls_->explainRefusal(status).isEmpty());
    if (statusTells) return true;
    const std::string length = head.get_header_value("Content-Length");
    if (!length.empty()) answer.expectBytes(std::strtoull(length.c_str(), nullptr, 10));
    return true;
  };
  request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    if (statusTells) return true;
    const auto t = std::chrono::steady_clock::now();
    try {
      answer.feed(data, size);
    } catch (...) {
      refused = std::current_exception();  // raised once the client has let go of the connection
    }
    decodeMs += msSince(t);
    return !refused;
  };
  const auto sent = std::chrono::steady_clock::now();
  auto res = client_->send(request);
  auto account = [&] {
    ++times_.calls;
    times_.totalMs += msSince(sent);
    times_.decodeMs += decodeMs;
    times_.bytes += answer.received();
  };
  auto invalid = [&](const wire::DecodeError& e) {
    account();
    return toolkit::Error(
        withCause(QStringLiteral("Resposta inválida do servidor de aplicação em %1 (HTTP %2)").arg(where()).arg(status),
                   QString::fromUtf8(e.what())));
  };
  if (refused) {
    try {
      std::rethrow_exception(refused);
    } catch (const wire::DecodeError& e) {
      throw invalid(e);
    }
  }
  if (!res) {
    const auto err = res.error();
    // What had arrived of an answer that stopped coming, and where it stopped.
    QString cut;
    if (answer.received() > 0) {
      try {
        cut = QStringLiteral(": a resposta terminou antes do fim, %1.").arg(QString::fromUtf8(answer.endedAt()));
      } catch (const wire::DecodeError& e) {
        throw invalid(e);
      }
    }
    account();
    // A refused certificate or handshake says so before any cut of an answer.
    if (tls_) {
      const QString why = tls_->explainFailure(err);
      if (!why.isEmpty()) throw toolkit::Error(why);
    }
    // A connection the server closed while idle is opened again by the next
    // call; the call itself is not repeated.
    if (err == httplib::Error::Read) {
      // A failed read before the time-out is a connection the server dropped
      // (it stopped or crashed mid-call), not a slow answer.
      const auto waited = std::chrono::steady_clock::now() - sent;
      if (waited < std::chrono::milliseconds(openReadMs_) * 9 / 10)
        throw toolkit::Error(cut.isEmpty() ? QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a "
                                                            "chamada %2, sem resposta.")
                                                 .arg(where(), method)
                                           : QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a "
                                                            "chamada %2%3")
                                                 .arg(where(), method, cut));
      throw toolkit::Error(QStringLiteral("O servidor de aplicação em %1 não respondeu à chamada %2 a tempo (limite de %3)%4")
                               .arg(where(), method, seconds(openReadMs_), cut.isEmpty() ? QStringLiteral(".") : cut));
    }
    if (err == httplib::Error::Connection || err == httplib::Error::ConnectionTimeout)
      throw toolkit::Error(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1.").arg(where()));
    throw toolkit::Error(QStringLiteral("Falha na comunicação com o servidor de aplicação em %1 (%2)%3")
                             .arg(where(), QString::fromStdString(httplib::to_string(err)),
                                  cut.isEmpty() ? QStringLiteral(".") : cut));
  }
  if (tls_) {
    const QString why = tls_->explainRefusal(res->status);
    if (!why.isEmpty()) throw toolkit::Error(why);
    tls_->answered();
  }
  const QString busy = unavailable(res->status, where(), QStringLiteral("a chamada %1").arg(method));
  if (!busy.isEmpty()) throw toolkit::Error(busy);
  wire::rpc::StreamedResponse r;
  try {
    const auto t = std::chrono::steady_clock::now();
    r = answer.finish();
    decodeMs += msSince(t);
  } catch (const wire::DecodeError& e) {
    throw invalid(e);
  }
  account();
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
