#include "framework/grid/GridPageJournal.h"

#include "framework/journal/ReasonJournal.h"
#include "framework/net/TNetConnection.h"
#include "framework/widgets/TPageControl.h"
#include "toolkit/DataSource.h"
#include "toolkit/Form.h"
#include "toolkit/RecordSet.h"
#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>

namespace framework {

namespace {

// The first of the row's shown fields, as the grid shows them: how a person
// finds the row again in the list of what did not reach the server.
constexpr int kNamingFields = 5;
constexpr int kLongestNamingField = 120;  // characters; a memo names nothing

bool isCurrentRow(const toolkit::RecordSet& set, const QString& keyJson) {
  if (set.recNo() < 0) return false;
  const QJsonObject key = QJsonDocument::fromJson(keyJson.toUtf8()).object();
  if (key.isEmpty()) return false;
  for (auto it = key.begin(); it != key.end(); ++it) {
    const toolkit::Field* field = set.findField(it.key());
    if (!field) return false;
    if (it->isString()) {
      if (field->asString() != it->toString()) return false;
    } else if (it->isDouble()) {
      if (field->isNull() || field->asFloat() != it->toDouble()) return false;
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

}  // namespace

std::vector<std::int64_t> journalPageChanges(const GridPage& page, const std::string& changes) {
  ReasonJournal* journal = hostJournal();
  if (!journal) return {};
  JournalEntry common;
  common.screen = screenCodeOf(page);
  common.tab = page.sheet ? page.sheet->Caption() : QString();
  common.module = page.server ? page.server->ServerName() : QString();
  common.method = page.storeMethod;
  const toolkit::RecordSet& set = *page.dataSet();
  try {
    return journal->record(currentJournalOwner(), common, changes, [&](const QString& key) {
      // After a post the cursor is still on the posted row; the other rows
      // of the set keep the names they were first written with.
      return isCurrentRow(set, key) ? describeCurrentRow(set) : QString();
    });
  } catch (const std::exception& e) {
    qWarning("mrv-host: o diário de motivos não pôde ser gravado: %s", e.what());
    return {};
  }
}

void acknowledgePageChanges(const std::vector<std::int64_t>& entries) {
  ReasonJournal* journal = hostJournal();
  if (!journal || entries.empty()) return;
  try {
    journal->acknowledge(entries);
  } catch (const std::exception& e) {
    // Sent again at the next start, the server finds them in place.
    qWarning("mrv-host: o diário de motivos não pôde ser atualizado: %s", e.what());
  }
}

}  // namespace framework
