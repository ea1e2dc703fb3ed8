// What the journal holds for this server and user, offered at the host's
// start: "Há 3 motivos digitados em 02/01/2027 que não chegaram ao servidor.
// Enviar agora?" with Sim (the default), Não and "Ver...".
#pragma once

#include "framework/journal/ReasonJournal.h"

#include <QString>

#include <vector>

class QWidget;

namespace framework {

// The question for these entries (oldest first).
QString pendingQuestion(const std::vector<JournalEntry>& entries);

// Opens the host's journal (a journal that cannot be read is moved aside, and
// the user told where), and when it holds entries for the server and user of
// the host's settings, asks whether to send them. Sim sends them (sendPending);
// Não keeps them for a later start; "Ver..." lists them first.
void offerPendingReasons(QWidget* parent);

// Sends each entry to the server it was typed for, which is the host's now,
// as its own store with the value it was made from: taken (or found already
// in place), it leaves the journal. One the server refuses because another
// user has changed the row since is shown with both texts: the one typed may
// still be sent over the other, or dropped, or kept for later. A failure to
// reach the server ends the sending with its message; what was not sent stays.
// Returns how many left the journal.
int sendPending(ReasonJournal& journal, const std::vector<JournalEntry>& entries, QWidget* parent);

}  // namespace framework
