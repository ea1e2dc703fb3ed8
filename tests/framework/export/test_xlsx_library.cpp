// The XLSX writer's library is loaded on the first XLSX export, not before:
// a process that only shows grids, or exports them to CSV, maps neither it nor
// libxlsxwriter.
#include "fixtures/grid_fixture.h"
#include "framework/export/GridExport.h"
#include "framework/export/XlsxLibrary.h"
#include "support/ProcessMaps.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

using testsupport::mapped;

TEST(XlsxLibrary, IsMappedOnlyOnceAnXlsxIsExported) {
  QTemporaryDir dir;
  gridtest::LocalGrid local;
  toolkit::DataGrid* grid = local.grid;
  EXPECT_TRUE(QFileInfo::exists(framework::xlsxLibraryPath())) << framework::xlsxLibraryPath().toStdString();
  ASSERT_FALSE(mapped("libxlsxwriter")) << "before any export";
  framework::exportGrid(*grid, dir.filePath(QStringLiteral("a.csv")), framework::ExportFormat::Csv);
  EXPECT_FALSE(framework::xlsxLibraryLoaded());
  EXPECT_FALSE(mapped("libxlsxwriter")) << "a CSV needs none of it";
  framework::exportGrid(*grid, dir.filePath(QStringLiteral("a.xlsx")), framework::ExportFormat::Xlsx);
  EXPECT_TRUE(framework::xlsxLibraryLoaded());
  EXPECT_TRUE(mapped("libmrv_export_xlsx"));
  EXPECT_TRUE(mapped("libxlsxwriter"));
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a.xlsx"))).size() > 0);
}

}  // namespace
