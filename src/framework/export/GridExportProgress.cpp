// The screens' export: the worker writes, this thread takes the runs of rows
// and shows the progress. While it runs, the user's input reaches only the
// progress dialog: the grid is read as it is shown, so nothing may sort,
// edit, reload or close it meanwhile (the dialog, once shown, is modal; the
// filter covers the moment before it shows and the end of a cancel).
#include "framework/export/ExportWorker.h"
#include "framework/export/GridExport.h"
#include "framework/widgets/InputBlock.h"

#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QWindow>

#include <algorithm>
#include <atomic>

namespace framework {

using toolkit::DataGrid;
using toolkit::RecordSet;

namespace {

constexpr int kRunRows = 2048;

// `dialog`, when given, is the only window that takes input meanwhile, and
// its Cancelar stops the worker at once (also while the file closes).
void runInBackground(const DataGrid& grid, const QString& path, ExportFormat format, const ExportProgress& progress,
                     const ExportOptions& options, QProgressDialog* dialog) {
  const InputBlock block(dialog);
  const ExportSnapshot snapshot(grid, format, options);
  const int rows = snapshot.rowCount();
  // Made here: a target that cannot be written is said at once.
  auto writer = std::make_unique<ExportWriter>(path, format, snapshot.columns(), rows, options);

  QEventLoop loop;
  QObject waker;  // on this thread: the worker's wakes arrive here as queued calls
  std::atomic<bool> wakePending{false};
  std::function<void()> step;
  auto post = [&] {
    if (!wakePending.exchange(true))
      QMetaObject::invokeMethod(&waker, [&] { wakePending = false; step(); }, Qt::QueuedConnection);
  };
  ExportWorker worker(std::move(writer), post);

  int taken = 0, reported = 0;
  bool stopped = false, inStep = false, again = false;
  if (rows == 0) worker.finish();
  auto stop = [&] {
    stopped = true;
    worker.cancel();
  };
  if (dialog)
    QObject::connect(dialog, &QProgressDialog::canceled, &waker, [&] {
      stop();
      // The worker ends at its next run; the closing of a big file may take
      // a moment longer, and the dialog says so meanwhile.
      if (!worker.state().ended) {
        dialog->setLabelText(QStringLiteral("Cancelando a exportação..."));
        dialog->setCancelButton(nullptr);
        dialog->show();
      }
    });
  step = [&] {
    // A progress callback that processes events (a modal progress dialog's)
    // may come back here: the outer call goes on, and looks again after.
    if (inStep) {
      again = true;
      return;
    }
    inStep = true;
    const ExportWorker::State state = worker.state();
    if (state.ended) {
      loop.quit();
    } else {
      if (state.written > reported && !stopped) {
        reported = state.written;
        if (progress && !progress(reported, rows)) stop();
        // Every row written: the file's last step (an XLSX's archive) runs on.
        if (dialog && reported == rows && !stopped)
          dialog->setLabelText(QStringLiteral("Concluindo \"%1\"...").arg(QFileInfo(path).fileName()));
      }
      if (!stopped && taken < rows && worker.wantsRows()) {
        const int count = std::min(kRunRows, rows - taken);
        worker.add(snapshot.rows(taken, count));
        taken += count;
        if (taken == rows) worker.finish();
        post();  // the next run after the events that came meanwhile
      }
    }
    inStep = false;
    if (again) {
      again = false;
      post();
    }
  };
  post();
  loop.exec();

  const ExportWorker::State state = worker.state();
  if (state.error) std::rethrow_exception(state.error);
  // A cancel that came once the file was in place is too late to undo it:
  // the export is done, and the file whole.
  if (!state.committed) throw toolkit::Abort();
}

}  // namespace

void exportGridInBackground(const DataGrid& grid, const QString& path, ExportFormat format,
                            const ExportProgress& progress, const ExportOptions& options) {
  runInBackground(grid, path, format, progress, options, nullptr);
}

void exportGridWithProgress(QWidget* parent, const DataGrid& grid, const QString& path, ExportFormat format,
                            const ExportOptions& options) {
  const RecordSet* set = grid.dataSet();
  const int rows = set ? set->shownCount() : 0;
  toolkit::ModalScope scope;
  const QString file = QFileInfo(path).fileName();
  QProgressDialog dialog(rows == 1 ? QStringLiteral("Exportando 1 linha para \"%1\"...").arg(file)
                                   : QStringLiteral("Exportando %1 linhas para \"%2\"...").arg(QLocale().toString(rows), file),
                         QStringLiteral("Cancelar"), 0, std::max(rows + (writesTotalsRow(format, options) ? 1 : 0), 1),
                         parent ? parent->window() : nullptr);
  dialog.setObjectName(QStringLiteral("dlgProgresso"));
  dialog.setWindowTitle(QStringLiteral("Exportar"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(400);
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  dialog.setValue(0);
  runInBackground(
      grid, path, format,
      [&](int done, int) {
        dialog.setValue(done);
        return !dialog.wasCanceled();
      },
      options, &dialog);
}

}  // namespace framework
