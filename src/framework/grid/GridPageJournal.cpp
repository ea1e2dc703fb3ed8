#include "framework/grid/GridPageJournal.h"

#include "framework/net/TNetConnection.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/DataSource.h"
#include "toolkit/Form.h"
#include "toolkit/RecordSet.h"
#include "wire/changeset.h"
#include <QLabel>
#include <QTabWidget>

namespace framework {

namespace {

// The first of the row's shown fields, as the grid shows them: how a person
// finds the row again in the list of what did not reach the server.
constexpr int kNamingFields = 5;
constexpr int kLongestNamingField = 120;  // characters; a memo names nothing

bool isCurrentRow(const toolkit::RecordSet& set, const wire::Change& change) {
  if (set.recNo() < 0) return false;
  for (const wire::ChangeEntry& e : change.key) {
    const toolkit::Field* field = set.findField(QString::fromStdString(e.name));
    if (!field) return false;
    if (const auto* text = std::get_if<std::string>(&e.value)) {
      if (field->asString() != QString::fromStdString(*text)) return false;
    } else if (const auto* number = std::get_if<double>(&e.value)) {
      if (field->isNull() || field->asFloat() != *number) return false;
    } else if (!field->isNull()) {
      return false;
    }
  }
  return true;
}

QString describeCurrentRow(const toolkit::RecordSet& set) {
  QStringList parts;
  for (int i = 0; i < set.fieldCount() && parts.size() < kNamingFields; ++i) {
    const toolkit::Field& field = set.field(i);
    if (!field.visible()) continue;
    if (field.kind() == wire::FieldKind::String && field.size() > kLongestNamingField) continue;
    const QString shown = field.displayText().trimmed();
    if (shown.isEmpty()) continue;
    parts << field.displayLabel() + QStringLiteral(": ") + shown;
  }
  return parts.join(QStringLiteral(" · "));
}

// The code the screen shows its users (its lblCodTela, as the grid screens'
// layout names it), else its name.
QString screenCodeOf(const GridPage& page) {
  for (QObject* o = page.sheet; o; o = o->parent())
    if (qobject_cast<toolkit::Form*>(o)) {
      const auto* code = o->findChild<QLabel*>(QStringLiteral("lblCodTela"));
      return code && !code->text().trimmed().isEmpty() ? code->text().trimmed() : o->objectName();
    }
  return {};
}

// The tab's title as the user sees it.
QString tabTitleOf(const GridPage& page) {
  if (!page.sheet) return {};
  for (QObject* o = page.sheet->parent(); o; o = o->parent())
    if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
      const int index = tabs->indexOf(page.sheet);
      if (index >= 0) return tabs->tabText(index).remove(QLatin1Char('&'));
    }
  return page.sheet->Caption();
}

}  // namespace

JournaledStore::JournaledStore(const GridPage& page, const std::string& changes) {
  ReasonJournal* journal = hostJournal();
  if (!journal) return;
  JournalEntry common;
  common.screen = screenCodeOf(page);
  common.tab = tabTitleOf(page);
  common.module = page.server ? page.server->ServerName() : QString();
  common.method = page.storeMethod;
  const toolkit::RecordSet& set = *page.dataSet();
  try {
    // After a post the cursor is still on the posted row; the other rows of
    // the set keep the names they were first written with.
    write_ = journal->record(currentJournalOwner(), common, changes,
                             {[&](const wire::Change& c) { return isCurrentRow(set, c); }, describeCurrentRow(set)});
  } catch (const std::exception& e) {
    qWarning("mrv-host: o diário de motivos não pôde ser gravado: %s", e.what());
  }
}

JournaledStore::~JournaledStore() {
  if (write_.onDisk.valid()) write_.onDisk.wait();
}

void forgetPageChanges(const GridPage& page) {
  ReasonJournal* journal = hostJournal();
  if (!journal || !page.server) return;
  try {
    journal->forget(currentJournalOwner(), page.server->ServerName(), page.storeMethod);
  } catch (const std::exception& e) {
    qWarning("mrv-host: o diário de motivos não pôde ser atualizado: %s", e.what());
  }
}

void JournaledStore::acknowledge() {
  ReasonJournal* journal = hostJournal();
  if (!journal || !write_.store) return;
  try {
    journal->acknowledge(write_);
  } catch (const std::exception& e) {
    // Sent again at the next start, the server finds it in place.
    qWarning("mrv-host: o diário de motivos não pôde ser atualizado: %s", e.what());
  }
}

}  // namespace framework
