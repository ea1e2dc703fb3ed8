// The host's general data module: the local database connection that the
// screens' queries read, opened read-only.
//
// One instance per process, reached through dtmDBGeral() (created on first use,
// destroyed at exit). The host names the database with setDatabase() from its
// settings before any query opens; the connection itself opens on the first
// query and stays open. adcGeral, dtbGeral and ibtGeral are the handles a query
// is linked to in a layout (connection, database, transaction); they name the
// one connection and carry no behaviour of their own.
#pragma once

#include <QSqlDatabase>
#include <QString>

struct TDBGeralHandle {
  QString name;
};

class TdtmDBGeral {
 public:
  TdtmDBGeral();
  ~TdtmDBGeral();
  TdtmDBGeral(const TdtmDBGeral&) = delete;
  TdtmDBGeral& operator=(const TdtmDBGeral&) = delete;

  TDBGeralHandle adcGeral{QStringLiteral("adcGeral")};
  TDBGeralHandle dtbGeral{QStringLiteral("dtbGeral")};
  TDBGeralHandle ibtGeral{QStringLiteral("ibtGeral")};

  // Any QtSql driver by name ("QSQLITE", "QPSQL", ...); `name` is the driver's
  // database name (a file for SQLite, a database for PostgreSQL); host, port,
  // user and password are passed to the driver when given. Closes a
  // connection opened before.
  void setDatabase(const QString& driver, const QString& name, const QString& host = {}, int port = -1,
                   const QString& user = {}, const QString& password = {});
  QString driver() const { return driver_; }
  QString databaseName() const { return name_; }

  // The open connection; opens it on first use. Read-only: SQLite through
  // QSQLITE_OPEN_READONLY, PostgreSQL through a read-only session; other
  // drivers as their database grants. Raises toolkit::Error with the driver's
  // reason when it cannot be opened.
  QSqlDatabase database();
  bool isOpen() const;
  void close();

 private:
  QString connectionName_;
  QString driver_, name_, host_, user_, password_;
  int port_ = -1;
};

TdtmDBGeral& dtmDBGeral();
