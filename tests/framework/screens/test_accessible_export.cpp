// The export's progress dialog as a screen reader finds it, through Qt's own
// accessibility interfaces: a dialog, its cancel button and bar named.
#include "fixtures/grid_screen.h"
#include "support/AccessibleAudit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Exports a large grid to CSV and inspects the progress dialog while the export is still running.
// The export call holds the test until it returns, so the look at the dialog comes from a timer
// that fires when the export lets events run. What it finds stays in locals, asserted only after
// the call.
std::string manyRows(int count) {
  std::vector<std::vector<wire::Value>> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({std::to_string(i), std::string("Serviço ") + std::to_string(i), std::string("H"), i * 0.5, 1.0});
  return gridtest::packet(rows);
}

TEST(AccessibleExport, TheProgressDialogIsADialogWithEveryControlNamed) {
  gridtest::Screen screen;
  screen.load(manyRows(40000));
  screen.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.form.get()));
  QTemporaryDir dir;
  testsupport::AccessibleAudit audit;
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QProgressDialog*>(w); !seen && dialog && dialog->isVisible()) {
        // Set before the audit, so later ticks skip the dialog: one audit, of the first visible
        // one, is kept.
        seen = true;
        audit = testsupport::auditWindow(dialog);
      }
  });
  poll.start(0);
  screen.form->exportActiveGrid(dir.filePath(QStringLiteral("grade.csv")), framework::ExportFormat::Csv);
  poll.stop();
  ASSERT_TRUE(seen) << "no progress dialog while exporting";
  EXPECT_EQ(audit.windowRole, QAccessible::Dialog);
  EXPECT_GT(audit.interactive, 0);
  EXPECT_TRUE(audit.unnamed.isEmpty()) << audit.unnamed.join(", ").toStdString();
}

}  // namespace
