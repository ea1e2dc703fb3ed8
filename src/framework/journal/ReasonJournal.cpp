#include "framework/journal/ReasonJournal.h"

#include "framework/app/Settings.h"
#include "wire/changeset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework {

namespace {

// The format this program writes; a file of a higher one is a newer
// program's, whose entries this one must not guess at.
constexpr int kFormat = 1;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entry("
    " id INTEGER PRIMARY KEY,"
    " server TEXT NOT NULL, user TEXT NOT NULL,"
    " screen TEXT NOT NULL, tab TEXT NOT NULL, module TEXT NOT NULL, method TEXT NOT NULL,"
    " rowkey TEXT NOT NULL, row TEXT NOT NULL, old TEXT, new TEXT, change TEXT NOT NULL,"
    " typed INTEGER NOT NULL,"
    " UNIQUE(server, user, module, method, rowkey))";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("diário de motivos: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int i, const QString& text) {
    const QByteArray u = text.toUtf8();
    sqlite3_bind_text(s_, i, u.constData(), u.size(), SQLITE_TRANSIENT);
  }
  void bind(int i, const std::string& text) {
    sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const QVariant& text) {
    if (text.isNull())
      sqlite3_bind_null(s_, i);
    else
      bind(i, text.toString());
  }
  void bind(int i, std::int64_t n) { sqlite3_bind_int64(s_, i, n); }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("diário de motivos: ") + sqlite3_errmsg(db_));
    return false;
  }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  QString text(int i) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s_, i)), sqlite3_column_bytes(s_, i));
  }
  QVariant nullableText(int i) const {
    return sqlite3_column_type(s_, i) == SQLITE_NULL ? QVariant() : QVariant(text(i));
  }
  std::string bytes(int i) const {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s_, i)), sqlite3_column_bytes(s_, i));
  }
  std::int64_t integer(int i) const { return sqlite3_column_int64(s_, i); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

QVariant reasonText(const std::vector<wire::ChangeEntry>& values) {
  // The change's one changed text: the reason.
  for (const wire::ChangeEntry& e : values) {
    if (const auto* t = std::get_if<std::string>(&e.value)) return QString::fromStdString(*t);
    if (std::holds_alternative<std::monostate>(e.value)) return QVariant();
  }
  return QVariant();
}

// The key as the change names it, in its order, as a JSON object: the same
// row gives the same text.
std::string keyJson(const wire::Change& change) {
  std::string out = "{";
  for (const wire::ChangeEntry& e : change.key) {
    if (out.size() > 1) out += ',';
    wire::json::appendEscaped(out, e.name);
    out += ':';
    if (const auto* t = std::get_if<std::string>(&e.value))
      wire::json::appendEscaped(out, *t);
    else if (const auto* n = std::get_if<double>(&e.value))
      wire::json::appendNumberOrNull(out, *n);
    else
      out += "null";
  }
  return out + '}';
}

}  // namespace

QString JournalOwner::server() const { return protocol + QStringLiteral("://") + host + QLatin1Char(':') + port; }

JournalOwner currentJournalOwner() {
  const HostSettings& s = hostSettings();
  return {s.transport.protocol, s.webUrl, s.webPort, UserName()};
}

QString ReasonJournal::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/mrv-host/motivos-pendentes.sqlite");
}

ReasonJournal::ReasonJournal(const QString& path) : path_(path) { open(); }

ReasonJournal::~ReasonJournal() { sqlite3_close(db_); }

void ReasonJournal::exec(const char* sql) const {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw std::runtime_error("diário de motivos: " + why);
  }
}

void ReasonJournal::open() {
  const QFileInfo info(path_);
  QDir().mkpath(info.absolutePath());
  QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray file = QFile::encodeName(path_);
  // Created by this user for this user alone before SQLite opens it: the
  // texts typed are the company's, not the machine's other users'.
  const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("diário de motivos: não foi possível abrir " + file.toStdString());
  ::fchmod(fd, 0600);
  ::close(fd);
  if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    const QString why = QString::fromUtf8(sqlite3_errmsg(db_));
    unreadable(why);
  }
  sqlite3_busy_timeout(db_, 5000);
  try {
    // The write-ahead log costs one flush per store; FULL makes that flush
    // part of every commit, so an entry written is an entry kept.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    Statement check(db_, "PRAGMA quick_check");
    if (!check.step() || check.text(0) != QLatin1String("ok")) unreadable(QStringLiteral("o arquivo está danificado"));
  } catch (const std::runtime_error& e) {
    unreadable(QString::fromUtf8(e.what()));
  }
  Statement version(db_, "PRAGMA user_version");
  version.step();
  const std::int64_t format = version.integer(0);
  if (format > kFormat) unreadable(QStringLiteral("foi gravado por uma versão mais nova do programa"));
  try {
    Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE name <> 'entry'");
    tables.step();
    if (tables.integer(0) > 0 && format != kFormat) unreadable(QStringLiteral("não é um diário de motivos"));
    exec(kSchema);
    exec("PRAGMA user_version=1");
  } catch (const std::runtime_error& e) {
    unreadable(QString::fromUtf8(e.what()));
  }
}

void ReasonJournal::unreadable(const QString& why) {
  sqlite3_close(db_);
  db_ = nullptr;
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString aside = path_ + QStringLiteral(".ilegivel-") + stamp;
  for (int n = 2; QFileInfo::exists(aside); ++n) aside = path_ + QStringLiteral(".ilegivel-") + stamp + QLatin1Char('-') + QString::number(n);
  QFile::rename(path_, aside);
  // Its log holds pages of the same file: it goes with it.
  for (const char* part : {"-wal", "-shm"}) {
    const QString side = path_ + QLatin1String(part);
    if (QFileInfo::exists(side)) QFile::rename(side, aside + QLatin1String(part));
  }
  throw JournalUnreadable(aside, why);
}

std::vector<std::int64_t> ReasonJournal::record(const JournalOwner& owner, const JournalEntry& common,
                                                const std::string& changeSet,
                                                const std::function<QString(const QString&)>& rowOf) {
  const wire::ChangeSet set = wire::decodeChangeSet(changeSet);
  std::vector<std::int64_t> ids;
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  exec("BEGIN IMMEDIATE");
  try {
    Statement put(db_,
                  "INSERT INTO entry(server, user, screen, tab, module, method, rowkey, row, old, new, change, typed)"
                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
                  " ON CONFLICT(server, user, module, method, rowkey) DO UPDATE SET"
                  " screen = excluded.screen, tab = excluded.tab, old = excluded.old, new = excluded.new,"
                  " change = excluded.change, typed = excluded.typed,"
                  " row = CASE WHEN excluded.row <> '' THEN excluded.row ELSE entry.row END"
                  " RETURNING id");
    for (const wire::Change& change : set.changes) {
      bool changes = false;
      for (std::size_t i = 0; i < change.newValues.size() && i < change.oldValues.size(); ++i)
        changes = changes || !(change.newValues[i].value == change.oldValues[i].value);
      if (!changes) continue;  // already stored: nothing of it can be lost
      const QString key = QString::fromStdString(keyJson(change));
      wire::ChangeSet one;
      one.changes.push_back(change);
      put.bind(1, owner.server());
      put.bind(2, owner.user);
      put.bind(3, common.screen);
      put.bind(4, common.tab);
      put.bind(5, common.module);
      put.bind(6, common.method);
      put.bind(7, key);
      put.bind(8, rowOf ? rowOf(key) : QString());
      put.bind(9, reasonText(change.oldValues));
      put.bind(10, reasonText(change.newValues));
      put.bind(11, wire::encodeChangeSet(one));
      put.bind(12, now);
      if (put.step()) ids.push_back(put.integer(0));
      while (put.step()) {
      }
      put.reset();
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return ids;
}

void ReasonJournal::acknowledge(const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  // A removal lost to a crash costs nothing: the entry is sent again and the
  // server, finding its text already in place, writes nothing. So it does
  // not wait for the disk; the next record's flush carries it.
  exec("PRAGMA synchronous=NORMAL");
  try {
    remove(ids);
  } catch (...) {
    exec("PRAGMA synchronous=FULL");
    throw;
  }
  exec("PRAGMA synchronous=FULL");
}

void ReasonJournal::remove(const std::vector<std::int64_t>& ids) {
  if (ids.empty()) return;
  exec("BEGIN IMMEDIATE");
  try {
    Statement drop(db_, "DELETE FROM entry WHERE id = ?1");
    for (std::int64_t id : ids) {
      drop.bind(1, id);
      drop.step();
      drop.reset();
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<JournalEntry> ReasonJournal::pending(const JournalOwner& owner) const {
  Statement q(db_,
              "SELECT id, screen, tab, module, method, rowkey, row, old, new, change, typed FROM entry"
              " WHERE server = ?1 AND user = ?2 ORDER BY typed, id");
  q.bind(1, owner.server());
  q.bind(2, owner.user);
  std::vector<JournalEntry> out;
  while (q.step()) {
    JournalEntry e;
    e.id = q.integer(0);
    e.screen = q.text(1);
    e.tab = q.text(2);
    e.module = q.text(3);
    e.method = q.text(4);
    e.rowKey = q.text(5);
    e.row = q.text(6);
    e.oldText = q.nullableText(7);
    e.newText = q.nullableText(8);
    e.change = q.bytes(9);
    e.typedAt = QDateTime::fromMSecsSinceEpoch(q.integer(10), Qt::UTC);
    out.push_back(std::move(e));
  }
  return out;
}

int ReasonJournal::count() const {
  Statement q(db_, "SELECT count(*) FROM entry");
  q.step();
  return static_cast<int>(q.integer(0));
}

namespace {
std::unique_ptr<ReasonJournal> host;
bool tried = false;
}  // namespace

ReasonJournal* openHostJournal(const std::function<void(const JournalUnreadable&)>& reportUnreadable) {
  if (tried) return host.get();
  tried = true;
  try {
    host = std::make_unique<ReasonJournal>(ReasonJournal::defaultPath());
  } catch (const JournalUnreadable& e) {
    if (reportUnreadable) reportUnreadable(e);
    try {
      host = std::make_unique<ReasonJournal>(ReasonJournal::defaultPath());
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
  }
  return host.get();
}

ReasonJournal* hostJournal() { return openHostJournal({}); }

void closeHostJournal() {
  host.reset();
  tried = false;
}

}  // namespace framework
