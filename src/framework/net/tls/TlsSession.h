// The HTTPS side of a connection to the application server. It makes the
// httplib TLS client, has OpenSSL verify the server's chain and name (httplib's
// own, looser name check runs after it), shows this computer's certificate when
// one is configured, and remembers what each handshake met, so that a failure
// says which check failed instead of a bare "SSL error".
#pragma once

#include "framework/app/Settings.h"

#include <QString>
#include <memory>
#include <string>

namespace httplib {
class ClientImpl;
class SSLClient;
enum class Error;
}  // namespace httplib

namespace framework {

class TlsSession {
 public:
  // `where` names the server in messages ("host:port").
  TlsSession(const framework::ServerTransport& transport, const QString& where);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // The client for host:port, ready to verify; this session must outlive it.
  // Throws toolkit::Error for settings it cannot use (a file that cannot be
  // read, a key that is not the certificate's or that asks for a passphrase).
  std::unique_ptr<httplib::ClientImpl> open(const std::string& host, int port);

  // Why an exchange failed, when TLS explains it (an untrusted, expired or
  // misnamed certificate, a certificate the server wanted and did not get, or
  // refused); empty otherwise.
  QString explainFailure(httplib::Error error) const;
  // Why the server refused an answer with this HTTP status, when it asked for
  // this computer's certificate (nginx answers 400 or, as we configure it, 403
  // when the certificate is missing or not accepted); empty otherwise.
  QString explainRefusal(int status) const;
  // The connection carried an answer: a later cut is not the handshake's.
  void answered();

  // What the handshakes of this session met; OpenSSL's callbacks fill it.
  struct Seen;

 private:
  framework::ServerTransport transport_;
  QString where_;
  httplib::SSLClient* client_ = nullptr;
  QString host_;
  std::unique_ptr<Seen> seen_;
};

}  // namespace framework
