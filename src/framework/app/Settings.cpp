/*
 * Holds one settings object per process, which the readers below consult at every call.
 */
#include "framework/app/Settings.h"

namespace framework {

HostSettings& hostSettings() {
  static HostSettings settings;
  return settings;
}

}  // namespace framework

QString WebURL() { return framework::hostSettings().webUrl; }
QString WebPort() { return framework::hostSettings().webPort; }

// Never empty, whether or not the host set a name or USER exists.
QString UserName() {
  const QString& name = framework::hostSettings().userName;
  if (!name.isEmpty()) return name;
  const QString env = qEnvironmentVariable("USER");
  return env.isEmpty() ? QStringLiteral("usuario") : env;
}
