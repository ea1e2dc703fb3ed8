/*
 * Carries calls to the application server as JSON requests over one kept-alive HTTP client. A call
 * enters through TAppServer::call, which connects when needed, and send then encodes the
 * arguments, posts the request, decodes the answer while it arrives and turns failures into
 * toolkit::Error. The client exists only after the server has passed a health check, and send
 * relies on that. Each answered or failed exchange is added to the counters in times_.
 */
#include "framework/TNetConnection.h"

#include "toolkit/ErrorReport.h"
#include "wire/packet.h"
#include "wire/rpc.h"
#include "wire/rpc_stream.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>

TNetConnection::TNetConnection(QObject* parent) : QObject(parent) {}

TNetConnection::~TNetConnection() = default;

QString TNetConnection::where() const { return QStringLiteral("%1:%2").arg(host_).arg(port_); }

// Connecting while connected does nothing. The new client stays local until every check has
// passed, so a failed attempt throws and leaves client_ empty, and the next call tries again from
// the start.
void TNetConnection::setConnected(bool connected) {
  if (!connected) {
    client_.reset();
    return;
  }
  if (client_) return;
  // The handler runs before host, port and time limits are read below, so what it sets on the
  // connection still counts for this attempt.
  if (OnBeforeConnect) OnBeforeConnect(this);
  auto client = std::make_unique<httplib::Client>(host_.toStdString(), port_);
  // Without TCP_NODELAY each keep-alive call waits for a delayed ACK.
  client->set_tcp_nodelay(true);
  client->set_keep_alive(true);
  client->set_connection_timeout(std::chrono::milliseconds(connectTimeoutMs_));
  // The health check is quick: a server that takes longer than a connect
  // to answer it is as good as unreachable.
  client->set_read_timeout(std::chrono::milliseconds(std::min(connectTimeoutMs_, readTimeoutMs_)));
  client->set_write_timeout(std::chrono::milliseconds(readTimeoutMs_));
  auto res = client->Get("/health");
  if (!res) {
    // A read error here means that the connection was made but the health answer did not come, so
    // it is worded like a time-out and not like an unreachable address.
    const bool timeout = res.error() == httplib::Error::Read || res.error() == httplib::Error::ConnectionTimeout;
    throw toolkit::Error(timeout ? QStringLiteral("O servidor de aplicação em %1 não respondeu a tempo.").arg(where())
                                 : QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1.").arg(where()));
  }
  if (res->status == 503)
    throw toolkit::Error(
        QStringLiteral("O servidor de aplicação em %1 está no ar, mas o banco de dados não responde.").arg(where()));
  if (res->status != 200)
    throw toolkit::Error(
        QStringLiteral("O endereço %1 não é de um servidor de aplicação (resposta HTTP %2).").arg(where()).arg(res->status));
  // From here on the longer limit for real calls applies; the client keeps the short one of the
  // health check otherwise.
  client->set_read_timeout(std::chrono::milliseconds(readTimeoutMs_));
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

// Gives one argument as JSON text. The position counts from 1 and serves only the error message.
std::string encodeArg(const QVariant& v, int position) {
  // A change set already is JSON and goes in as it stands. This test comes first because the type
  // is a custom one, which the switch below would reject.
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
      // JSON has no notation for infinity or NaN, so these leave the switch and end in the error
      // below. The other numbers travel as a double, which holds integers exactly up to 2^53.
      if (!std::isfinite(d)) break;
      std::string out;
      wire::rpc::appendNumber(out, d);
      return out;
    }
    default: break;
  }
  throw toolkit::Error(QStringLiteral("Argumento %1 de tipo não suportado numa chamada ao servidor de aplicação (%2).")
                           .arg(position)
                           .arg(QString::fromLatin1(v.typeName())));
}

}  // namespace

// Needs an open client_, which TAppServer::call sees to. The arguments are encoded before anything
// is sent, so an unsupported one throws without reaching the server.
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
  // Stays 0 when no response head arrives.
  int status = 0;
  std::exception_ptr refused;  // the answer showed itself malformed while it arrived
  double decodeMs = 0;
  request.response_handler = [&](const httplib::Response& head) {
    status = head.status;
    const std::string length = head.get_header_value("Content-Length");
    // Without the header no size is announced and the decoder takes the bytes as they come.
    if (!length.empty()) answer.expectBytes(std::strtoull(length.c_str(), nullptr, 10));
    return true;
  };
  request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    const auto t = std::chrono::steady_clock::now();
    try {
      answer.feed(data, size);
    } catch (...) {
      refused = std::current_exception();  // raised once the client has let go of the connection
    }
    decodeMs += msSince(t);
    // False makes the client abandon the transfer, so nothing more is fed to a decoder that has
    // already failed.
    return !refused;
  };
  const auto sent = std::chrono::steady_clock::now();
  auto res = client_->send(request);
  // Runs once on each path that ends in a decoded answer, a decoding error or a transport error;
  // invalid calls it itself, so its callers must not.
  auto account = [&] {
    ++times_.calls;
    times_.totalMs += msSince(sent);
    times_.decodeMs += decodeMs;
    times_.bytes += answer.received();
  };
  auto invalid = [&](const wire::DecodeError& e) {
    account();
    return toolkit::Error(QStringLiteral("Resposta inválida do servidor de aplicação em %1 (HTTP %2): %3")
                              .arg(where())
                              .arg(status)
                              .arg(QString::fromUtf8(e.what())));
  };
  // Checked before res, because stopping the receiver also makes the client report an error, and
  // the malformed answer would then be shown as a communication failure. An exception other than
  // DecodeError passes through unchanged.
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
    // With no byte received, cut stays empty and the messages below end without the place where
    // the answer broke off.
    if (answer.received() > 0) {
      try {
        cut = QStringLiteral(": a resposta terminou antes do fim, %1.").arg(QString::fromUtf8(answer.endedAt()));
      } catch (const wire::DecodeError& e) {
        throw invalid(e);
      }
    }
    account();
    // A connection the server closed while idle is opened again by the next
    // call; the call itself is not repeated.
    if (err == httplib::Error::Read) {
      // A failed read before the time-out is a connection the server dropped
      // (it stopped or crashed mid-call), not a slow answer.
      const auto waited = std::chrono::steady_clock::now() - sent;
      // Nine tenths of the limit separates the two cases: with 120000 ms, a read that fails after
      // 3 s is a dropped connection, and one that fails after 108 s or more is a time-out.
      if (waited < std::chrono::milliseconds(readTimeoutMs_) * 9 / 10)
        throw toolkit::Error(cut.isEmpty() ? QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a "
                                                            "chamada %2, sem resposta.")
                                                 .arg(where(), method)
                                           : QStringLiteral("A conexão com o servidor de aplicação em %1 caiu durante a "
                                                            "chamada %2%3")
                                                 .arg(where(), method, cut));
      throw toolkit::Error(QStringLiteral("O servidor de aplicação em %1 não respondeu à chamada %2 dentro de %3 s%4")
                               .arg(where(), method)
                               .arg(readTimeoutMs_ / 1000.0)
                               .arg(cut.isEmpty() ? QStringLiteral(".") : cut));
    }
    if (err == httplib::Error::Connection || err == httplib::Error::ConnectionTimeout)
      throw toolkit::Error(QStringLiteral("Não foi possível conectar ao servidor de aplicação em %1.").arg(where()));
    throw toolkit::Error(QStringLiteral("Falha na comunicação com o servidor de aplicação em %1 (%2)%3")
                             .arg(where(), QString::fromStdString(httplib::to_string(err)),
                                  cut.isEmpty() ? QStringLiteral(".") : cut));
  }
  wire::rpc::StreamedResponse r;
  try {
    const auto t = std::chrono::steady_clock::now();
    // The end of the transfer does not prove a complete answer; finish raises DecodeError when the
    // decoder cannot accept what it has.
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
  // An error that the server itself reports is thrown or returned with ok unset, as
  // throwException_ says; the transport and decoding errors above are thrown in both modes.
  if (throwException_) throw toolkit::Error(result.message);
  return result;
}
