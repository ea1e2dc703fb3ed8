// mrv-host: the host desktop application. Loads the screen module and calls
// its entry once at start; the "Módulos" menu calls it again.
#include "framework/journal/PendingReasons.h"
#include "framework/localdb/dtmDBGeral.h"
#include "host/HostApplication.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "toolkit/ErrorReport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using host::HostApplication;
using host::displayAvailable;
using host::HostOptions;
using host::readHostOptions;
using host::applyHostOptions;
using host::HostWindow;
using host::installHostErrorReport;

namespace {

// --exit-when-shown: the start-up measurement. The host ends as soon as the
// first window of its own besides the main window (at launch, the module's
// filter dialog) has painted, printing that window's name and the
// milliseconds since main() began.
class ExitWhenShown : public QObject {
 public:
  ExitWhenShown(QWidget* mainWindow, const QElapsedTimer& clock) : mainWindow_(mainWindow), clock_(clock) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || w == mainWindow_) return false;
    done_ = true;
    const qint64 ms = clock_.elapsed();
    const QString name = w->objectName();
    // Once the paint has reached the screen, not from inside it.
    QTimer::singleShot(0, qApp, [ms, name] {
      std::fprintf(stdout, "mrv-host: %s exibida em %lld ms\n", name.toLocal8Bit().constData(),
                   static_cast<long long>(ms));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
    return false;
  }

 private:
  QWidget* mainWindow_;
  const QElapsedTimer& clock_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QString hint;
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const bool wantsHelp = arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
  if (!wantsHelp && !displayAvailable(&hint)) {
    std::fprintf(stderr, "%s\n", hint.toLocal8Bit().constData());
    return 2;
  }
  if (wantsHelp) qputenv("QT_QPA_PLATFORM", "offscreen");

  HostApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("mrv-host"));

  QStringList hostArguments = app.arguments();
  const bool exitWhenShown = hostArguments.removeAll(QStringLiteral("--exit-when-shown")) > 0;
  HostOptions options = readHostOptions(hostArguments);
  options.helpText.replace(
      QStringLiteral("\nConfiguração:"),
      QStringLiteral("  --exit-when-shown          Sai assim que a primeira janela do módulo (o\n"
                     "                             filtro) é exibida, imprimindo os milissegundos\n"
                     "                             desde o início (medição da partida).\n"
                     "\nConfiguração:"));
  // Help is shown even when a setting is wrong, so that it can tell the right form.
  if (options.showHelp) {
    std::fprintf(stdout, "%s", options.helpText.toLocal8Bit().constData());
    return 0;
  }
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "mrv-host: %s\n", options.error.toLocal8Bit().constData());
    return 2;
  }
  applyHostOptions(options);
  installHostErrorReport();
  // The local database opens on the first query; a wrong name is reported there.
  dtmDBGeral().setDatabase(options.settings.dbDriver, options.settings.dbName);

  HostWindow window;
  try {
    window.loader().load(options.modulePath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mrv-host: %s\n", e.what());
    return 1;
  }
  ExitWhenShown exitFilter(&window, clock);
  if (exitWhenShown) app.installEventFilter(&exitFilter);
  window.showMaximized();
  window.activateWindow();
  QTimer::singleShot(0, &window, [&window] {
    // What a host that died left unsent is offered before the screen opens.
    framework::offerPendingReasons(&window);
    window.openModule();
  });
  return app.exec();
}
