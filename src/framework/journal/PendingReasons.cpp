/*
 * Offers the reasons left in the journal and sends them again. offerPendingReasons reads the
 * current owner's entries once and asks until the user answers Sim or Não. On Sim, sendPending
 * takes that list in order, one server call per entry, and the outcome decides whether the entry
 * leaves the journal, stays in it or is tried again from the text now stored. Both use the same
 * ReasonJournal, and every entry removed is removed there as soon as its outcome is known.
 */
#include "framework/journal/PendingReasons.h"

#include "framework/app/Application.h"
#include "framework/app/Settings.h"
#include "framework/journal/TfrmConflitoMotivo.h"
#include "framework/journal/TfrmMotivosPendentes.h"
#include "framework/messages/TMessages.h"
#include "framework/net/TNetConnection.h"
#include "framework/widgets/BusyIndicator.h"
#include "toolkit/ErrorReport.h"
#include "wire/changeset.h"
#include "wire/rpc.h"

#include <QJsonDocument>
#include <QMainWindow>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <memory>

namespace framework {

namespace {

// typedAt is UTC, so it is converted before the date is taken: 01:30 UTC on 3 January reads as
// 02/01 at UTC-3.
QString day(const QDateTime& t) { return t.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")); }

// The text another user stored, as the server's refusal carries it.
QVariant storedTextOf(const ServerResult& refusal) {
  const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(refusal.data)).object();
  const QJsonValue stored = data.value(QStringLiteral("stored"));
  // A null, a missing member or data that does not parse all give a null QVariant, which madeFrom
  // turns into a default wire::Value.
  return stored.isString() ? QVariant(stored.toString()) : QVariant();
}

// The entry's change made again from the text the row holds now.
std::string madeFrom(const JournalEntry& entry, const QVariant& stored) {
  wire::ChangeSet set = wire::decodeChangeSet(entry.change);
  // Only the old values change; the key and the new values stay as typed. An entry "A" to "B"
  // refused with "C" stored becomes "C" to "B".
  for (wire::Change& change : set.changes)
    for (wire::ChangeEntry& old : change.oldValues)
      old.value = stored.isNull() ? wire::Value{} : wire::Value{stored.toString().toStdString()};
  return wire::encodeChangeSet(set);
}

std::unique_ptr<TNetConnection> connectionFor(const JournalEntry& entry, const JournalOwner& owner) {
  auto c = std::make_unique<TNetConnection>();
  c->setServerName(entry.module);
  c->setHost(owner.host);
  c->setPort(owner.port.toInt());
  c->setTransport(hostSettings().transport);
  c->setThrowException(false);
  return c;
}

}  // namespace

QString pendingQuestion(const std::vector<JournalEntry>& entries) {
  const qsizetype n = static_cast<qsizetype>(entries.size());
  // Needs a non-empty list, oldest first: front() and back() give the two ends of the period.
  const QString first = day(entries.front().typedAt), last = day(entries.back().typedAt);
  const QString when = first == last ? QStringLiteral("em ") + first : QStringLiteral("entre %1 e %2").arg(first, last);
  if (n == 1) return QStringLiteral("Há 1 motivo digitado %1 que não chegou ao servidor. Enviar agora?").arg(when);
  return QStringLiteral("Há %1 motivos digitados %2 que não chegaram ao servidor. Enviar agora?").arg(n).arg(when);
}

int sendPending(ReasonJournal& journal, const std::vector<JournalEntry>& entries, QWidget* parent) {
  const JournalOwner owner = currentJournalOwner();
  std::map<QString, std::unique_ptr<TNetConnection>> connections;  // by remote module
  int gone = 0;
  for (const JournalEntry& entry : entries) {
    // A module seen for the first time gets an empty pointer here, filled on the next line; later
    // entries of that module reuse the connection.
    std::unique_ptr<TNetConnection>& connection = connections[entry.module];
    if (!connection) connection = connectionFor(entry, owner);
    // A working copy: the journal keeps the original change. Removal goes by store and row key, so
    // it still finds the entry after madeFrom has altered this copy.
    std::string change = entry.change;
    for (;;) {
      ServerResult result;
      try {
        // Ends with the try block, before any of the dialogs below opens.
        BusyScope busy(Application()->MainForm(), aviSaving);
        result = connection->AppServer().call(entry.method, {QVariant::fromValue(ChangeSetArg{change})});
      } catch (const toolkit::Error& e) {
        MessageDlg(e.message() + QStringLiteral("\n\nOs motivos que não foram enviados continuam guardados nesta "
                                                "estação e serão oferecidos de novo na próxima partida."),
                   mtError, mbOK);
        return gone;
      }
      if (result.ok) {
        // Taken, or found already in place (a store whose answer was lost).
        journal.remove(entry);
        ++gone;
        break;
      }
      // Any other refusal concerns this entry alone, so the loop goes on to the next one, unlike a
      // thrown error, which ends the whole run.
      if (result.code != wire::rpc::ChangedByOther) {
        MessageDlg(result.message + QStringLiteral("\n\nEste motivo continua guardado nesta estação."), mtError, mbOK);
        break;
      }
      const QVariant stored = storedTextOf(result);
      TfrmConflitoMotivo ask(entry, stored, parent);
      const int choice = ask.exec();
      if (choice == TfrmConflitoMotivo::KeepTyped) {
        change = madeFrom(entry, stored);
        continue;  // refused again if the row changed once more meanwhile
      }
      if (choice == TfrmConflitoMotivo::KeepStored) {
        journal.remove(entry);
        ++gone;
      }
      // Any choice but the two above, such as closing the dialog, leaves the entry in the journal.
      break;
    }
  }
  return gone;
}

void offerPendingReasons(QWidget* parent) {
  // The callback runs only if this call is the first to open the journal; later calls return the
  // same pointer without reporting.
  ReasonJournal* journal = openHostJournal([](const JournalUnreadable& e) {
    MessageDlg(QStringLiteral("O diário de motivos não enviados ao servidor não pôde ser lido (%1). "
                              "Ele foi guardado como %2, e um diário novo foi aberto.")
                   .arg(e.why, e.movedTo),
               mtWarning, mbOK);
  });
  if (!journal) return;
  const JournalOwner owner = currentJournalOwner();
  std::vector<JournalEntry> entries;
  try {
    entries = journal->pending(owner);
  } catch (const std::exception&) {
    return;
  }
  // Also guards pendingQuestion, which reads the first and last entries.
  if (entries.empty()) return;
  for (;;) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("dlgMotivosPendentes"));
    box.setWindowTitle(QStringLiteral("Motivos não enviados"));
    box.setIcon(QMessageBox::Question);
    box.setText(pendingQuestion(entries));
    QPushButton* yes = box.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
    QPushButton* list = box.addButton(QStringLiteral("&Ver..."), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    // Escape counts as Não: nothing is sent or removed.
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == list) {
      TfrmMotivosPendentes(entries, owner.server(), parent).exec();
      continue;
    }
    if (box.clickedButton() == yes) sendPending(*journal, entries, parent);
    return;
  }
}

}  // namespace framework
