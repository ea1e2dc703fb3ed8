// The journal file itself: what it keeps and for whom, what it lets go, its
// mode, and a file it cannot read moved aside.
#include "framework/journal/ReasonJournal.h"
#include "framework/journal/TfrmMotivosPendentes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "wire/changeset.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

using framework::JournalEntry;
using framework::JournalOwner;
using framework::JournalUnreadable;
using framework::ReasonJournal;

namespace {

const JournalOwner kOwner{QStringLiteral("http"), QStringLiteral("127.0.0.1"), QStringLiteral("8052"),
                          QStringLiteral("ana")};

struct Typed {
  const char* client;
  const char* oldText;  // null: no reason
  const char* newText;
};

std::string changeSet(std::initializer_list<Typed> changes) {
  auto value = [](const char* t) { return t ? "\"" + std::string(t) + "\"" : std::string("null"); };
  std::string out = "{\"changes\":[";
  for (const Typed& c : changes) {
    if (out.back() != '[') out += ',';
    out += "{\"key\":{\"CDCLIENTE\":\"" + std::string(c.client) + "\",\"CDLINPCLIE\":\"7\"},\"old\":{\"DSCONTLINPRESC\":" +
           value(c.oldText) + "},\"new\":{\"DSCONTLINPRESC\":" + value(c.newText) + "}}";
  }
  return out + "]}";
}
std::string changeSet(const char* client, const char* oldText, const char* newText) {
  return changeSet({{client, oldText, newText}});
}

JournalEntry common() {
  JournalEntry e;
  e.screen = QStringLiteral("frmConsContResc");
  e.tab = QStringLiteral("Linha de Produto");
  e.module = QStringLiteral("MRV52800.rdmConsContResc");
  e.method = QStringLiteral("SetDescResi");
  return e;
}

class Journal : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("mrv-host/motivos-pendentes.sqlite")); }
  // The first change that changes something named as the posted row.
  framework::JournalWrite record(ReasonJournal& j, const std::string& set, const JournalOwner& owner = kOwner,
                                 const QString& row = QStringLiteral("Cliente: Padaria")) {
    return j.record(owner, common(), set, {[](const wire::Change&) { return true; }, row});
  }
  QStringList asideFiles() const {
    return QDir(dir.filePath(QStringLiteral("mrv-host")))
        .entryList({QStringLiteral("motivos-pendentes.sqlite.ilegivel-*")}, QDir::Files);
  }
  QTemporaryDir dir;
};

TEST_F(Journal, KeepsWhatStillChangesOneEntryPerRowAndOnlyForItsOwner) {
  ReasonJournal j(path());
  // The second change was stored already (old = new): nothing of it to lose.
  record(j, changeSet({{"000001", nullptr, "primeiro"}, {"000002", "igual", "igual"}}));
  EXPECT_EQ(j.pending(kOwner).size(), 1u);
  // A store of nothing new writes nothing.
  EXPECT_EQ(record(j, changeSet("000002", "igual", "igual")).store, 0);
  // The same row typed again replaces its entry: the text typed last, the row's name kept.
  const auto again = record(j, changeSet("000001", nullptr, "segundo"), kOwner, QString());
  ASSERT_NE(again.store, 0);
  const auto entries = j.pending(kOwner);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].store, again.store);
  EXPECT_EQ(entries[0].newText.toString(), QStringLiteral("segundo"));
  EXPECT_TRUE(entries[0].oldText.isNull());
  EXPECT_EQ(entries[0].row, QStringLiteral("Cliente: Padaria"));
  EXPECT_EQ(entries[0].tab, QStringLiteral("Linha de Produto"));
  EXPECT_NE(entries[0].change.find("segundo"), std::string::npos);

  // Never offered to another server, protocol, port or user.
  const struct {
    const char* what;
    JournalOwner owner;
  } others[] = {
      {"another host", {kOwner.protocol, QStringLiteral("10.0.0.9"), kOwner.port, kOwner.user}},
      {"another port", {kOwner.protocol, kOwner.host, QStringLiteral("8053"), kOwner.user}},
      {"another protocol", {QStringLiteral("https"), kOwner.host, kOwner.port, kOwner.user}},
      {"another user", {kOwner.protocol, kOwner.host, kOwner.port, QStringLiteral("bruno")}},
  };
  for (const auto& other : others) EXPECT_TRUE(j.pending(other.owner).empty()) << other.what;
  // And another's entries stay where they are when these go.
  record(j, changeSet("000001", nullptr, "do outro"), others[1].owner);
  j.acknowledge(again);
  EXPECT_TRUE(j.pending(kOwner).empty());
  ASSERT_EQ(j.pending(others[1].owner).size(), 1u);
  EXPECT_EQ(j.count(), 1);
}

TEST_F(Journal, SurvivesReopeningAndIsTheUsersAlone) {
  {
    ReasonJournal j(path());
    record(j, changeSet("000003", "antes", "Cliente fechou; ação nº 12"));
  }
  ReasonJournal j(path());
  ASSERT_EQ(j.pending(kOwner).size(), 1u);
  // Let go of one by one, as the offer does: the others of its store stay.
  j.remove(j.pending(kOwner)[0]);
  EXPECT_EQ(j.count(), 0);
  record(j, changeSet({{"000005", nullptr, "um"}, {"000006", nullptr, "dois"}}));
  j.remove(j.pending(kOwner)[0]);
  ASSERT_EQ(j.pending(kOwner).size(), 1u);
  EXPECT_EQ(j.pending(kOwner)[0].newText.toString(), QStringLiteral("dois"));
  record(j, changeSet("000003", "antes", "Cliente fechou; ação nº 12"));
  EXPECT_EQ(j.pending(kOwner)[0].newText.toString(), QStringLiteral("Cliente fechou; ação nº 12"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

// The journal opens at every start of the program, before the first screen:
// one closed as it should be is read, not written, so that opening waits on
// no disk.
TEST_F(Journal, OneClosedCleanlyIsReadAtOpeningNotWritten) {
  {
    ReasonJournal j(path());
    record(j, changeSet("000007", nullptr, "guardado"));
  }
  const QByteArray file = QFile::encodeName(path());
  const struct timespec longAgo[2] = {{978307200, 0}, {978307200, 0}};  // 01/01/2001
  ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), longAgo, 0), 0);
  {
    ReasonJournal j(path());
    ASSERT_EQ(j.pending(kOwner).size(), 1u);
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.constData(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, longAgo[1].tv_sec) << "the journal was written while only read";
}

// What a journal file may be that this program cannot take its entries from.
TEST_F(Journal, AFileItCannotReadIsMovedAsideAndAnEmptyOneStarts) {
  const struct {
    const char* what;
    std::function<void(const QString&)> spoil;
  } cases[] = {
      {"not a database", [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(8192, '\x5a'));
       }},
      {"cut in the middle", [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         const QByteArray head = f.read(100);
         f.resize(0);
         f.seek(0);
         f.write(head);
         f.write(QByteArray(5000, '\0'));
       }},
      {"a newer format", [](const QString& p) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &db), SQLITE_OK);
         sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& f : asideFiles()) QFile::remove(dir.filePath(QStringLiteral("mrv-host/")) + f);
    QFile::remove(path());
    {
      ReasonJournal j(path());
      record(j, changeSet("000004", nullptr, "perdido?"));
    }
    c.spoil(path());
    QFile spoiled(path());
    ASSERT_TRUE(spoiled.open(QIODevice::ReadOnly));
    const QByteArray bytes = spoiled.readAll();
    spoiled.close();
    try {
      ReasonJournal j(path());
      ADD_FAILURE() << "opened";
    } catch (const JournalUnreadable& e) {
      EXPECT_FALSE(e.why.isEmpty());
      EXPECT_TRUE(QFileInfo(e.movedTo).fileName().startsWith(QStringLiteral("motivos-pendentes.sqlite.ilegivel-20")))
          << e.movedTo.toStdString();
      QFile aside(e.movedTo);
      ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
      EXPECT_EQ(aside.readAll(), bytes);  // kept as it was, for whoever can read it
    }
    ReasonJournal fresh(path());
    EXPECT_EQ(fresh.count(), 0);
  }
}

TEST(PendingList, ExportsEveryEntryWithItsTextsQuotedWhereNeeded) {
  JournalEntry e = common();
  e.row = QStringLiteral("Cliente: Padaria; filial");
  e.oldText = QVariant();
  e.newText = QStringLiteral("Disse \"encerrar\"\nem março");
  e.typedAt = QDateTime(QDate(2027, 1, 2), QTime(15, 4, 5));
  const QStringList lines = framework::TfrmMotivosPendentes::csv({e}).split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Digitado em;Tela;Aba;Linha;Motivo anterior;Motivo digitado"));
  EXPECT_EQ(lines[1], QStringLiteral("02/01/2027 15:04:05;frmConsContResc;Linha de Produto;\"Cliente: Padaria; filial\";;"
                                     "\"Disse \"\"encerrar\"\"\nem março\""));
}

}  // namespace
