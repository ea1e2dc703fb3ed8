#include "host/HostOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

QString defaultIniPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/mrv-host/mrv-host.ini");
}

QString defaultModulePath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MRV_DEFAULT_MODULE));
}

HostOptions readHostOptions(const QStringList& arguments, const QString& iniPath) {
  HostOptions o;
  HostSettings& s = o.settings;

  // 1. The INI file.
  QSettings ini(iniPath.isEmpty() ? defaultIniPath() : iniPath, QSettings::IniFormat);
  s.webUrl = ini.value(QStringLiteral("Servidor/WebURL"), s.webUrl).toString();
  s.webPort = ini.value(QStringLiteral("Servidor/WebPort"), s.webPort).toString();
  s.connectTimeoutMs = ini.value(QStringLiteral("Servidor/TempoConexaoMs"), s.connectTimeoutMs).toInt();
  s.readTimeoutMs = ini.value(QStringLiteral("Servidor/TempoRespostaMs"), s.readTimeoutMs).toInt();
  s.dbDriver = ini.value(QStringLiteral("BancoLocal/Driver"), s.dbDriver).toString();
  s.dbName = ini.value(QStringLiteral("BancoLocal/Nome"), s.dbName).toString();
  s.userName = ini.value(QStringLiteral("Usuario/Nome"), s.userName).toString();
  o.modulePath = ini.value(QStringLiteral("Modulo/Caminho")).toString();

  // 2. The environment.
  auto env = [](const char* name, QString& target) {
    if (qEnvironmentVariableIsSet(name)) target = qEnvironmentVariable(name);
  };
  env("MRV_WEB_URL", s.webUrl);
  env("MRV_WEB_PORT", s.webPort);
  env("MRV_DB_DRIVER", s.dbDriver);
  env("MRV_DB_NAME", s.dbName);
  env("MRV_USER", s.userName);
  env("MRV_MODULE", o.modulePath);

  // 3. The command line.
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("mrv-host: aplicação de gestão que carrega módulos de tela."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
  const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Módulo a carregar (padrão: o instalado ao lado do programa; MRV_MODULE)."), QStringLiteral("caminho"));
  const QCommandLineOption url(QStringLiteral("web-url"), QStringLiteral("Endereço do servidor de aplicação, WebURL (MRV_WEB_URL)."), QStringLiteral("host"));
  const QCommandLineOption port(QStringLiteral("web-port"), QStringLiteral("Porta do servidor de aplicação, WebPort (MRV_WEB_PORT)."), QStringLiteral("porta"));
  const QCommandLineOption driver(QStringLiteral("db-driver"), QStringLiteral("Driver QtSql do banco local (MRV_DB_DRIVER; padrão QSQLITE)."), QStringLiteral("driver"));
  const QCommandLineOption db(QStringLiteral("db-name"), QStringLiteral("Banco local das listas de clientes e serviços, aberto só para leitura (MRV_DB_NAME)."), QStringLiteral("nome"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuário das opções salvas (MRV_USER; padrão o usuário do sistema)."), QStringLiteral("nome"));
  const QCommandLineOption connectTimeout(QStringLiteral("connect-timeout-ms"), QStringLiteral("Tempo máximo de conexão ao servidor, em ms."), QStringLiteral("ms"));
  const QCommandLineOption readTimeout(QStringLiteral("read-timeout-ms"), QStringLiteral("Tempo máximo de resposta do servidor, em ms."), QStringLiteral("ms"));
  p.addOptions({help, module, url, port, driver, db, user, connectTimeout, readTimeout});
  if (!p.parse(arguments)) {
    o.error = p.errorText();
    return o;
  }
  o.helpText = p.helpText() + QStringLiteral("\nConfiguração: ") + (iniPath.isEmpty() ? defaultIniPath() : iniPath) +
               QStringLiteral(" (seções Servidor, BancoLocal, Usuario, Modulo).\n");
  o.showHelp = p.isSet(help);
  if (p.isSet(module)) o.modulePath = p.value(module);
  if (p.isSet(url)) s.webUrl = p.value(url);
  if (p.isSet(port)) s.webPort = p.value(port);
  if (p.isSet(driver)) s.dbDriver = p.value(driver);
  if (p.isSet(db)) s.dbName = p.value(db);
  if (p.isSet(user)) s.userName = p.value(user);
  if (p.isSet(connectTimeout)) s.connectTimeoutMs = p.value(connectTimeout).toInt();
  if (p.isSet(readTimeout)) s.readTimeoutMs = p.value(readTimeout).toInt();
  if (o.modulePath.isEmpty()) o.modulePath = defaultModulePath();
  return o;
}
