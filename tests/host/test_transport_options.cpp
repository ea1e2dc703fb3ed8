// The host's settings for reaching the server over HTTPS: the INI file, the
// environment and the command line, in that order of precedence; port 443
// when HTTPS is chosen and no port is given anywhere.
#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using host::HostOptions;
using host::readHostOptions;

namespace {

// Each test writes its own INI file into the fixture's temporary folder, passes its path to
// readHostOptions with a command line, and checks the settings that come back. Environment
// variables are the one source shared by the whole process, so they need clearing between tests.
class TransportOptions : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"MRV_PROTOCOL", "MRV_CA_FILE", "MRV_CLIENT_CERT", "MRV_CLIENT_KEY", "MRV_WEB_PORT"})
      qunsetenv(name);
  }
  // Every call reuses the same path and truncates it, so a case sees only its own text. The QFile
  // closes on return, which flushes the text before the caller reads the path.
  QString ini(const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("mrv-host.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
  }
  // The program name goes in front because readHostOptions takes the full argument list, as main
  // receives it.
  static HostOptions read(const QString& ini, QStringList args = {}) {
    args.prepend(QStringLiteral("mrv-host"));
    return readHostOptions(args, ini);
  }
  QTemporaryDir dir;
};

TEST_F(TransportOptions, HttpsWithoutAPortTakes443AndAGivenPortStays) {
  const struct {
    const char* what;
    QByteArray ini;
    const char* envPort;
    QStringList args;
    const char* port;
  } cases[] = {
      {"in the file, no port", "[Servidor]\nWebURL=mrv.interno\nProtocolo=https\n", nullptr, {}, "443"},
      {"on the command line, no port", "", nullptr, {QStringLiteral("--protocol"), QStringLiteral("https")}, "443"},
      {"upper case", "[Servidor]\nProtocolo=HTTPS\n", nullptr, {}, "443"},
      {"port in the file", "[Servidor]\nProtocolo=https\nWebPort=8443\n", nullptr, {}, "8443"},
      {"port in the environment", "[Servidor]\nProtocolo=https\n", "9443", {}, "9443"},
      {"port on the command line", "", nullptr,
       {QStringLiteral("--protocol"), QStringLiteral("https"), QStringLiteral("--web-port"), QStringLiteral("7443")}, "7443"},
      {"plain HTTP keeps its default", "", nullptr, {}, "8052"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for this case alone and removed straight after the read. Otherwise the 9443 of one case
    // would reach the next ones, such as the plain HTTP case that expects 8052.
    if (c.envPort) qputenv("MRV_WEB_PORT", c.envPort);
    const HostOptions o = read(ini(c.ini), c.args);
    qunsetenv("MRV_WEB_PORT");
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.settings.webPort, QLatin1String(c.port));
  }
}

TEST_F(TransportOptions, CommandLineOverridesEnvironmentOverridesIni) {
  const QString file = ini("[Servidor]\nProtocolo=https\nAutoridadeCertificadora=/ini/ca.crt\n"
                           "CertificadoCliente=/ini/host.crt\nChaveCliente=/ini/host.key\n");
  HostOptions o = read(file);
  EXPECT_EQ(o.settings.transport.protocol, QStringLiteral("https"));
  EXPECT_EQ(o.settings.transport.caFile, QStringLiteral("/ini/ca.crt"));
  EXPECT_EQ(o.settings.transport.clientCertFile, QStringLiteral("/ini/host.crt"));
  EXPECT_EQ(o.settings.transport.clientKeyFile, QStringLiteral("/ini/host.key"));

  qputenv("MRV_CA_FILE", "/env/ca.crt");
  qputenv("MRV_CLIENT_CERT", "/env/host.crt");
  qputenv("MRV_CLIENT_KEY", "/env/host.key");
  // The client key is now given in all three places and the command line's /cli/host.key wins. The
  // authority and the certificate are in the file and the environment only, so the /env paths win.
  o = read(file, {QStringLiteral("--client-key"), QStringLiteral("/cli/host.key")});
  EXPECT_EQ(o.settings.transport.caFile, QStringLiteral("/env/ca.crt"));
  EXPECT_EQ(o.settings.transport.clientCertFile, QStringLiteral("/env/host.crt"));
  EXPECT_EQ(o.settings.transport.clientKeyFile, QStringLiteral("/cli/host.key"));

  qputenv("MRV_PROTOCOL", "http");
  // MRV_CA_FILE is still set from the step above, so --ca-file has to beat both it and the file.
  // MRV_PROTOCOL turns the file's https into http, and the default port follows the resulting
  // protocol: 8052, not 443.
  o = read(file, {QStringLiteral("--ca-file"), QStringLiteral("/cli/ca.crt")});
  EXPECT_EQ(o.settings.transport.protocol, QStringLiteral("http"));
  EXPECT_EQ(o.settings.transport.caFile, QStringLiteral("/cli/ca.crt"));
  EXPECT_EQ(o.settings.webPort, QStringLiteral("8052"));
}

TEST_F(TransportOptions, UnknownProtocolIsRefused) {
  // The INI is empty, so the option is the only source of the bad value; the message must name
  // that option and quote the value.
  const HostOptions o = read(ini(""), {QStringLiteral("--protocol"), QStringLiteral("ftp")});
  EXPECT_EQ(o.error, QStringLiteral("Protocolo desconhecido em --protocol: \"ftp\". Use http ou https."));
}

TEST(HostProgram, HelpListsTheTransportSettings) {
  QProcess host;
  host.start(QStringLiteral(MRV_HOST_EXE), {QStringLiteral("--help")});
  ASSERT_TRUE(host.waitForFinished(30000));
  // Only standard output is searched, so help text written to standard error would fail here.
  const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
  for (const char* option : {"--protocol", "--ca-file", "--client-cert", "--client-key", "MRV_PROTOCOL", "Protocolo",
                             "AutoridadeCertificadora", "CertificadoCliente", "ChaveCliente", "443"})
    EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
}

}  // namespace
