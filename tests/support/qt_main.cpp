// Test entry for the Qt layers: one QApplication for the whole executable,
// on the offscreen platform unless the caller chose another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Each test program keeps the user's data (the journal of reasons not yet
  // stored) in a folder of its own, so that what one leaves is never offered
  // to the hosts another starts; a program a test starts as a part of itself
  // (MRV_TEST_SHARED_DATA) shares its parent's.
  QTemporaryDir data;
  if (qEnvironmentVariableIsEmpty("MRV_TEST_SHARED_DATA")) qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
