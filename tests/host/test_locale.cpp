// The host's locale: pt-BR numbers on a machine set to anything else, unless
// the host's settings name another locale. Through the real host window and
// module, the totals under the inquiry's grid after a confirmed filter.
#include "framework/app/Settings.h"
#include "framework/widgets/TDateEditPlus.h"
#include "host/HostOptions.h"
#include "host/HostWindow.h"
#include "support/ModalHelpers.h"
#include "support/ServerProcess.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

using host::HostOptions;
using host::readHostOptions;
using host::applyHostOptions;
using host::HostWindow;

using testsupport::runWhen;
using testsupport::visibleWindow;

namespace {

// Restores what a test changes of the process: the default locale and the
// host's settings.
struct Restore {
  // A default-constructed QLocale copies the default in force at that moment, so a Restore has to
  // be created before the first QLocale::setDefault of a test.
  QLocale locale;
  framework::HostSettings settings = framework::hostSettings();
  ~Restore() {
    QLocale::setDefault(locale);
    framework::hostSettings() = settings;
  }
};

// Checks the order of precedence by adding one source at a time and leaving the weaker ones in
// place: pt_BR with no source, de_DE from the file, en_US from the environment over the file, then
// C from the command line over both.
TEST(HostOptions, TheLocaleIsPtBrUnlessTheSettingsNameAnother) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("mrv-host.ini"));
  // An ASSERT needs a void function and leaves only this lambda when it fails, not the test. The
  // file closes when f goes out of scope, so the text is on disk before the next readHostOptions.
  auto writeIni = [&](const QByteArray& text) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  const QStringList bare{QStringLiteral("mrv-host")};
  // The file does not exist yet, so this also covers a missing settings file.
  EXPECT_EQ(readHostOptions(bare, ini).settings.locale, QStringLiteral("pt_BR"));
  writeIni("[Regional]\nLocalidade=de_DE\n");
  EXPECT_EQ(readHostOptions(bare, ini).settings.locale, QStringLiteral("de_DE"));
  qputenv("MRV_LOCALE", "en_US");
  EXPECT_EQ(readHostOptions(bare, ini).settings.locale, QStringLiteral("en_US"));
  EXPECT_EQ(readHostOptions(bare + QStringList{QStringLiteral("--locale"), QStringLiteral("C")}, ini).settings.locale,
            QStringLiteral("C"));
  // The environment outranks the file, so en_US left here would take the place of the bad name
  // that the next step writes to the file.
  qunsetenv("MRV_LOCALE");

  // A name Qt does not know would quietly give the C locale.
  writeIni("[Regional]\nLocalidade=marciano\n");
  EXPECT_TRUE(readHostOptions(bare, ini).error.startsWith(QStringLiteral("Localidade desconhecida em Regional/Localidade")));
  // Emptied so that the error below can come only from --locale; the message has to name the
  // source that held the bad name.
  writeIni({});
  const HostOptions o = readHostOptions(bare + QStringList{QStringLiteral("--locale"), QStringLiteral("xx_ZZ")}, ini);
  EXPECT_EQ(o.error, QStringLiteral("Localidade desconhecida em --locale: \"xx_ZZ\". Use um nome como pt_BR ou en_US."));
}

TEST(HostLocale, TotalsShowTheHostsLocaleWhateverTheMachinesIs) {
  testsupport::ServerProcess server;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // Created before the loop changes anything; its destructor also runs when an ASSERT leaves the
  // test early.
  const Restore restore;

  struct Case {
    QLocale machine;  // what Qt takes from the machine's settings
    QStringList arguments;
    const char* value;  // a total of thousands as the line must show it
    const char* count;  // the row count of 1.234 (or more) rows' grouping
  };
  // "1.234,50" / "1,234.50": a sum of thousands with cents.
  const char* ptValue = "^\\d{1,3}(\\.\\d{3})+,\\d{2}$";
  // At least one thousands group is required in both patterns: "1,234.50" matches here, while
  // "234.50" fails because it would not show which grouping was used.
  const char* enValue = "^\\d{1,3}(,\\d{3})+\\.\\d{2}$";
  // In each case the machine's locale differs from the expected one, so a host that merely kept
  // the machine's would fail: the C locale writes 1234 ungrouped, the American one writes 1,234,
  // and the Brazilian one is paired with --locale en_US.
  const Case cases[] = {
      {QLocale::c(), {}, ptValue, "1.234"},
      {QLocale(QLocale::English, QLocale::UnitedStates), {}, ptValue, "1.234"},
      {QLocale(QLocale::Portuguese, QLocale::Brazil), {QStringLiteral("--locale"), QStringLiteral("en_US")}, enValue,
       "1,234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine.name().toStdString() + " " + c.arguments.join(' ').toStdString());
    // Plays the machine's locale, so it must come before applyHostOptions, which has to replace
    // it.
    QLocale::setDefault(c.machine);
    const HostOptions options =
        readHostOptions(QStringList{QStringLiteral("mrv-host"), QStringLiteral("--web-url"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("--web-port"), server.portText()} +
                            c.arguments,
                        config.filePath(QStringLiteral("mrv-host.ini")));
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    applyHostOptions(options);
    // The row count goes through the same locale.
    EXPECT_EQ(QLocale().toString(1234).toStdString(), c.count);

    QStringList errors;
    // The reporter holds a reference to errors, so it is cleared below before that list goes out
    // of scope.
    toolkit::setErrorReporter([&](const QString& m) { errors << m; });
    auto window = std::make_unique<HostWindow>();
    window->show();
    toolkit::activateNow(window.get());
    window->loader().load(QStringLiteral(MRV_MODULE_FILE));
    // Set up before openModule, because the filter dialog is answered while that call runs and the
    // totals are read right after it.
    runWhen([] { return visibleWindow(QStringLiteral("frmFiltroContResc")) != nullptr; },
            [] {
              QWidget* d = visibleWindow(QStringLiteral("frmFiltroContResc"));
              d->findChild<TDateEditPlus*>(QStringLiteral("depDtRescIni"))->SetDate(2);       // 01/01/1900
              d->findChild<TDateEditPlus*>(QStringLiteral("depDtRescFin"))->SetDate(109574);  // 31/12/2199
              d->findChild<QToolButton*>(QStringLiteral("sbtConfirma"))->click();
            },
            10000, [] {
              if (QWidget* d = visibleWindow(QStringLiteral("frmFiltroContResc"))) d->hide();
            });
    window->openModule();
    QString totals;
    // If the inquiry's window is not found, totals stays empty and the count of sums at the end
    // fails.
    for (QMdiSubWindow* sub : window->mdiArea()->subWindowList())
      if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmConsContResc"))
        totals = sub->widget()->findChild<QLabel*>(QStringLiteral("lblTotais"))->text();
    // The window goes and pending events run while the reporter is still set, so an error raised
    // during teardown is also collected.
    window.reset();
    QApplication::processEvents();
    toolkit::setErrorReporter({});

    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // Captures what follows the colon up to the next blank: "Vr. X: 1.234,50" gives "1.234,50".
    static const QRegularExpression sums(QStringLiteral("Vr\\.[^:]+: (\\S+)"));
    int seen = 0;
    for (auto it = sums.globalMatch(totals); it.hasNext(); ++seen) {
      const QString value = it.next().captured(1);
      EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.value)).match(value).hasMatch())
          << value.toStdString() << " in " << totals.toStdString();
    }
    // Without this count, a label with no sums would pass, since the loop would check nothing.
    EXPECT_EQ(seen, 2) << totals.toStdString();
  }
}

}  // namespace
