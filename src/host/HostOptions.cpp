/*
 * Gathers the host's settings from four layers, each over the one before: built-in defaults, the
 * INI file, the environment and the command line. All layers write into one HostOptions, so a
 * source that says nothing leaves the earlier value standing. Values that need checking go through
 * small readers that change the target only when the text is valid and otherwise record a message
 * in the shared error field. Reading changes nothing global; a separate step puts the result in
 * force, and it does not look at the error itself.
 */
#include "host/HostOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace host {

// The generic configuration folder does not include the application's name, so the path stays the
// same whatever name the program sets.
QString defaultIniPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/mrv-host/mrv-host.ini");
}

QString defaultModulePath() {
  const QDir programs(QCoreApplication::applicationDirPath());
  // In the build tree the module is built beside the host; installed, it is in
  // the host's own library folder, found from the program's so that a package
  // unpacked anywhere runs as well.
  const QString beside = programs.filePath(QStringLiteral(MRV_DEFAULT_MODULE));
  // Only the module beside the program is tested for existence. The installed path is returned
  // untested, so a missing module shows up when it is loaded. The application object must exist by
  // now, as Qt needs it to tell the program's folder.
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(programs.filePath(QStringLiteral(MRV_MODULE_DIR "/" MRV_DEFAULT_MODULE)));
}

namespace {

// A time limit: a whole number of milliseconds above zero. A wrong value is
// told (the first one met) rather than taken as no limit at all.
void readMs(const QString& text, const QString& source, int& target, QString& error) {
  // toInt refuses empty text, fractions and numbers too large for an int. " 5000 " gives 5000,
  // while "0", "-1" and "2.5" leave the target as the earlier layer set it.
  bool ok = false;
  const int ms = text.trimmed().toInt(&ok);
  if (ok && ms > 0) {
    target = ms;
  } else if (error.isEmpty()) {
    error = QStringLiteral("Valor inválido em %1: \"%2\". Informe os milissegundos, um número inteiro maior que zero.")
                .arg(source, text);
  }
}

// A locale Qt knows ("pt_BR", "en_US", "C"). An unknown name would quietly
// give the C locale, so it is told instead.
void readLocale(const QString& text, const QString& source, QString& target, QString& error) {
  const QString name = text.trimmed();
  // QLocale answers C both for an unknown name and for a real request for C, so the language alone
  // cannot tell them apart. "pt_BR" passes by its language, "C" and "POSIX" by their spelling, and
  // empty text is refused first.
  const bool known = !name.isEmpty() && (QLocale(name).language() != QLocale::C || name == QLatin1String("C") ||
                                         name == QLatin1String("POSIX"));
  if (known) {
    target = name;
  } else if (error.isEmpty()) {
    error = QStringLiteral("Localidade desconhecida em %1: \"%2\". Use um nome como pt_BR ou en_US.").arg(source, text);
  }
}

// The scheme of the server's address: http (this machine only) or https.
void readProtocol(const QString& text, const QString& source, QString& target, QString& error) {
  // The name is stored trimmed and in lower case, so " HTTPS " becomes "https" and the exact
  // comparison that picks the default port works.
  const QString name = text.trimmed().toLower();
  if (name == QLatin1String("http") || name == QLatin1String("https")) {
    target = name;
  } else if (error.isEmpty()) {
    error = QStringLiteral("Protocolo desconhecido em %1: \"%2\". Use http ou https.").arg(source, text);
  }
}

// The INI file's settings; whether it gives the port.
bool readIniOptions(const QString& iniFile, HostOptions& o) {
  framework::HostSettings& s = o.settings;
  QSettings ini(iniFile, QSettings::IniFormat);
  // The current value is passed as the default, so a missing key, or a missing file, keeps what
  // the settings already hold.
  s.webUrl = ini.value(QStringLiteral("Servidor/WebURL"), s.webUrl).toString();
  // What counts is that the key is there, not what it says: a port written in the file is kept
  // under https even when it equals the built-in default.
  const bool portGiven = ini.contains(QStringLiteral("Servidor/WebPort"));
  s.webPort = ini.value(QStringLiteral("Servidor/WebPort"), s.webPort).toString();
  framework::ServerTransport& t = s.transport;
  // The checked settings are read only when their key is present, because an absent key would
  // reach the reader as empty text and be reported as wrong.
  if (ini.contains(QStringLiteral("Servidor/Protocolo")))
    readProtocol(ini.value(QStringLiteral("Servidor/Protocolo")).toString(),
                 QStringLiteral("Servidor/Protocolo (%1)").arg(iniFile), t.protocol, o.error);
  t.caFile = ini.value(QStringLiteral("Servidor/AutoridadeCertificadora"), t.caFile).toString();
  t.clientCertFile = ini.value(QStringLiteral("Servidor/CertificadoCliente"), t.clientCertFile).toString();
  t.clientKeyFile = ini.value(QStringLiteral("Servidor/ChaveCliente"), t.clientKeyFile).toString();
  // The source names both the key and the file, so the message tells the user where to correct the
  // value.
  auto iniMs = [&](const QString& key, int& target) {
    if (ini.contains(key))
      readMs(ini.value(key).toString(), QStringLiteral("%1 (%2)").arg(key, iniFile), target, o.error);
  };
  iniMs(QStringLiteral("Servidor/TempoConexaoMs"), s.connectTimeoutMs);
  iniMs(QStringLiteral("Servidor/TempoRespostaMs"), s.readTimeoutMs);
  s.dbDriver = ini.value(QStringLiteral("BancoLocal/Driver"), s.dbDriver).toString();
  s.dbName = ini.value(QStringLiteral("BancoLocal/Nome"), s.dbName).toString();
  s.userName = ini.value(QStringLiteral("Usuario/Nome"), s.userName).toString();
  if (ini.contains(QStringLiteral("Regional/Localidade")))
    readLocale(ini.value(QStringLiteral("Regional/Localidade")).toString(),
               QStringLiteral("Regional/Localidade (%1)").arg(iniFile), s.locale, o.error);
  // With no key this is empty, which stands for "not chosen" until the last step of
  // readHostOptions fills in the default module.
  o.modulePath = ini.value(QStringLiteral("Modulo/Caminho")).toString();
  return portGiven;
}

// The environment's settings, over the file's; whether it gives the port.
bool readEnvironmentOptions(HostOptions& o) {
  framework::HostSettings& s = o.settings;
  framework::ServerTransport& t = s.transport;
  // A variable that is set but empty still counts: an empty MRV_CA_FILE clears the path given in
  // the file. For the checked settings, such as the time limits, empty text is an error instead
  // and the earlier value stays.
  auto env = [](const char* name, QString& target) {
    if (qEnvironmentVariableIsSet(name)) target = qEnvironmentVariable(name);
  };
  env("MRV_WEB_URL", s.webUrl);
  env("MRV_WEB_PORT", s.webPort);
  if (qEnvironmentVariableIsSet("MRV_PROTOCOL"))
    readProtocol(qEnvironmentVariable("MRV_PROTOCOL"), QStringLiteral("MRV_PROTOCOL"), t.protocol, o.error);
  env("MRV_CA_FILE", t.caFile);
  env("MRV_CLIENT_CERT", t.clientCertFile);
  env("MRV_CLIENT_KEY", t.clientKeyFile);
  env("MRV_DB_DRIVER", s.dbDriver);
  env("MRV_DB_NAME", s.dbName);
  env("MRV_USER", s.userName);
  env("MRV_MODULE", o.modulePath);
  auto envMs = [&](const char* name, int& target) {
    if (qEnvironmentVariableIsSet(name))
      readMs(qEnvironmentVariable(name), QString::fromLatin1(name), target, o.error);
  };
  envMs("MRV_CONNECT_TIMEOUT_MS", s.connectTimeoutMs);
  envMs("MRV_READ_TIMEOUT_MS", s.readTimeoutMs);
  if (qEnvironmentVariableIsSet("MRV_LOCALE"))
    readLocale(qEnvironmentVariable("MRV_LOCALE"), QStringLiteral("MRV_LOCALE"), s.locale, o.error);

  return qEnvironmentVariableIsSet("MRV_WEB_PORT");
}

// The command line's options, over the rest; `portGiven` when the file or the
// environment gave the port (https then keeps it). False when the line does
// not parse (the reason in o.error).
bool readCommandLineOptions(const QStringList& arguments, const QString& iniFile, bool portGiven, HostOptions& o) {
  framework::HostSettings& s = o.settings;
  framework::ServerTransport& t = s.transport;
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("mrv-host: Aplicação de gestão que carrega módulos de tela."));
  // Help is an ordinary option here, and it only sets a flag. The caller decides whether to show
  // the text and leave.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
  const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Módulo a carregar, Modulo/Caminho (MRV_MODULE; padrão o que está ao lado do programa ou, instalado, o da pasta " MRV_MODULE_DIR ")."), QStringLiteral("caminho"));
  // The defaults in the help come from a fresh HostSettings, not from `s`, which by now may hold
  // the values of the file and the environment.
  const QCommandLineOption url(QStringLiteral("web-url"), QStringLiteral("Endereço do servidor de aplicação, Servidor/WebURL (MRV_WEB_URL; padrão %1).").arg(framework::HostSettings().webUrl), QStringLiteral("host"));
  const QCommandLineOption port(QStringLiteral("web-port"), QStringLiteral("Porta do servidor de aplicação, Servidor/WebPort (MRV_WEB_PORT; padrão %1).").arg(framework::HostSettings().webPort), QStringLiteral("porta"));
  const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("Protocolo do servidor de aplicação, http (só nesta máquina) ou https, Servidor/Protocolo (MRV_PROTOCOL; padrão %1; com https a porta padrão é 443).").arg(framework::HostSettings().transport.protocol), QStringLiteral("http|https"));
  const QCommandLineOption caFile(QStringLiteral("ca-file"), QStringLiteral("Autoridades certificadoras (PEM) que garantem o certificado do servidor de aplicação, Servidor/AutoridadeCertificadora (MRV_CA_FILE; padrão as do sistema)."), QStringLiteral("arquivo"));
  const QCommandLineOption clientCert(QStringLiteral("client-cert"), QStringLiteral("Certificado de cliente (PEM) deste computador, para o servidor que o exige, Servidor/CertificadoCliente (MRV_CLIENT_CERT)."), QStringLiteral("arquivo"));
  const QCommandLineOption clientKey(QStringLiteral("client-key"), QStringLiteral("Chave do certificado de cliente (PEM, sem senha, permissão 0600), Servidor/ChaveCliente (MRV_CLIENT_KEY; padrão a do arquivo do certificado)."), QStringLiteral("arquivo"));
  const QCommandLineOption driver(QStringLiteral("db-driver"), QStringLiteral("Driver QtSql do banco local, BancoLocal/Driver (MRV_DB_DRIVER; padrão %1).").arg(framework::HostSettings().dbDriver), QStringLiteral("driver"));
  const QCommandLineOption db(QStringLiteral("db-name"), QStringLiteral("Banco local das listas de clientes e serviços, aberto só para leitura, BancoLocal/Nome (MRV_DB_NAME)."), QStringLiteral("nome"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuário das opções salvas, Usuario/Nome (MRV_USER; padrão o usuário do sistema)."), QStringLiteral("nome"));
  const QCommandLineOption connectTimeout(QStringLiteral("connect-timeout-ms"), QStringLiteral("Tempo máximo para conectar ao servidor de aplicação, em ms, Servidor/TempoConexaoMs (MRV_CONNECT_TIMEOUT_MS; padrão %1).").arg(framework::HostSettings().connectTimeoutMs), QStringLiteral("ms"));
  const QCommandLineOption readTimeout(QStringLiteral("read-timeout-ms"), QStringLiteral("Tempo máximo de espera pela resposta de cada chamada ao servidor de aplicação, em ms, Servidor/TempoRespostaMs (MRV_READ_TIMEOUT_MS; padrão %1).").arg(framework::HostSettings().readTimeoutMs), QStringLiteral("ms"));
  const QCommandLineOption locale(QStringLiteral("locale"), QStringLiteral("Localidade dos números mostrados e digitados, como pt_BR (1.234,50) ou en_US (1,234.50), Regional/Localidade (MRV_LOCALE; padrão %1, seja qual for a do sistema).").arg(framework::HostSettings().locale), QStringLiteral("nome"));
  p.addOptions({help, module, url, port, protocol, caFile, clientCert, clientKey, driver, db, user, connectTimeout,
                readTimeout, locale});
  // parse() only reports, where process() would end the program by itself. It skips the first
  // argument as the program's name. A failure replaces any error noted from the file or the
  // environment, and no option of the line is applied.
  if (!p.parse(arguments)) {
    o.error = p.errorText();
    return false;
  }
  o.helpText = p.helpText() + QStringLiteral("\nConfiguração: ") + iniFile +
               QStringLiteral(" (seções Servidor, BancoLocal, Usuario, Modulo, Regional).\n");
  o.showHelp = p.isSet(help);
  if (p.isSet(module)) o.modulePath = p.value(module);
  if (p.isSet(url)) s.webUrl = p.value(url);
  if (p.isSet(port)) s.webPort = p.value(port);
  portGiven = portGiven || p.isSet(port);
  // The readers keep the first error, and a good value here does not clear it: a wrong protocol in
  // the file is still reported after a valid --protocol.
  if (p.isSet(protocol)) readProtocol(p.value(protocol), QStringLiteral("--protocol"), t.protocol, o.error);
  if (p.isSet(caFile)) t.caFile = p.value(caFile);
  if (p.isSet(clientCert)) t.clientCertFile = p.value(clientCert);
  if (p.isSet(clientKey)) t.clientKeyFile = p.value(clientKey);
  // This must follow both the port and the protocol options, since either may come from any layer.
  // Protocol https with no port anywhere gives 443; with MRV_WEB_PORT at 8443 it stays 8443. A
  // --protocol http over the file's https leaves the port alone.
  if (t.protocol == QLatin1String("https") && !portGiven) s.webPort = QStringLiteral("443");
  if (p.isSet(driver)) s.dbDriver = p.value(driver);
  if (p.isSet(db)) s.dbName = p.value(db);
  if (p.isSet(user)) s.userName = p.value(user);
  if (p.isSet(connectTimeout))
    readMs(p.value(connectTimeout), QStringLiteral("--connect-timeout-ms"), s.connectTimeoutMs, o.error);
  if (p.isSet(readTimeout)) readMs(p.value(readTimeout), QStringLiteral("--read-timeout-ms"), s.readTimeoutMs, o.error);
  if (p.isSet(locale)) readLocale(p.value(locale), QStringLiteral("--locale"), s.locale, o.error);
  return true;
}

}  // namespace

// An empty iniPath means the user's default file. The caller should look at the error before using
// the result, since the values that passed are filled in even when another was refused.
HostOptions readHostOptions(const QStringList& arguments, const QString& iniPath) {
  HostOptions o;
  const QString iniFile = iniPath.isEmpty() ? defaultIniPath() : iniPath;
  bool portGiven = readIniOptions(iniFile, o);
  // The call stands on the left of the "or" on purpose of order: the other way round, a port in
  // the file would short-circuit it and the environment would never be read.
  portGiven = readEnvironmentOptions(o) || portGiven;
  // On this early return the module path may still be empty, because the default is filled in only
  // below.
  if (!readCommandLineOptions(arguments, iniFile, portGiven, o)) return o;
  // Testing at the end lets an empty value from any layer, such as an empty MRV_MODULE, fall back
  // to the default module too.
  if (o.modulePath.isEmpty()) o.modulePath = defaultModulePath();
  return o;
}

// Call this before creating anything that formats numbers: the default locale reaches only the
// QLocale objects default-constructed afterwards, and those made earlier keep the old one. The
// shared settings are replaced as a whole, not merged.
void applyHostOptions(const HostOptions& options) {
  framework::hostSettings() = options.settings;
  QLocale::setDefault(QLocale(options.settings.locale));
}

}  // namespace host
