#include "framework/net/tls/TlsSession.h"

#include "toolkit/ErrorReport.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>

#include <ctime>

namespace framework {

struct TlsSession::Seen {
  bool haveCertificate = false;     // this computer has one to show
  bool askedForCertificate = false; // the server sent a certificate request
  int alert = -1;                   // the last alert the server sent, -1: none
  int error = 0;                    // first X509 verification error
  int errorDepth = -1;              // 0: the server's own certificate
  QString errorSubject;
  QString notBefore;
  QString notAfter;
  QStringList names;  // what the server's certificate is valid for
  bool passwordAsked = false;
  bool answered = false;  // this connection has carried an answer
  // This computer's own certificate, as far as the host can judge it: a
  // server's verdict on it comes as an alert which, under TLS 1.3, may be lost
  // when the server closes the connection before the host reads it, so the
  // reason of a refusal is told from what the host knows for itself first.
  QString ownNotBefore, ownNotAfter;
  bool ownExpired = false, ownNotYetValid = false;
  X509_NAME* ownIssuer = nullptr;  // owned by the SSL_CTX's certificate
  int issuerAccepted = -1;         // among the authorities the server named: 1 yes, 0 no, -1 not known
};

namespace {

QString refusedNoCall() { return QStringLiteral("A conexão foi recusada; nenhuma chamada foi feita."); }

int sessionIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

TlsSession::Seen* seenOf(const SSL* ssl) {
  return ssl ? static_cast<TlsSession::Seen*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sessionIndex())) : nullptr;
}

QString timeText(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return QStringLiteral("data desconhecida");
  const QDateTime utc(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                      Qt::UTC);
  return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString subjectText(X509* cert) {
  char buf[256] = {};
  if (cert && X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf) > 0)
    return QString::fromUtf8(buf);
  return QStringLiteral("sem nome");
}

// The DNS names and addresses of the certificate's subjectAltName, else its
// common name.
QStringList namesOf(X509* cert) {
  QStringList names;
  auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(alt, i);
    if (n->type == GEN_DNS) {
      names << QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                                 ASN1_STRING_length(n->d.dNSName));
    } else if (n->type == GEN_IPADD) {
      char text[INET6_ADDRSTRLEN] = {};
      const int len = ASN1_STRING_length(n->d.iPAddress);
      const int family = len == 4 ? AF_INET : len == 16 ? AF_INET6 : -1;
      if (family > 0 && inet_ntop(family, ASN1_STRING_get0_data(n->d.iPAddress), text, sizeof text))
        names << QString::fromLatin1(text);
    }
  }
  GENERAL_NAMES_free(alt);
  if (names.isEmpty()) names << subjectText(cert);
  return names;
}

// Records, without changing OpenSSL's verdict, what the chain's check met.
int verifyCallback(int ok, X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  TlsSession::Seen* seen = seenOf(ssl);
  if (!seen) return ok;
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  const int depth = X509_STORE_CTX_get_error_depth(store);
  if (depth == 0 && cert) seen->names = namesOf(cert);
  if (!ok && seen->error == 0) {
    seen->error = X509_STORE_CTX_get_error(store);
    seen->errorDepth = depth;
    seen->errorSubject = subjectText(cert);
    seen->notBefore = cert ? timeText(X509_get0_notBefore(cert)) : QString();
    seen->notAfter = cert ? timeText(X509_get0_notAfter(cert)) : QString();
  }
  return ok;
}

void infoCallback(const SSL* ssl, int where, int ret) {
  TlsSession::Seen* seen = seenOf(ssl);
  if (!seen) return;
  if ((where & SSL_CB_HANDSHAKE_START) && SSL_in_before(const_cast<SSL*>(ssl))) {
    // A new connection: what the last one met no longer holds; what the host
    // knows of its own certificate still does.
    TlsSession::Seen fresh;
    fresh.haveCertificate = seen->haveCertificate;
    fresh.ownNotBefore = seen->ownNotBefore;
    fresh.ownNotAfter = seen->ownNotAfter;
    fresh.ownExpired = seen->ownExpired;
    fresh.ownNotYetValid = seen->ownNotYetValid;
    fresh.ownIssuer = seen->ownIssuer;
    *seen = fresh;
  }
  if ((where & SSL_CB_LOOP) && SSL_get_state(ssl) == TLS_ST_CR_CERT_REQ) {
    seen->askedForCertificate = true;
    // The request names the authorities whose certificates the server takes.
    const STACK_OF(X509_NAME)* accepted = SSL_get_client_CA_list(ssl);
    if (seen->ownIssuer && accepted && sk_X509_NAME_num(accepted) > 0) {
      seen->issuerAccepted = 0;
      for (int i = 0; i < sk_X509_NAME_num(accepted); ++i)
        if (X509_NAME_cmp(sk_X509_NAME_value(accepted, i), seen->ownIssuer) == 0) seen->issuerAccepted = 1;
    }
  }
  if ((where & SSL_CB_READ_ALERT) && (ret >> 8) == SSL3_AL_FATAL) seen->alert = ret & 0xff;
}

// A key that asks for a passphrase is refused rather than have OpenSSL ask
// for one on a terminal the user of a desktop program does not see.
int passwordCallback(char*, int, int, void* data) {
  static_cast<TlsSession::Seen*>(data)->passwordAsked = true;
  return 0;
}

bool readable(const QString& path) {
  const QFileInfo f(path);
  return f.isFile() && f.isReadable();
}

// "O certificado X (Setting) não pôde ser lido: ..."; `read` agrees with `what`.
QString unreadable(const QString& what, const QString& path, const char* setting, const QString& read) {
  return QStringLiteral("%1 %2 (%3) não pôde ser %4: o arquivo não existe ou o usuário não tem permissão de leitura.")
      .arg(what, path, QLatin1String(setting), read);
}

void loadClientCertificate(SSL_CTX* ctx, const framework::ServerTransport& transport, TlsSession::Seen* seen) {
  const QString cert = transport.clientCertFile;
  const QString key = transport.clientKeyFile.isEmpty() ? cert : transport.clientKeyFile;
  if (!readable(cert))
    throw toolkit::Error(
        unreadable(QStringLiteral("O certificado de cliente"), cert, "CertificadoCliente", QStringLiteral("lido")));
  if (!readable(key))
    throw toolkit::Error(
        unreadable(QStringLiteral("A chave do certificado de cliente"), key, "ChaveCliente", QStringLiteral("lida")));
  const QByteArray certPath = QFile::encodeName(cert);
  if (SSL_CTX_use_certificate_chain_file(ctx, certPath.constData()) != 1) {
    ERR_clear_error();
    throw toolkit::Error(
        QStringLiteral("O arquivo %1 (CertificadoCliente) não contém um certificado no formato PEM.").arg(cert));
  }
  QFile keyFile(key);
  keyFile.open(QIODevice::ReadOnly);
  const QByteArray pem = keyFile.readAll();
  BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
  EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, passwordCallback, seen) : nullptr;
  BIO_free(bio);
  ERR_clear_error();
  if (!pkey) {
    if (seen->passwordAsked)
      throw toolkit::Error(QStringLiteral("A chave %1 (ChaveCliente) é protegida por senha, e o mrv-host não pede "
                                          "senhas: use uma chave sem senha, legível somente pelo seu usuário "
                                          "(permissão 0600).")
                               .arg(key));
    throw toolkit::Error(QStringLiteral("O arquivo %1 (ChaveCliente) não contém uma chave privada no formato PEM.").arg(key));
  }
  const bool matches = SSL_CTX_use_PrivateKey(ctx, pkey) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  EVP_PKEY_free(pkey);
  ERR_clear_error();
  if (!matches)
    throw toolkit::Error(
        QStringLiteral("A chave %1 (ChaveCliente) não é a do certificado de cliente %2.").arg(key, cert));
  if (X509* own = SSL_CTX_get0_certificate(ctx)) {
    seen->ownNotBefore = timeText(X509_get0_notBefore(own));
    seen->ownNotAfter = timeText(X509_get0_notAfter(own));
    seen->ownExpired = X509_cmp_current_time(X509_get0_notAfter(own)) < 0;
    seen->ownNotYetValid = X509_cmp_current_time(X509_get0_notBefore(own)) > 0;
    seen->ownIssuer = X509_get_issuer_name(own);
  }
}

QString missingCertificate(const QString& where) {
  return QStringLiteral("O servidor de aplicação em %1 exige um certificado de cliente, e este computador não tem "
                        "um configurado (CertificadoCliente e ChaveCliente, na seção Servidor). Nenhuma chamada foi "
                        "feita.")
      .arg(where);
}

// Why the server would refuse this computer's certificate, as the host can
// tell for itself (expired, not yet valid, issued by an authority the server
// did not name); empty when nothing speaks against it here.
QString ownRefusalReason(const TlsSession::Seen& s) {
  if (s.ownExpired) return QStringLiteral("ele expirou em %1").arg(s.ownNotAfter);
  if (s.ownNotYetValid)
    return QStringLiteral("ele só vale a partir de %1 (confira o relógio deste computador)").arg(s.ownNotBefore);
  if (s.issuerAccepted == 0) return QStringLiteral("ele não foi emitido por uma autoridade que o servidor aceite");
  return {};
}

QString refusedCertificate(const QString& where, const QString& file, const QString& why) {
  return QStringLiteral("O servidor de aplicação em %1 recusou o certificado de cliente deste computador (%2): %3. "
                        "Nenhuma chamada foi feita.")
      .arg(where, file, why);
}

}  // namespace

TlsSession::TlsSession(const framework::ServerTransport& transport, const QString& where)
    : transport_(transport), where_(where), seen_(std::make_unique<Seen>()) {
  seen_->haveCertificate = !transport_.clientCertFile.isEmpty();
}

TlsSession::~TlsSession() = default;

std::unique_ptr<httplib::ClientImpl> TlsSession::open(const std::string& host, int port) {
  if (!transport_.caFile.isEmpty() && !readable(transport_.caFile))
    throw toolkit::Error(unreadable(QStringLiteral("O arquivo de autoridades certificadoras"), transport_.caFile,
                                    "AutoridadeCertificadora", QStringLiteral("lido")));
  ERR_clear_error();
  auto client = std::make_unique<httplib::SSLClient>(host, port);
  SSL_CTX* ctx = client->ssl_context();
  if (!client->is_valid() || !ctx)
    throw toolkit::Error(
        QStringLiteral("Não foi possível preparar a conexão segura (TLS) com o servidor de aplicação em %1.").arg(where_));
  SSL_CTX_set_ex_data(ctx, sessionIndex(), seen_.get());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_info_callback(ctx, infoCallback);
  // The verdict is OpenSSL's: httplib reads it after the handshake and refuses
  // the connection on any error; the callback only takes notes.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, verifyCallback);
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  in6_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  }
  // Only the named file's authorities when there is one; the system's otherwise.
  if (!transport_.caFile.isEmpty()) client->set_ca_cert_path(transport_.caFile.toStdString());
  client->enable_server_certificate_verification(true);
  if (seen_->haveCertificate) loadClientCertificate(ctx, transport_, seen_.get());
  client_ = client.get();
  host_ = QString::fromStdString(host);
  return client;
}

QString TlsSession::explainFailure(httplib::Error error) const {
  const Seen& s = *seen_;
  ERR_clear_error();
  if (error == httplib::Error::SSLLoadingCerts)
    return QStringLiteral("O arquivo de autoridades certificadoras %1 (AutoridadeCertificadora) não contém "
                          "certificados no formato PEM; nenhuma chamada foi feita ao servidor de aplicação em %2.")
        .arg(transport_.caFile, where_);
  if (error == httplib::Error::SSLServerVerification) {
    const long result = client_ ? client_->get_openssl_verify_result() : 0;
    const QString mine = QStringLiteral("O certificado do servidor de aplicação em %1").arg(where_);
    const QString issuer = QStringLiteral("O certificado da autoridade certificadora %1, que emitiu o do servidor de "
                                          "aplicação em %2,")
                               .arg(s.errorSubject, where_);
    const QString whose = s.errorDepth > 0 ? issuer : mine;
    switch (result) {
      case X509_V_OK:  // the name check that httplib runs after OpenSSL's
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("%1 não vale para o nome %2: ele vale para %3. %4")
            .arg(mine, host_, s.names.join(QStringLiteral(", ")), refusedNoCall());
      case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("%1 expirou em %2. %3").arg(whose, s.notAfter, refusedNoCall());
      case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("%1 só vale a partir de %2 (confira o relógio deste computador). %3")
            .arg(whose, s.notBefore, refusedNoCall());
      case X509_V_ERR_CERT_REVOKED:
        return QStringLiteral("%1 foi revogado. %2").arg(whose, refusedNoCall());
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_CERT_UNTRUSTED:
        return QStringLiteral("%1 não foi emitido por uma autoridade certificadora confiável (%2). %3")
            .arg(mine,
                 transport_.caFile.isEmpty()
                     ? QStringLiteral("conferido com as autoridades do sistema")
                     : QStringLiteral("conferido com as autoridades do arquivo %1").arg(transport_.caFile),
                 refusedNoCall());
      default:
        return QStringLiteral("%1 foi recusado: %2 (erro %3 do OpenSSL). %4")
            .arg(whose, QString::fromUtf8(X509_verify_cert_error_string(result)))
            .arg(result)
            .arg(refusedNoCall());
    }
  }
  const bool refusedByAlert = s.alert == SSL_AD_BAD_CERTIFICATE || s.alert == SSL_AD_UNSUPPORTED_CERTIFICATE ||
                              s.alert == SSL_AD_CERTIFICATE_REVOKED || s.alert == SSL_AD_CERTIFICATE_EXPIRED ||
                              s.alert == SSL_AD_CERTIFICATE_UNKNOWN || s.alert == SSL_AD_UNKNOWN_CA ||
                              s.alert == SSL_AD_ACCESS_DENIED;
  // A server that wants a certificate and gets none, or one it does not
  // accept, ends the connection with an alert; under TLS 1.3 the client hears
  // it on its first read, or fails its first write before reading it.
  const bool firstExchangeCut =
      !s.answered && (error == httplib::Error::SSLConnection || error == httplib::Error::Read ||
                      error == httplib::Error::Write);
  if (s.alert == SSL_AD_CERTIFICATE_REQUIRED || (s.askedForCertificate && !s.haveCertificate && firstExchangeCut))
    return missingCertificate(where_);
  if (s.askedForCertificate && s.haveCertificate && (refusedByAlert || (firstExchangeCut && s.alert < 0))) {
    // What the host knows of its own certificate comes first: the same
    // refusal then reads the same whether or not the alert was read in time.
    const QString own = ownRefusalReason(s);
    const QString why = !own.isEmpty() ? own
                        : s.alert == SSL_AD_UNKNOWN_CA
                            ? QStringLiteral("ele não foi emitido por uma autoridade que o servidor aceite")
                        : s.alert == SSL_AD_CERTIFICATE_EXPIRED ? QStringLiteral("ele expirou")
                        : s.alert == SSL_AD_CERTIFICATE_REVOKED ? QStringLiteral("ele foi revogado")
                        : s.alert >= 0 ? QString::fromUtf8(SSL_alert_desc_string_long(s.alert))
                                       : QStringLiteral("ele não foi emitido pela autoridade que o servidor aceita, "
                                                        "expirou ou foi revogado");
    return refusedCertificate(where_, transport_.clientCertFile, why);
  }
  if (error == httplib::Error::SSLConnection)
    return QStringLiteral("Não foi possível estabelecer uma conexão segura (TLS) com o servidor de aplicação em %1: "
                          "o endereço não atende com TLS ou recusou a negociação%2. Nenhuma chamada foi feita.")
        .arg(where_, s.alert >= 0 ? QStringLiteral(" (%1)").arg(QString::fromUtf8(SSL_alert_desc_string_long(s.alert)))
                                  : QString());
  return {};
}

void TlsSession::answered() { seen_->answered = true; }

QString TlsSession::explainRefusal(int status) const {
  const Seen& s = *seen_;
  const bool refusal = status == 400 || status == 403 || status == 495 || status == 496;
  if (!refusal || !s.askedForCertificate) return {};
  if (!s.haveCertificate) return missingCertificate(where_);
  const QString own = ownRefusalReason(s);
  return refusedCertificate(where_, transport_.clientCertFile,
                            !own.isEmpty() ? own
                                           : QStringLiteral("ele não foi emitido pela autoridade que o servidor "
                                                            "aceita, expirou ou foi revogado"));
}

}  // namespace framework
