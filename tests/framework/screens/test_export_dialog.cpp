// The export's save dialog: it starts in the user's documents folder (or the
// folder the user last exported to, kept in their config) with a name made of
// the screen code, the tab and the date; its list of files reads as a
// Brazilian reads it.
#include "fixtures/grid_screen.h"
#include "framework/app/Settings.h"
#include "framework/export/FileListLook.h"
#include "support/ModalHelpers.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QLineEdit>
#include <QTest>

using gridtest::Screen;

namespace {

class ExportDialog : public ::testing::Test {
 protected:
  // A home and a config folder of the test's own; the desktop's folders file
  // names the documents folder as a Brazilian desktop does.
  void SetUp() override {
    savedHome_ = qgetenv("HOME");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    dirs.close();
    framework::hostSettings().userName = QStringLiteral("ana");
  }
  void TearDown() override {
    qputenv("HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    framework::hostSettings().userName.clear();
  }

  struct Seen {
    QString folder, name;
  };
  // Runs the export command; inside the dialog, notes where it starts and
  // what it proposes, then saves to `target` (or cancels when empty).
  Seen exportFrom(Screen& screen, const QString& target) {
    Seen seen;
    testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("dlgExportar")) != nullptr; }, [&] {
      auto* dialog = static_cast<QFileDialog*>(testsupport::visibleWindow(QStringLiteral("dlgExportar")));
      seen.folder = dialog->directory().absolutePath();
      seen.name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      if (target.isEmpty()) {
        dialog->reject();
        return;
      }
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    screen.form->mnuExportar->trigger();
    return seen;
  }

  QTemporaryDir home, config;
  QByteArray savedHome_, savedConfig_;
};

TEST_F(ExportDialog, StartsInTheDocumentsFolderWithTheScreenTabAndDateThenInTheLastFolderKeptPerUser) {
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  const QString documents = home.filePath(QStringLiteral("Documentos"));
  const QString elsewhere = home.filePath(QStringLiteral("relatorios"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  {
    Screen screen(QStringLiteral("MRV52800"));
    screen.load();
    screen.form->pgcPadrao->setTabText(0, QStringLiteral("Serviço"));
    const Seen first = exportFrom(screen, elsewhere + QStringLiteral("/servicos.xlsx"));
    EXPECT_EQ(first.folder, documents) << "created where it was missing";
    EXPECT_EQ(first.name, QStringLiteral("MRV52800 - Serviço - %1.xlsx").arg(today));
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/servicos.xlsx")));
  }
  // A new screen (as after the host is started again) starts where the user
  // last saved: the folder is in the user's config, not in memory.
  EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).contains(QStringLiteral("mrv-host")));
  {
    Screen screen(QStringLiteral("MRV52800"));
    screen.load();
    screen.form->pgcPadrao->setTabText(0, QStringLiteral("Linha de Produto"));
    const Seen again = exportFrom(screen, QString());
    EXPECT_EQ(again.folder, elsewhere);
    EXPECT_EQ(again.name, QStringLiteral("MRV52800 - Linha de Produto - %1.xlsx").arg(today));
    // Another user starts in the documents folder.
    framework::hostSettings().userName = QStringLiteral("bia");
    EXPECT_EQ(exportFrom(screen, QString()).folder, documents);
    // A kept folder that is gone: the documents folder again.
    framework::hostSettings().userName = QStringLiteral("ana");
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(exportFrom(screen, QString()).folder, documents);
  }
}

// A file's date in the application's locale whatever the system's (C here),
// and every title of the list whole.
TEST_F(ExportDialog, TheListShowsDatesInPortugueseAndEveryTitleWhole) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  const QString documents = home.filePath(QStringLiteral("Documentos"));
  ASSERT_TRUE(QDir().mkpath(documents));
  QFile old(documents + QStringLiteral("/antigo.xlsx"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  const QDateTime when(QDate(2026, 3, 5), QTime(14, 30));
  ASSERT_TRUE(old.setFileTime(when, QFileDevice::FileModificationTime));
  old.close();

  Screen screen(QStringLiteral("MRV52800"));
  screen.load();
  QString shown;
  QStringList cut;
  auto tree = [] {
    QWidget* d = testsupport::visibleWindow(QStringLiteral("dlgExportar"));
    return d ? d->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
  };
  auto fileIndex = [&](QTreeView* t) {
    auto* files = qobject_cast<QFileSystemModel*>(t->model());
    return files ? files->index(documents + QStringLiteral("/antigo.xlsx"), 3) : QModelIndex();
  };
  testsupport::runWhen([&] { return tree() && fileIndex(tree()).isValid() && !fileIndex(tree()).data().toString().isEmpty(); },
                       [&] {
                         QTreeView* t = tree();
                         auto* dates = dynamic_cast<framework::FileDateDelegate*>(t->itemDelegate());
                         shown = dates ? dates->textOf(fileIndex(t)) : QStringLiteral("(sem delegado)");
                         QHeaderView* header = t->header();
                         for (int i = 0; i < header->count(); ++i) {
                           const QString title = t->model()->headerData(i, Qt::Horizontal).toString();
                           if (header->sectionSize(i) < header->fontMetrics().horizontalAdvance(title)) cut << title;
                         }
                         static_cast<QFileDialog*>(testsupport::visibleWindow(QStringLiteral("dlgExportar")))->reject();
                       });
  screen.form->mnuExportar->trigger();
  QLocale::setDefault(saved);
  EXPECT_EQ(shown, QLocale(QLocale::Portuguese, QLocale::Brazil).toString(when, QLocale::ShortFormat));
  EXPECT_TRUE(shown.startsWith(QStringLiteral("05/03/2026"))) << shown.toStdString();
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
