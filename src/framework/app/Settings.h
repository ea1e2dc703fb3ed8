// The host's settings that screens read: the application server's address and
// the local database. The host fills them at start (INI file, environment,
// command line).
#pragma once

#include <QString>

namespace framework {

// How the host reaches the application server. Plain HTTP only to this
// machine (loopback); across a network HTTPS, the server's certificate checked
// against the system's certificate authorities or the file named here, and
// this computer's own certificate shown when the server asks for one.
struct ServerTransport {
  QString protocol = QStringLiteral("http");  // "http" or "https"
  QString caFile;          // PEM authorities that vouch for the server; empty: the system's
  QString clientCertFile;  // PEM certificate (with its chain) this computer shows
  QString clientKeyFile;   // PEM private key of that certificate, without a passphrase;
                           // empty: the key is in the certificate's file
};

struct HostSettings {
  QString webUrl = QStringLiteral("127.0.0.1");
  QString webPort = QStringLiteral("8052");
  QString dbDriver = QStringLiteral("QSQLITE");
  QString dbName;
  QString userName;
  // The locale of numbers the screens show and read ("1.234,50"), whatever
  // the machine's is.
  QString locale = QStringLiteral("pt_BR");
  // Time limits of every connection to the application server: the connect
  // (and its health check), and each call's answer. The answer's limit stays
  // above the server's own limit per call, whose answer tells more, and
  // leaves time for a large inquiry to travel.
  int connectTimeoutMs = 5000;
  int readTimeoutMs = 120000;
  ServerTransport transport;
};

HostSettings& hostSettings();

}  // namespace framework

// The server's host name or address, as text.
QString WebURL();
// The server's port, as text (readers take its integer).
QString WebPort();
// The user whose saved options and layouts are kept.
QString UserName();
