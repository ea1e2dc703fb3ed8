#include "framework/journal/ReasonJournal.h"

#include "framework/app/Settings.h"
#include "wire/changeset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace framework {

namespace {

// The format this program writes; a file of a higher one is a newer
// program's, whose entries this one must not guess at.
constexpr int kFormat = 1;

// A store's change set whole, per session and record set, with the rows it
// was made from by their names as a person knows them and when each was typed
// ({"<row key>":{"name":"...","typed":<ms>}}). One table and its rowid alone:
// a record writes one row and no index.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS store("
    " id INTEGER PRIMARY KEY,"
    " server TEXT NOT NULL, user TEXT NOT NULL, session TEXT NOT NULL,"
    " screen TEXT NOT NULL, tab TEXT NOT NULL, module TEXT NOT NULL, method TEXT NOT NULL,"
    " changes TEXT NOT NULL, names TEXT NOT NULL, typed INTEGER NOT NULL, version INTEGER NOT NULL)";

// This run of the program: its records replace one another, never another
// run's.
const QString& session() {
  static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  return id;
}

// A write-ahead log this large is folded into the file (synced) at the next
// acknowledgement.
constexpr qint64 kFoldLogBytes = 4 << 20;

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
  void bind(int i, std::int64_t n) { sqlite3_bind_int64(s_, i, n); }
  void bind(int i, const std::string* text) {
    if (text)
      bind(i, *text);
    else
      sqlite3_bind_null(s_, i);
  }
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
  // For the next run with some of the same values: keeps the bindings.
  void rewind() { sqlite3_reset(s_); }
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

// The change's one changed text, the reason; null when it has none.
const std::string* reasonText(const std::vector<wire::ChangeEntry>& values) {
  for (const wire::ChangeEntry& e : values) {
    if (const auto* t = std::get_if<std::string>(&e.value)) return t;
    if (std::holds_alternative<std::monostate>(e.value)) return nullptr;
  }
  return nullptr;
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

bool changesSomething(const wire::Change& change) {
  for (std::size_t i = 0; i < change.newValues.size() && i < change.oldValues.size(); ++i)
    if (!(change.newValues[i].value == change.oldValues[i].value)) return true;
  return false;
}

QVariant textValue(const std::string* text) { return text ? QVariant(QString::fromStdString(*text)) : QVariant(); }

}  // namespace

struct ReasonJournal::Prepared {
  Statement insert, update;
  explicit Prepared(sqlite3* db)
      : insert(db,
               "INSERT INTO store(server, user, session, screen, tab, module, method, changes, names, typed, version)"
               " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"),
        update(db,
               "UPDATE store SET screen = ?4, tab = ?5, changes = ?8, names = ?9, typed = ?10, version = ?11"
               " WHERE id = ?12") {}
};

struct ReasonJournal::Background {
  explicit Background(const QString& path) : file_(QFile::encodeName(path)), thread_([this] { run(); }) {}
  ~Background() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    drop_.reset();
    sqlite3_close_v2(db_);
    if (wal_ >= 0) ::close(wal_);
  }

  // The log on the disk: everything committed before this call.
  std::shared_future<void> flush() {
    return post([this] {
      if (wal_ < 0) wal_ = ::open((file_ + "-wal").constData(), O_RDONLY | O_CLOEXEC);
      if (wal_ >= 0) ::fdatasync(wal_);
    });
  }
  // A store the server took goes, after its record has reached the disk
  // (the tasks run in order).
  void remove(std::int64_t store, std::int64_t version) {
    post([this, store, version] {
      try {
        if (!db_) open();
        drop_->bind(1, store);
        drop_->bind(2, version);
        drop_->step();
        drop_->rewind();
        if (QFileInfo(QString::fromLocal8Bit(file_ + "-wal")).size() > kFoldLogBytes) {
          // Folded with both files synced: only then may the log start over.
          sqlite3_exec(db_, "PRAGMA synchronous=FULL; PRAGMA wal_checkpoint(TRUNCATE); PRAGMA synchronous=OFF",
                       nullptr, nullptr, nullptr);
        }
      } catch (const std::exception& e) {
        // Left in the journal, it is sent again and found in place.
        qWarning("mrv-host: o diário de motivos não pôde ser atualizado: %s", e.what());
      }
    });
  }
  // Returns once every task posted so far has run.
  void drain() { post([] {}).wait(); }

 private:
  std::shared_future<void> post(std::function<void()> work) {
    std::packaged_task<void()> task(std::move(work));
    std::shared_future<void> done = task.get_future().share();
    {
      std::lock_guard<std::mutex> lock(m_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
  }
  void open() {
    if (sqlite3_open_v2(file_.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_exec(db_, "PRAGMA synchronous=OFF; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    drop_ = std::make_unique<Statement>(db_, "DELETE FROM store WHERE id = ?1 AND version = ?2");
  }
  void run() {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, everything done
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  QByteArray file_;
  sqlite3* db_ = nullptr;  // the thread's own connection
  std::unique_ptr<Statement> drop_;
  int wal_ = -1;
  std::mutex m_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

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

ReasonJournal::~ReasonJournal() {
  background_.reset();  // what it still had to do, done
  prepared_.reset();
  if (db_) {
    try {
      checkpoint();
    } catch (const std::exception&) {
    }
  }
  sqlite3_close_v2(db_);
}

// Folds the log into the file, both synced: the log may then start over.
void ReasonJournal::checkpoint() {
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA wal_checkpoint(TRUNCATE)");
  exec("PRAGMA synchronous=OFF");
}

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
  // A log left by a run that did not close the journal (its pages not yet in
  // the file): folded in below. A clean close leaves none, and then opening
  // writes nothing and waits on no disk.
  const bool logLeft = QFileInfo(path_ + QStringLiteral("-wal")).size() > 0;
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
    // Commits hand the log to the system and return; record() flushes it
    // itself, off the store's way. The log is folded into the file only by
    // checkpoint(), synced, never by a commit.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA wal_autocheckpoint=0");
    Statement check(db_, "PRAGMA quick_check");
    if (!check.step() || check.text(0) != QLatin1String("ok")) unreadable(QStringLiteral("o arquivo está danificado"));
  } catch (const JournalUnreadable&) {
    throw;
  } catch (const std::runtime_error& e) {
    unreadable(QString::fromUtf8(e.what()));
  }
  std::int64_t format = 0;
  {
    Statement version(db_, "PRAGMA user_version");
    version.step();
    format = version.integer(0);
  }
  if (format > kFormat) unreadable(QStringLiteral("foi gravado por uma versão mais nova do programa"));
  try {
    std::int64_t objects = 0;
    {
      Statement tables(db_, "SELECT count(*) FROM sqlite_master");
      tables.step();
      objects = tables.integer(0);
    }
    if (objects > 0 && format != kFormat) unreadable(QStringLiteral("não é um diário de motivos"));
    if (objects == 0) {
      exec(kSchema);
      exec("PRAGMA user_version=1");
    }
    if (objects == 0 || logLeft) checkpoint();
    prepared_ = std::make_unique<Prepared>(db_);
  } catch (const JournalUnreadable&) {
    throw;
  } catch (const std::runtime_error& e) {
    unreadable(QString::fromUtf8(e.what()));
  }
}

void ReasonJournal::unreadable(const QString& why) {
  prepared_.reset();
  sqlite3_close_v2(db_);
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

JournalWrite ReasonJournal::record(const JournalOwner& owner, const JournalEntry& common, const std::string& changeSet,
                                  const JournalRow& current) {
  const wire::ChangeSet set = wire::decodeChangeSet(changeSet);
  const wire::Change* made = nullptr;  // the current row's change
  bool any = false;
  for (const wire::Change& change : set.changes) {
    if (!changesSomething(change)) continue;
    any = true;
    if (current.is && !made && current.is(change)) made = &change;
  }
  if (!any) return {};
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  const QString setKey = owner.server() + QLatin1Char('\n') + owner.user + QLatin1Char('\n') + common.module +
                         QLatin1Char('\n') + common.method;
  SessionSet& mine = sets_[setKey];
  if (made) {
    const QString key = QString::fromStdString(keyJson(*made));
    QJsonObject named = mine.names.value(key).toObject();
    if (!current.name.isEmpty()) named[QStringLiteral("name")] = current.name;
    named[QStringLiteral("typed")] = static_cast<double>(now);
    mine.names[key] = named;
  }
  const std::int64_t version = ++version_;
  const std::string names = QJsonDocument(mine.names).toJson(QJsonDocument::Compact).toStdString();
  auto bindAll = [&](Statement& st) {
    st.bind(1, owner.server());
    st.bind(2, owner.user);
    st.bind(3, session());
    st.bind(4, common.screen);
    st.bind(5, common.tab);
    st.bind(6, common.module);
    st.bind(7, common.method);
    st.bind(8, changeSet);
    st.bind(9, names);
    st.bind(10, now);
    st.bind(11, version);
  };
  // One statement, its own transaction: this session's entry of the set
  // replaced, or, when there is none (never written, or taken by the server
  // since), a new one.
  bool replaced = false;
  if (mine.id) {
    Statement& up = prepared_->update;
    bindAll(up);
    up.bind(12, mine.id);
    up.step();
    up.reset();
    replaced = sqlite3_changes(db_) > 0;
  }
  if (!replaced) {
    Statement& in = prepared_->insert;
    bindAll(in);
    in.step();
    in.reset();
    mine.id = sqlite3_last_insert_rowid(db_);
  }
  mine.version = version;
  if (!background_) background_ = std::make_unique<Background>(path_);
  return {mine.id, version, background_->flush()};
}

void ReasonJournal::acknowledge(const JournalWrite& write) {
  // A removal lost to a power cut costs nothing: the entry is sent again and
  // the server, finding its text in place, writes nothing. So it waits for
  // nothing here.
  if (!write.store || !background_) return;
  background_->remove(write.store, write.version);
  // Its rows' names go with it, unless a later record has kept them.
  for (auto& [key, mine] : sets_)
    if (mine.id == write.store && mine.version == write.version) mine.names = QJsonObject();
}

void ReasonJournal::forget(const JournalOwner& owner, const QString& module, const QString& method) {
  const auto mine = sets_.find(owner.server() + QLatin1Char('\n') + owner.user + QLatin1Char('\n') + module +
                               QLatin1Char('\n') + method);
  if (mine == sets_.end() || !mine->second.id || !background_) return;
  background_->remove(mine->second.id, mine->second.version);
  mine->second.names = QJsonObject();
}

void ReasonJournal::settle() const {
  if (background_) background_->drain();
}

std::vector<JournalEntry> ReasonJournal::pending(const JournalOwner& owner) const {
  settle();
  Statement q(db_,
              "SELECT id, screen, tab, module, method, changes, typed, names FROM store"
              " WHERE server = ?1 AND user = ?2 ORDER BY typed, id");
  q.bind(1, owner.server());
  q.bind(2, owner.user);
  std::vector<JournalEntry> out;
  while (q.step()) {
    JournalEntry common;
    common.store = q.integer(0);
    common.screen = q.text(1);
    common.tab = q.text(2);
    common.module = q.text(3);
    common.method = q.text(4);
    const QDateTime stored = QDateTime::fromMSecsSinceEpoch(q.integer(6), Qt::UTC);
    const QJsonObject named = QJsonDocument::fromJson(q.text(7).toUtf8()).object();
    wire::ChangeSet set;
    try {
      set = wire::decodeChangeSet(q.bytes(5));
    } catch (const wire::DecodeError&) {
      continue;  // written by this program, never so; nothing to offer from it
    }
    for (const wire::Change& change : set.changes) {
      if (!changesSomething(change)) continue;
      JournalEntry e = common;
      const std::string key = keyJson(change);
      e.rowKey = QString::fromStdString(key);
      const QJsonObject name = named.value(e.rowKey).toObject();
      e.row = name.value(QStringLiteral("name")).toString();
      e.typedAt = name.contains(QStringLiteral("typed"))
                      ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(name.value(QStringLiteral("typed")).toDouble()), Qt::UTC)
                      : stored;
      e.oldText = textValue(reasonText(change.oldValues));
      e.newText = textValue(reasonText(change.newValues));
      wire::ChangeSet one;
      one.changes.push_back(change);
      e.change = wire::encodeChangeSet(one);
      out.push_back(std::move(e));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.typedAt < b.typedAt; });
  return out;
}

void ReasonJournal::remove(const JournalEntry& entry) {
  settle();
  exec("BEGIN IMMEDIATE");
  try {
    Statement q(db_, "SELECT changes, names FROM store WHERE id = ?1");
    q.bind(1, entry.store);
    if (q.step()) {
      wire::ChangeSet set = wire::decodeChangeSet(q.bytes(0));
      const std::string key = entry.rowKey.toStdString();
      std::vector<wire::Change> left;
      for (wire::Change& change : set.changes)
        if (changesSomething(change) && keyJson(change) != key) left.push_back(std::move(change));
      set.changes = std::move(left);
      if (set.changes.empty()) {
        Statement drop(db_, "DELETE FROM store WHERE id = ?1");
        drop.bind(1, entry.store);
        drop.step();
      } else {
        QJsonObject names = QJsonDocument::fromJson(q.text(1).toUtf8()).object();
        names.remove(entry.rowKey);
        Statement put(db_, "UPDATE store SET changes = ?2, names = ?3 WHERE id = ?1");
        put.bind(1, entry.store);
        put.bind(2, wire::encodeChangeSet(set));
        put.bind(3, QJsonDocument(names).toJson(QJsonDocument::Compact).toStdString());
        put.step();
      }
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (!background_) background_ = std::make_unique<Background>(path_);
  background_->flush().wait();
}

int ReasonJournal::count() const {
  settle();
  // Entries, not stores: what pending() would list for every owner.
  Statement q(db_, "SELECT changes FROM store");
  int n = 0;
  while (q.step()) {
    try {
      const wire::ChangeSet set = wire::decodeChangeSet(q.bytes(0));
      n += static_cast<int>(std::count_if(set.changes.begin(), set.changes.end(), changesSomething));
    } catch (const wire::DecodeError&) {
    }
  }
  return n;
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
