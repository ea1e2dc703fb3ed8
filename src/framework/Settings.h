// The host's settings that screens read: the application server's address and
// the local database. The host fills them at start (INI file, environment,
// command line).
#pragma once

#include <QString>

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
};

HostSettings& hostSettings();

// The server's host name or address, as text.
QString WebURL();
// The server's port, as text (readers take its integer).
QString WebPort();
// The user whose saved options and layouts are kept.
QString UserName();
