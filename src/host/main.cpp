// mrv-host: the host desktop application. Loads the screen module and calls
// its entry once at start; the "Módulos" menu calls it again.
#include "framework/Settings.h"
#include "framework/dtmDBGeral.h"
#include "host/HostApplication.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "toolkit/ErrorReport.h"

#include <QLocale>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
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
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

  const HostOptions options = readHostOptions(app.arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "mrv-host: %s\n", options.error.toLocal8Bit().constData());
    return 2;
  }
  if (options.showHelp) {
    std::fprintf(stdout, "%s", options.helpText.toLocal8Bit().constData());
    return 0;
  }
  hostSettings() = options.settings;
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
  window.showMaximized();
  window.activateWindow();
  QTimer::singleShot(0, &window, [&window] { window.openModule(); });
  return app.exec();
}
