// The host's settings: an INI file in the user's config folder
// (~/.config/mrv-host/mrv-host.ini), overridden by environment variables,
// overridden in turn by the command line.
#pragma once

#include "framework/app/Settings.h"

#include <QString>
#include <QStringList>

namespace host {

struct HostOptions {
  framework::HostSettings settings;
  QString modulePath;
  bool showHelp = false;
  QString helpText;
  QString error;  // a command line that does not parse
};

// Reads the three sources in order; `arguments` is the full command line.
HostOptions readHostOptions(const QStringList& arguments, const QString& iniPath = {});

// Makes the options the running host's: its settings, and their locale the
// application's default one.
void applyHostOptions(const HostOptions& options);

QString defaultIniPath();
QString defaultModulePath();

}  // namespace host
