// The workstation's journal of changes typed into a screen and not yet taken
// by the application server: each one is written here before the store that
// carries it is sent, and removed once the server has taken it.
// A host killed, a session ended or a power cut in between leaves it here, to
// be offered again at the next start (PendingReasons.h).
//
// One SQLite file per user, in their data folder
// ($XDG_DATA_HOME/mrv-host/motivos-pendentes.sqlite), readable by them only
// (0600). A write is in the system's hands before the store is sent (the
// host's death loses nothing) and on the disk before the store's outcome is
// acted on: the flush of its log (what synchronous=FULL would do inside the
// commit) runs while the store travels, so that it adds no time. An
// entry belongs to the server it was typed for (protocol, host, port) and to
// the user: it is never offered to another.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace wire {
struct Change;
}

namespace framework {

// The server and the user an entry was typed for.
struct JournalOwner {
  QString protocol;
  QString host;
  QString port;
  QString user;
  // "https://host:port": how the messages and the list name it.
  QString server() const;
  bool operator==(const JournalOwner&) const = default;
};

// The owner the host's settings name now.
JournalOwner currentJournalOwner();

// One change not yet taken: a change set of one change (wire/changeset.h),
// with what the user needs to know it again.
struct JournalEntry {
  std::int64_t store = 0;  // the store that carried it (its session's, for its set)
  QString screen;  // the screen's code
  QString tab;     // the tab's caption
  QString module;  // the remote module (the connection's server name)
  QString method;  // the store that takes it
  QString rowKey;  // the row's key as the change names it, JSON
  QString row;     // the row as a person knows it ("Cliente: ... · Linha: ...")
  QVariant oldText, newText;  // the reason before and as typed; null: none
  std::string change;         // the change set of this one change, JSON
  QDateTime typedAt;          // UTC
};

// The row a store was made from (the set's current row after a post), and
// its name as a person knows it.
struct JournalRow {
  std::function<bool(const wire::Change&)> is;
  QString name;
};

// What a record wrote, until the server has taken the store: the entry, and
// its way to the disk, which runs while the store travels.
struct JournalWrite {
  std::int64_t store = 0;  // 0: nothing was written
  std::int64_t version = 0;
  std::shared_future<void> onDisk;
};

// What a journal file that cannot be used became: moved aside under this
// name, a new empty journal in its place.
class JournalUnreadable : public std::runtime_error {
 public:
  JournalUnreadable(const QString& movedTo, const QString& why)
      : std::runtime_error(why.toStdString()), movedTo(movedTo), why(why) {}
  QString movedTo;
  QString why;
};

// Each store's change set is kept whole, one per record set and session: a
// set's change set carries every change since it was loaded (the log is not
// merged), so the newest replaces the one before, and a store costs one row
// whatever its size. Another session's (a host that died) stays as it was.
class ReasonJournal {
 public:
  // The user's journal file.
  static QString defaultPath();
  // Opens (creating it and its folder, 0700, when absent) the journal at
  // `path`. A file that is not a journal this program can read (cut,
  // corrupted, written by a newer version) is renamed to
  // "<name>.ilegivel-<yyyyMMdd-HHmmss>" and JournalUnreadable raised; the next
  // open starts an empty one. Other failures raise std::runtime_error.
  explicit ReasonJournal(const QString& path);
  ~ReasonJournal();
  ReasonJournal(const ReasonJournal&) = delete;
  ReasonJournal& operator=(const ReasonJournal&) = delete;

  const QString& path() const { return path_; }

  // Before a store is sent: its change set, for `owner`, in place of this
  // session's last one of the same set (`common`'s screen, tab, module and
  // method). Written when it returns, so that the host's death loses nothing;
  // on the disk (what a power cut spares) once `onDisk` is ready, which the
  // caller awaits before it acts on the store's outcome. Nothing is written
  // when no change of the set changes anything (all old = new).
  JournalWrite record(const JournalOwner& owner, const JournalEntry& common, const std::string& changeSet,
                      const JournalRow& current = {});
  // The server took the store: this session's entry of that set goes,
  // unless a later record replaced it.
  void acknowledge(const JournalWrite& write);
  // The set's rows were replaced or dropped on the screen, its pending
  // changes with them (let go by the user): this session's entry of the set
  // goes too. Another session's stays.
  void forget(const JournalOwner& owner, const QString& module, const QString& method);
  // The entries of `owner` (one per change that still changes something),
  // oldest first.
  std::vector<JournalEntry> pending(const JournalOwner& owner) const;
  // One entry is done with (sent, found in place, or let go).
  void remove(const JournalEntry& entry);
  // Entries of every owner.
  int count() const;

 private:
  void open();
  [[noreturn]] void unreadable(const QString& why);
  void exec(const char* sql) const;
  void checkpoint();
  // Waits until what the journal's thread had to do is done.
  void settle() const;
  // Everything that need not hold up a store (the flush to the disk, the
  // removal of what the server took) runs on a thread of the journal's own,
  // in order, on a connection of its own.
  struct Background;
  struct Prepared;  // the store's statements, prepared once
  // This session's set of one owner, module and method: its entry while
  // there is one, and the names of its rows.
  struct SessionSet {
    std::int64_t id = 0;
    std::int64_t version = 0;
    QJsonObject names;
  };

  QString path_;
  sqlite3* db_ = nullptr;
  std::int64_t version_ = 0;  // of this session's records
  std::unique_ptr<Prepared> prepared_;
  std::map<QString, SessionSet> sets_;  // by owner, module and method
  std::unique_ptr<Background> background_;
};

// The journal the host's screens write to (defaultPath()), opened at the
// first use (the host opens it at start, openHostJournal); null when it could
// not be opened. Stores go on without it.
ReasonJournal* hostJournal();
// Opens the host's journal now (at start), reporting a journal moved aside
// through `reportUnreadable`; later calls return the same one.
ReasonJournal* openHostJournal(const std::function<void(const JournalUnreadable&)>& reportUnreadable);
// Forgets the host's journal (tests: another data folder).
void closeHostJournal();

}  // namespace framework
