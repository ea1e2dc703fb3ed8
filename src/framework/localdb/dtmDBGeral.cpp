/*
 * Keeps one named QtSql connection that opens on demand. setDatabase() only stores the settings,
 * and database() opens the connection with them and hands out the same one until close(). The
 * connection's name in the QtSql registry is what isOpen(), close() and database() share. QtSql
 * ties a connection to the thread that created it, so callers should stay on one thread.
 */
#include "framework/localdb/dtmDBGeral.h"

#include "framework/messages/ErrorText.h"
#include "toolkit/ErrorReport.h"

#include <QSqlError>
#include <QSqlQuery>

using framework::withCause;

TdtmDBGeral::TdtmDBGeral() : connectionName_(QStringLiteral("mrv_dtmDBGeral")) {
  // QtSql keeps its connections in a registry of its own that is made on first
  // use and destroyed at exit in the reverse order of making. Making it now,
  // before this object is complete, keeps it alive until this object has
  // closed its connection at exit.
  QSqlDatabase::contains(connectionName_);
}

TdtmDBGeral::~TdtmDBGeral() { close(); }

void TdtmDBGeral::setDatabase(const QString& driver, const QString& name, const QString& host, int port,
                              const QString& user, const QString& password) {
  // Without this, database() would go on returning the connection made with the old settings.
  close();
  driver_ = driver;
  name_ = name;
  host_ = host;
  port_ = port;
  user_ = user;
  password_ = password;
}

bool TdtmDBGeral::isOpen() const {
  // The false keeps the lookup from opening the connection, which would make the question change
  // its own answer.
  return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

void TdtmDBGeral::close() {
  if (!QSqlDatabase::contains(connectionName_)) return;
  {
    // This handle must be gone before removeDatabase(), which expects no copies of the connection
    // in use; the inner block ends its life in time.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connectionName_);
}

QSqlDatabase TdtmDBGeral::database() {
  if (isOpen()) return QSqlDatabase::database(connectionName_, false);
  if (driver_.isEmpty())
    throw toolkit::Error(QString::fromUtf8("O banco local não foi configurado."));
  if (!QSqlDatabase::isDriverAvailable(driver_))
    throw toolkit::Error(QString::fromUtf8("O driver \"%1\" do banco local não está disponível.").arg(driver_));
  // A connection can be registered yet not open; it is removed before its name is used again.
  close();
  QSqlDatabase db = QSqlDatabase::addDatabase(driver_, connectionName_);
  db.setDatabaseName(name_);
  if (!host_.isEmpty()) db.setHostName(host_);
  // Port 0 is passed on; only a negative value leaves the driver's default.
  if (port_ >= 0) db.setPort(port_);
  if (!user_.isEmpty()) db.setUserName(user_);
  if (!password_.isEmpty()) db.setPassword(password_);
  if (driver_ == QLatin1String("QSQLITE")) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
  if (!db.open()) {
    const QString reason = db.lastError().text();
    // The reason is copied first, then the handle is emptied so that close() can remove the
    // connection.
    db = QSqlDatabase();
    close();
    throw toolkit::Error(
        withCause(QString::fromUtf8("Não foi possível abrir o banco local \"%1\"").arg(name_), reason));
  }
  if (driver_ == QLatin1String("QPSQL")) {
    QSqlQuery readOnly(db);
    if (!readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"))) {
      const QString reason = readOnly.lastError().text();
      // Left open, the next call would find isOpen() true and return a session that was never made
      // read-only.
      db.close();
      throw toolkit::Error(
          withCause(QString::fromUtf8("Não foi possível abrir o banco local \"%1\" só para leitura").arg(name_), reason));
    }
  }
  return db;
}

TdtmDBGeral& dtmDBGeral() {
  static TdtmDBGeral instance;
  return instance;
}
