// The workstation's journal of changes typed into a screen and not yet taken
// by the application server: each one is written here, durably, before the
// store that carries it is sent, and removed once the server has taken it.
// A host killed, a session ended or a power cut in between leaves it here, to
// be offered again at the next start (PendingReasons.h).
//
// One SQLite file per user, in their data folder
// ($XDG_DATA_HOME/mrv-host/motivos-pendentes.sqlite), readable by them only
// (0600), each write on the disk before it returns (synchronous=FULL). An
// entry belongs to the server it was typed for (protocol, host, port) and to
// the user: it is never offered to another.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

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
  std::int64_t id = 0;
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

// What a journal file that cannot be used became: moved aside under this
// name, a new empty journal in its place.
class JournalUnreadable : public std::runtime_error {
 public:
  JournalUnreadable(const QString& movedTo, const QString& why)
      : std::runtime_error(why.toStdString()), movedTo(movedTo), why(why) {}
  QString movedTo;
  QString why;
};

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

  // Writes the changes of `changeSet` that still change something (old and
  // new differ), for `owner`, each replacing the entry of the same row, and
  // returns their ids; on the disk when it returns. `rowOf` names a change's
  // row as a person knows it, by its key JSON (empty keeps what the entry had).
  std::vector<std::int64_t> record(const JournalOwner& owner, const JournalEntry& common,
                                   const std::string& changeSet,
                                   const std::function<QString(const QString& rowKey)>& rowOf);
  // The server took the store that carried these entries: they go, unless a
  // later record has replaced one of them with another text since.
  void acknowledge(const std::vector<std::int64_t>& ids);
  // Removes entries by id, whatever they hold.
  void remove(const std::vector<std::int64_t>& ids);
  // The entries of `owner`, oldest first.
  std::vector<JournalEntry> pending(const JournalOwner& owner) const;
  // Entries of every owner.
  int count() const;

 private:
  void open();
  [[noreturn]] void unreadable(const QString& why);
  void exec(const char* sql) const;

  QString path_;
  sqlite3* db_ = nullptr;
};

// The journal the host's screens write to (defaultPath()), opened at the
// first use; null when it could not be opened (the reason was reported then,
// once). Stores go on without it.
ReasonJournal* hostJournal();
// Opens the host's journal now (at start), reporting a journal moved aside
// through `reportUnreadable`; later calls return the same one.
ReasonJournal* openHostJournal(const std::function<void(const JournalUnreadable&)>& reportUnreadable);
// Forgets the host's journal (tests: another data folder).
void closeHostJournal();

}  // namespace framework
