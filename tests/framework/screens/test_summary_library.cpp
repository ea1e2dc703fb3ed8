// The summary's library (and Qt Charts with the OpenGL libraries it brings)
// is loaded on the first summary, not before: a process that only shows
// grids maps none of it.
#include "fixtures/grid_fixture.h"
#include "framework/screens/SummaryLibrary.h"
#include "support/ProcessMaps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

using testsupport::mapped;

TEST(SummaryLibrary, IsMappedOnlyOnceASummaryOpens) {
  gridtest::LocalGrid local;

  toolkit::DataGrid* grid = local.grid;
  EXPECT_TRUE(QFileInfo::exists(framework::summaryLibraryPath())) << framework::summaryLibraryPath().toStdString();
  ASSERT_FALSE(mapped("libQt6Charts")) << "before any summary";
  ASSERT_FALSE(framework::summaryLibraryLoaded());

  bool shown = false;
  auto* timer = new QTimer(&local.window);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("frmResumo") && w->isVisible()) {
        shown = true;
        w->close();
      }
  });
  timer->start();
  framework::openSummary({grid, {}, QStringLiteral("MRV00000"), QStringLiteral("Aba"), QString(), framework::SummaryWindow::Resumo, {}});
  timer->stop();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(framework::summaryLibraryLoaded());
  EXPECT_TRUE(mapped("libmrv_summary"));
  EXPECT_TRUE(mapped("libQt6Charts"));
}

}  // namespace
