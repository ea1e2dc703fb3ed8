// The screens' export on its worker thread, through the real screen and its
// progress dialog: the window's thread keeps processing events while the
// worker writes, the file is the one the export on a single thread writes
// (rows in the shown order, formats, sheet name, frozen titles), Cancelar
// stops it and leaves no file, and a failure on the worker is the user's
// message with nothing left behind.
#include "fixtures/grid_screen.h"
#include "fixtures/written_file.h"
#include "framework/export/ExportWorker.h"
#include "framework/export/GridExport.h"
#include "framework/screens/GridExportCommand.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>


#include <functional>
#include <thread>

using gridtest::Screen;
using gridtest::zipMember;
using gridtest::readFile;

namespace {

// What a spreadsheet reads of a file: for an XLSX its sheet, styles and
// workbook (the rest holds the time it was made), for a CSV its bytes.
QByteArray content(const QString& path, framework::ExportFormat format) {
  if (format == framework::ExportFormat::Csv) return readFile(path);
  return zipMember(path, "xl/worksheets/sheet1.xml") + zipMember(path, "xl/styles.xml") +
         zipMember(path, "xl/workbook.xml");
}

// Rows enough for several runs of the export, with every kind of cell.
std::string manyRows(int count) {
  std::vector<std::vector<wire::Value>> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({std::to_string(i), std::string("Serviço ") + std::to_string((i * 7919) % count),
                    std::string(i % 3 ? "H" : "F"), i % 5 ? wire::Value(i * 0.75) : wire::Value(std::monostate{}),
                    double(i % 40)});
  return gridtest::packet(rows);
}

// Runs `onProgress` on this thread each time the screen's progress dialog
// moves, from the first turn of the export's own event loop.
void watchProgress(std::function<void(QProgressDialog*, int value)> onProgress) {
  QTimer::singleShot(0, qApp, [onProgress] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->objectName() == "dlgProgresso") {
        QObject::connect(dialog->findChild<QProgressBar*>(), &QProgressBar::valueChanged, dialog,
                         [dialog, onProgress](int value) { onProgress(dialog, value); });
        return;
      }
    ADD_FAILURE() << "no progress dialog while exporting";
  });
}

QPushButton* cancelButton(QProgressDialog* dialog) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Cancelar")) return b;
  return nullptr;
}

constexpr int kRows = 20000;

class GridExportBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.load(manyRows(kRows));
    screen.form->pgcPadrao->setTabText(0, QStringLiteral("Serviço"));
    screen.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.form.get()));
  }
  QStringList files(const QString& folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir;
  Screen screen;
};

TEST_F(GridExportBackground, WritesWhileTheWindowsThreadRunsItsEventsAndGivesWhatTheSingleThreadPathGives) {
  // Sorted down by Serviço (two clicks on its title): the file follows the
  // shown order.
  QHeaderView* header = screen.form->dbgPadrao->horizontalHeader();
  const QPoint title(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
  for (framework::ExportFormat format : {framework::ExportFormat::Csv, framework::ExportFormat::Xlsx}) {
    SCOPED_TRACE(format == framework::ExportFormat::Csv ? "csv" : "xlsx");
    const QString suffix = format == framework::ExportFormat::Csv ? ".csv" : ".xlsx";
    const QString single = dir.filePath("um-thread" + suffix), target = dir.filePath("grade" + suffix);
    // What the screen's command writes besides the grid (the heading of its
    // printed pages), given to the single-thread path too.
    const framework::GridExportCommand command(screen.form.get(), screen.form->pages(), [] { return QString(); });
    framework::exportGrid(*screen.form->dbgPadrao, single, format, {}, command.options());

    // Events handled while the worker writes: the target is not there yet.
    int turnsWhileWriting = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { turnsWhileWriting += !QFile::exists(target); });
    ticker.start(0);
    screen.form->exportActiveGrid(target, format);
    ticker.stop();
    EXPECT_GT(turnsWhileWriting, 0);

    const QByteArray written = content(target, format);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written, content(single, format));
    if (format == framework::ExportFormat::Csv) {
      EXPECT_TRUE(written.mid(3).startsWith("Serviço;Modalidade;Vr.Hora;Qt.Horas\r\nServiço 19999;"))
          << written.left(120).toStdString();
    } else {
      EXPECT_TRUE(written.contains("<sheet name=\"Serviço\""));
      EXPECT_TRUE(written.contains("state=\"frozen\""));
      EXPECT_TRUE(written.contains("<c r=\"A20001\"")) << "every row";
    }
  }
  EXPECT_EQ(files(dir.path()).size(), 4) << files(dir.path()).join(", ").toStdString();
}

TEST_F(GridExportBackground, CancelarStopsTheWorkerAndLeavesNoFile) {
  for (framework::ExportFormat format : {framework::ExportFormat::Csv, framework::ExportFormat::Xlsx}) {
    SCOPED_TRACE(format == framework::ExportFormat::Csv ? "csv" : "xlsx");
    const QString target = dir.filePath(format == framework::ExportFormat::Csv ? "grade.csv" : "grade.xlsx");
    int seenAtCancel = -1;
    watchProgress([&](QProgressDialog* dialog, int value) {
      if (value <= 0 || seenAtCancel >= 0) return;
      seenAtCancel = value;
      QPushButton* cancel = cancelButton(dialog);
      ASSERT_NE(cancel, nullptr);
      cancel->click();
    });
    EXPECT_THROW(screen.form->exportActiveGrid(target, format), toolkit::Abort);
    // The first runs written, far from the end: the rest was never taken.
    EXPECT_GT(seenAtCancel, 0);
    EXPECT_LT(seenAtCancel, kRows);
    EXPECT_EQ(files(dir.path()), QStringList());
  }
}

// Cancelar once every row is written (the file closing, or already in place):
// the file is whole or not there, never a part.
TEST_F(GridExportBackground, ALateCancelGivesTheWholeFileOrNone) {
  const QString single = dir.filePath("um-thread.xlsx"), target = dir.filePath("grade.xlsx");
  const framework::GridExportCommand command(screen.form.get(), screen.form->pages(), [] { return QString(); });
  framework::exportGrid(*screen.form->dbgPadrao, single, framework::ExportFormat::Xlsx, {}, command.options());
  watchProgress([&](QProgressDialog* dialog, int value) {
    if (value == dialog->maximum() && cancelButton(dialog)) cancelButton(dialog)->click();
  });
  bool aborted = false;
  try {
    screen.form->exportActiveGrid(target, framework::ExportFormat::Xlsx);
  } catch (const toolkit::Abort&) {
    aborted = true;
  }
  if (aborted)
    EXPECT_FALSE(QFile::exists(target));
  else
    EXPECT_EQ(content(target, framework::ExportFormat::Xlsx), content(single, framework::ExportFormat::Xlsx));
  EXPECT_EQ(files(dir.path()).size(), aborted ? 1 : 2) << files(dir.path()).join(", ").toStdString();
}

// The folder goes while the worker writes: the worker's failure is the user's
// message, naming the file, and nothing stays.
TEST_F(GridExportBackground, AFailureOnTheWorkerIsTheUsersMessageAndLeavesNothing) {
  for (framework::ExportFormat format : {framework::ExportFormat::Csv, framework::ExportFormat::Xlsx}) {
    SCOPED_TRACE(format == framework::ExportFormat::Csv ? "csv" : "xlsx");
    const QString folder = dir.filePath("saida");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + (format == framework::ExportFormat::Csv ? "/grade.csv" : "/grade.xlsx");
    bool removed = false;
    watchProgress([&](QProgressDialog*, int value) {
      if (value > 0 && !removed) removed = QDir(folder).removeRecursively();
    });
    try {
      screen.form->exportActiveGrid(target, format);
      ADD_FAILURE() << "no error";
    } catch (const toolkit::Error& e) {
      EXPECT_EQ(e.message(),
                QStringLiteral("Não foi possível gravar o arquivo \"%1\": a pasta não existe.").arg(QDir::toNativeSeparators(target)));
    }
    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(files(dir.path()), QStringList());
  }
}

// The worker on its own: it writes on a thread of its own, in order, and the
// file is the one written on this thread.
TEST(ExportWorker, WritesTheRunsOnAThreadOfItsOwn) {
  QTemporaryDir dir;
  Screen screen;
  screen.load(manyRows(5000));
  const framework::ExportSnapshot snapshot(*screen.form->dbgPadrao, framework::ExportFormat::Csv);
  const QString single = dir.filePath("um.csv"), target = dir.filePath("outro.csv");
  framework::exportGrid(*screen.form->dbgPadrao, single, framework::ExportFormat::Csv);

  std::mutex mutex;
  std::condition_variable woke;
  std::vector<std::thread::id> wakers;
  framework::ExportWorker worker(std::make_unique<framework::ExportWriter>(target, framework::ExportFormat::Csv, snapshot.columns(), 5000),
                      [&] {
                        std::lock_guard lock(mutex);
                        wakers.push_back(std::this_thread::get_id());
                        woke.notify_all();
                      });
  for (int first = 0; first < 5000;) {
    if (!worker.wantsRows()) {
      std::unique_lock lock(mutex);
      woke.wait(lock, [&] { return worker.wantsRows(); });
      continue;
    }
    const int count = std::min(1000, 5000 - first);
    worker.add(snapshot.rows(first, count));
    first += count;
  }
  worker.finish();
  {
    std::unique_lock lock(mutex);
    woke.wait(lock, [&] { return worker.state().ended; });
  }
  const framework::ExportWorker::State state = worker.state();
  EXPECT_FALSE(state.error);
  EXPECT_TRUE(state.committed);
  EXPECT_EQ(state.written, 5000);
  ASSERT_FALSE(wakers.empty());
  for (std::thread::id id : wakers) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(readFile(target), readFile(single));
}

}  // namespace
