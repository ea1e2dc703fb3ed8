// The export command on its own, over two pages: it writes the page shown,
// names the sheet and proposes the file after that page's tab, and says so
// when the page shown has nothing loaded, before any dialog.
#include "fixtures/two_pages.h"
#include "fixtures/written_file.h"
#include "framework/app/Settings.h"
#include "framework/screens/GridExportCommand.h"
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>


#include <memory>

using gridtest::TwoPages;
using gridtest::zipMember;

namespace {

TEST(GridExportCommand, WritesThePageShownAndRefusesAPageWithNothingLoaded) {
  gridtest::ConfigHome home;
  QTemporaryDir out;
  TwoPages two;
  framework::GridExportCommand command(&two.window, two.pages, [] { return QStringLiteral("TST030"); });
  two.second.set->loadPacket(gridtest::fixtureRows());

  // The first page is shown and closed: nothing to ask for. (Should a dialog
  // show all the same, it is turned down, so that the test ends.)
  bool dialogShown = false;
  auto watching = std::make_shared<bool>(true);
  testsupport::runWhen(
      [watching] { return *watching && testsupport::visibleWindow(QStringLiteral("dlgExportar")) != nullptr; }, [&] {
        dialogShown = true;
        static_cast<QFileDialog*>(testsupport::visibleWindow(QStringLiteral("dlgExportar")))->reject();
      });
  try {
    command.run();
    ADD_FAILURE() << "no error";
  } catch (const toolkit::Error& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Não há dados para exportar nesta aba."));
  }
  *watching = false;
  EXPECT_FALSE(dialogShown);
  EXPECT_THROW(command.exportTo(out.filePath(QStringLiteral("a.csv")), framework::ExportFormat::Csv), toolkit::Error);
  EXPECT_TRUE(QDir(out.path()).isEmpty());

  two.control->setCurrentWidget(two.second.sheet);
  const QString xlsx = out.filePath(QStringLiteral("segunda.xlsx"));
  command.exportTo(xlsx, framework::ExportFormat::Xlsx);
  EXPECT_TRUE(QString::fromUtf8(zipMember(xlsx, "xl/workbook.xml")).contains(QStringLiteral("<sheet name=\"Segunda\"")));

  QString proposed;
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("dlgExportar")) != nullptr; }, [&] {
    auto* dialog = static_cast<QFileDialog*>(testsupport::visibleWindow(QStringLiteral("dlgExportar")));
    proposed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    dialog->reject();
  });
  command.run();
  EXPECT_EQ(proposed, QStringLiteral("TST030 - Segunda - %1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
}

}  // namespace
