#include "framework/grid/GridPageServer.h"

#include "framework/app/Application.h"
#include "framework/grid/GridPageJournal.h"
#include "framework/messages/TMessages.h"
#include "framework/net/CheckResultServ.h"
#include "framework/net/TNetConnection.h"
#include "framework/widgets/BusyIndicator.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/DataSource.h"
#include "toolkit/ErrorReport.h"
#include "wire/rpc.h"

#include <QMainWindow>

namespace framework {

namespace {

// A store the server refused because another user changed one of its rows
// after this screen's change was made from it; the message names the row.
class ChangedByOtherUser : public toolkit::Error {
 public:
  using toolkit::Error::Error;
};

void markNotStored(const GridPage& page, bool notStored) {
  if (page.notStored) *page.notStored = notStored;
}

// Runs at scope exit on every path (the bookmark of a reload).
template <class F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

void storePageChanges(GridPage& page) {
  toolkit::RecordSet& set = *page.dataSet();
  framework::BusyScope busy(Application()->MainForm(), aviSaving);
  if (set.changeCount() <= 0) return;
  // Each change carries the value it was made from (as loaded, or as this
  // screen last stored it): one made from a value another user has changed
  // since refuses the whole set.
  const std::string changes = set.changeSet();
  markNotStored(page, true);  // until the server has taken them
  JournaledStore journaled(page, changes);
  ServerResult result = page.server->AppServer().call(page.storeMethod, {QVariant::fromValue(ChangeSetArg{changes})});
  if (!result.ok && result.code == wire::rpc::ChangedByOther)
    throw ChangedByOtherUser(result.message.isEmpty()
                                 ? QStringLiteral("Um registro foi alterado por outro usuário; nada foi gravado.")
                                 : result.message);
  CheckResultServ(std::move(result), true, 0);
  set.markChangesStored();
  journaled.acknowledge();
  markNotStored(page, false);
}

void storePendingChanges(GridPage& page, const QString& refusedQuestion) {
  if (!page.notStored || !*page.notStored) return;
  try {
    storePageChanges(page);
  } catch (const ChangedByOtherUser& refused) {
    // The server will refuse these changes for as long as the other user's
    // value stands: sending them first would keep the user here for ever.
    const QString question = refused.message() + QStringLiteral("\n\n") + refusedQuestion;
    if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != toolkit::mrYes) throw toolkit::Abort();
  }
}

void reloadPage(GridPage& page, const QString& refusedQuestion) {
  const QVariantList args = page.loadArguments();
  // A reload drops the pending changes: what a failed store left must reach
  // the server first, or the reload does not happen; unless the server
  // refuses them for good and the user lets them go.
  storePendingChanges(page, refusedQuestion);

  toolkit::RecordSet* set = page.dataSet();
  toolkit::Bookmark bookmark = set->getBookmark();
  Finally release{[&] { set->freeBookmark(bookmark); }};
  {
    framework::BusyScope busy(Application()->MainForm(), aviLoading);
    const QString subject = page.sheet ? page.sheet->Caption() : QString();
    wire::Payload payload = CheckResultServ(page.server->AppServer().call(page.loadMethod, args, subject), true, 0);
    set->loadPacket(std::move(payload));
  }
  if (set->bookmarkValid(bookmark)) set->gotoBookmark(bookmark);
}

}  // namespace framework
