#include "host/HostApplication.h"

#include "host/ProgramIcon.h"
#include "toolkit/ErrorReport.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace host {

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt's own dialogs (files, colours, standard buttons) speak the user's
  // language too; without the translations installed they stay in English.
  auto* translator = new QTranslator(this);
  if (translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(translator);
  setProgramIdentity();  // the program's icon on every window, not Qt's logo
}

// Qt delivers events through this method, so one catch here covers the handlers; false tells Qt
// that the event was not handled.
bool HostApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    toolkit::reportException(std::current_exception());
    return false;
  }
}

bool displayAvailable(QString* hint) {
  // Only the variables' presence is tested: no connection to a display is tried.
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return true;
  if (hint)
    *hint = QStringLiteral(
        "mrv-host: Nenhum display gráfico encontrado (DISPLAY vazio). Rode sob um servidor X, por exemplo com "
        "xvfb-run -a scripts/demo, ou defina QT_QPA_PLATFORM=offscreen.");
  return false;
}

}  // namespace host
