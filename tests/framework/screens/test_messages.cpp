// The framework's own messages, as the user reads them in the error report:
// each failure made for real, its text in one voice (a capital first letter,
// one full stop at the end, "banco local" for the local database) and, where
// the text is ours alone, exactly.
#include "framework/localdb/TADOIBQuery.h"
#include "framework/localdb/dtmDBGeral.h"
#include "framework/screens/OptionList.h"
#include "support/ErrorMessage.h"
#include "toolkit/ErrorReport.h"
#include "toolkit/RecordSet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

using testsupport::messageOf;

// One way to provoke a failure and the text it must produce; the loop at the end of the test runs
// every row through the same checks.
struct Case {
  const char* what;
  std::function<void()> fail;
  QString starts;  // our part of the text; a driver's reason may follow it
  bool exact;      // nothing follows
};

TEST(Messages, TheFrameworksFailuresReadAsOneVoice) {
  QTemporaryDir dir;
  // The parent folder is never created. A missing file alone would not do, because SQLite creates
  // one when it opens the path.
  const QString missing = dir.filePath(QStringLiteral("nao-existe/banco.db"));
  const QString folder = dir.filePath(QStringLiteral("uma-pasta"));
  QDir().mkpath(folder);
  // A plain file that the save case uses as if it were a folder, so nothing can be created beneath
  // it.
  const QString aFile = dir.filePath(QStringLiteral("um-arquivo"));
  {
    QFile f(aFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const QString local = dir.filePath(QStringLiteral("local.db"));
  {
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));  // an empty file is an empty SQLite database
  }

  // The lambdas run later, in the loop, and some capture the paths by reference, so those locals
  // must stay in this scope. The database settings outlast a call, so each database case sets its
  // own before it fails.
  const std::vector<Case> cases{
      {"no local database",
       [] {
         dtmDBGeral().setDatabase(QString(), QString());
         dtmDBGeral().database();
       },
       QStringLiteral("O banco local não foi configurado."), true},
      {"a driver Qt lacks",
       [] {
         dtmDBGeral().setDatabase(QStringLiteral("QNAOEXISTE"), QStringLiteral("x"));
         dtmDBGeral().database();
       },
       QStringLiteral("O driver \"QNAOEXISTE\" do banco local não está disponível."), true},
      {"a local database that does not open",
       [&] {
         dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), missing);
         dtmDBGeral().database();
       },
       QStringLiteral("Não foi possível abrir o banco local \"%1\": ").arg(missing), false},
      {"a query the local database refuses",
       [&] {
         // The empty file opens as a valid database, so the failure comes from the missing table
         // NADA and not from the connection.
         dtmDBGeral().setDatabase(QStringLiteral("QSQLITE"), local);
         TADOIBQuery query;
         query.SQL = QStringList{QStringLiteral("SELECT * FROM NADA")};
         query.Open();
       },
       QStringLiteral("Erro ao consultar o banco local: "), false},
      {"saved options that cannot be read",
       [&] { framework::OptionList().loadFromFile(folder); },
       QStringLiteral("Não foi possível ler as opções salvas em \"%1\": ").arg(folder), false},
      {"options that cannot be saved",
       [&] { framework::OptionList().saveToFile(aFile + QStringLiteral("/opcoes.txt")); },
       QStringLiteral("Não foi possível salvar as opções em \"%1/opcoes.txt\": ").arg(aFile), false},
      {"a typed number that is none",
       [] {
         // The field holds text, so "doze" loads without complaint and only asFloat() has to
         // convert it. The label "Valor" differs from the name "VALOR" to show that the message
         // quotes the label.
         toolkit::RecordSet set;
         set.addField(QStringLiteral("VALOR"), wire::FieldKind::String);
         set.fieldByName(QStringLiteral("VALOR")).setDisplayLabel(QStringLiteral("Valor"));
         toolkit::RecordSet::Loader load(set);
         load.fields({{"VALOR", wire::FieldKind::String}});
         load.beginRow();
         load.string(0, "doze");
         load.endRow();
         load.commit();
         set.fieldByName(QStringLiteral("VALOR")).asFloat();
       },
       QStringLiteral("O valor 'doze' não é um número válido para o campo 'Valor'."), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString m = messageOf(c.fail);
    // The strict size comparison demands a reason after our prefix: "Erro ao consultar o banco
    // local: " with nothing behind it fails.
    if (c.exact)
      EXPECT_EQ(m.toStdString(), c.starts.toStdString());
    else
      EXPECT_TRUE(m.startsWith(c.starts) && m.size() > c.starts.size()) << m.toStdString();
    // Stops the test here, since front() on an empty QString is undefined.
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.front().isUpper()) << m.toStdString();
    // A driver's reason may bring its own full stop; adding ours to "reason." would give
    // "reason..", which the second half rejects.
    EXPECT_TRUE(m.endsWith(QLatin1Char('.')) && !m.endsWith(QStringLiteral(".."))) << m.toStdString();
    EXPECT_FALSE(m.contains(QStringLiteral("banco de dados local"))) << m.toStdString();
  }
  // Runs before dir goes out of scope and removes the folder holding local.db, which some
  // platforms refuse while a file is open.
  dtmDBGeral().close();
}

}  // namespace
