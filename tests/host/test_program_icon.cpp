// The program's own icon: the host's window carries it (not Qt's logo), and
// the desktop entry names the icon the package installs.
#include "host/HostWindow.h"
#include "host/ProgramIcon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>

namespace {

QImage at32(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(ProgramIcon, TheWindowAndTheDesktopEntryCarryTheProgramsIcon) {
  host::setProgramIdentity();
  host::HostWindow window;
  ASSERT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(at32(window.windowIcon()), at32(host::programIcon()));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("mrv-host"));

  QFile entry(QStringLiteral(MRV_SOURCE_DIR "/deploy/desktop/mrv-host.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')).contains(QStringLiteral("Icon=mrv-host")));
  EXPECT_TRUE(QFile::exists(QStringLiteral(MRV_SOURCE_DIR "/deploy/icons/mrv-host.svg")));
}

}  // namespace
