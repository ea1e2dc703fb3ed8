/*
 * Holds the one process-wide settings object, created on first use and handed out by reference; an
 * empty user name falls back to $USER, then to a fixed name.
 */
#include "framework/Settings.h"

HostSettings& hostSettings() {
  static HostSettings settings;
  return settings;
}

QString WebURL() { return hostSettings().webUrl; }
QString WebPort() { return hostSettings().webPort; }

QString UserName() {
  const QString& name = hostSettings().userName;
  if (!name.isEmpty()) return name;
  const QString env = qEnvironmentVariable("USER");
  return env.isEmpty() ? QStringLiteral("usuario") : env;
}
