/*
 * Checks a query object that reads a local SQLite file into a record set. The fixture writes a
 * small table through its own Qt connection, named "writer", and points the shared data module at
 * the same file; the query under test then reads through that module. SQL, connection and declared
 * fields are set before the first Open, and each test then opens, closes or breaks queries.
 * Because the writer stays usable while the query is open, a test can change rows behind it and
 * see whether they were read again. The data module outlives a single test, so teardown closes it.
 */
#include "framework/localdb/TADOIBQuery.h"
#include "framework/localdb/dtmDBGeral.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// A writable side connection that prepares the file the data module then
// opens read-only.
class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("local.db");
    {
      // The connection stays registered under "writer" for addClient and the tests, but these
      // handles end with the block: Qt wants no QSqlDatabase or QSqlQuery left on a connection
      // when TearDown removes it.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
      db.setDatabaseName(path);
      ASSERT_TRUE(db.open());
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec("CREATE TABLE CLIENTE (CDCLIENTE TEXT, NRINSJURCLIE TEXT, NMFANTCLIE TEXT, "
                         "IDTPIJURCLIE TEXT, NMRAZSOCCLIE TEXT)"));
      addClient("2", "12345678000195", "Padaria Sol", "J");
      addClient("1", "52998224725", "João", "F");
    }
    dtmDBGeral().setDatabase("QSQLITE", path);
    // The statement arrives as separate lines, so the query must put something between them:
    // "NMRAZSOCCLIE" and "FROM" would otherwise run together.
    query.SQL = QStringList{"SELECT", "   CDCLIENTE, NRINSJURCLIE, NMFANTCLIE, IDTPIJURCLIE, NMRAZSOCCLIE",
                            "FROM", "   CLIENTE", "ORDER BY", "   NRINSJURCLIE", " "};
    query.Connection = &dtmDBGeral().adcGeral;
    auto* set = query.Query();
    set->addField("CDCLIENTE", wire::FieldKind::String).setVisible(false);
    auto& number = set->addField("NRINSJURCLIE", wire::FieldKind::String);
    number.setDisplayLabel("Inscrição");
    number.setDisplayWidth(25);
    set->addField("NMFANTCLIE", wire::FieldKind::String, 50).setDisplayLabel("Nome Fantasia");
    set->addField("IDTPIJURCLIE", wire::FieldKind::String, 1).setVisible(false);
    set->addField("NMRAZSOCCLIE", wire::FieldKind::String, 50).setDisplayLabel("Razão Social");
  }
  void TearDown() override {
    query.Close();
    dtmDBGeral().close();
    QSqlDatabase::removeDatabase("writer");
  }
  // Goes through the writer connection, so it also works while the query is open. The values
  // follow the column order of CREATE TABLE, with the name used twice, for NMFANTCLIE and
  // NMRAZSOCCLIE.
  void addClient(const char* code, const char* number, const char* name, const char* kind) {
    QSqlQuery q(QSqlDatabase::database("writer"));
    q.prepare("INSERT INTO CLIENTE VALUES (?, ?, ?, ?, ?)");
    for (const char* v : {code, number, name, kind, name}) q.addBindValue(QString::fromUtf8(v));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }

  QTemporaryDir dir;
  QString path;
  TADOIBQuery query;
};

}  // namespace

TEST_F(QueryTest, OpensIntoItsRecordSetAndReadsAfreshAfterClose) {
  EXPECT_FALSE(query.Active());
  query.Open();
  auto* set = query.Query();
  ASSERT_TRUE(query.Active());
  ASSERT_EQ(set->recordCount(), 2);
  EXPECT_EQ(set->fieldByName("NMFANTCLIE").asString(), "Padaria Sol");  // ordered by NRINSJURCLIE
  EXPECT_EQ(set->fieldByName("NRINSJURCLIE").displayLabel(), "Inscrição");
  EXPECT_EQ(set->fieldByName("NRINSJURCLIE").displayWidth(), 25);
  // The hook reaches another field through the field's own record set, so both values come from
  // the current row; after next() that is João's, giving "52998224725" and "F".
  set->fieldByName("NRINSJURCLIE").onGetText = [](toolkit::Field& f, QString& text, bool) {
    text = "[" + f.asString() + "/" + f.dataSet()->fieldByName("IDTPIJURCLIE").asString() + "]";
  };
  set->next();
  EXPECT_EQ(set->fieldByName("NRINSJURCLIE").displayText(), "[52998224725/F]");

  addClient("3", "11144477735", "Zeca", "F");
  query.Open();  // already open: no re-read
  EXPECT_EQ(set->recordCount(), 2);
  query.Close();
  query.Open();
  EXPECT_EQ(set->recordCount(), 3);
}

TEST_F(QueryTest, TheLocalDatabaseAndTheSetAreReadOnly) {
  query.Open();
  EXPECT_THROW(query.Query()->edit(), toolkit::Error);
  QSqlQuery write(dtmDBGeral().database());
  EXPECT_FALSE(write.exec("INSERT INTO CLIENTE VALUES ('9','9','x','F','x')"));
  EXPECT_TRUE(write.lastError().text().contains("readonly", Qt::CaseInsensitive)) << write.lastError().text().toStdString();
  TADOIBQuery writer;
  writer.SQL = QStringList{"DELETE FROM CLIENTE"};
  // This query sets no Connection. The reopen below counts the rows again to show that the DELETE
  // removed nothing.
  EXPECT_THROW(writer.Open(), toolkit::Error);
  query.Close();
  query.Open();
  EXPECT_EQ(query.Query()->recordCount(), 2);
}

TEST_F(QueryTest, FailuresRaiseWithTheDriversReason) {
  query.Open();
  TADOIBQuery bad;
  bad.SQL = QStringList{"SELECT * FROM TIPOSERV"};
  try {
    bad.Open();
    FAIL() << "a query on a missing table opened";
  } catch (const toolkit::Error& e) {
    EXPECT_TRUE(e.message().contains("TIPOSERV")) << e.what();
  }
  EXPECT_FALSE(bad.Active());

  TADOIBQuery missingColumn;
  missingColumn.SQL = QStringList{"SELECT CDCLIENTE FROM CLIENTE"};
  // A declared field that the SELECT does not deliver makes Open raise rather than leave the field
  // empty.
  missingColumn.Query()->addField("NMFANTCLIE", wire::FieldKind::String);
  EXPECT_THROW(missingColumn.Open(), toolkit::Error);

  // SQLite creates a missing file when it opens one for writing, so this also shows that the
  // read-only opening fails instead of starting an empty database.
  dtmDBGeral().setDatabase("QSQLITE", dir.filePath("nao-existe.db"));
  TADOIBQuery noFile;
  noFile.SQL = QStringList{"SELECT 1"};
  try {
    noFile.Open();
    FAIL() << "a missing database file opened";
  } catch (const toolkit::Error& e) {
    EXPECT_TRUE(e.message().contains("nao-existe.db")) << e.what();
  }
  EXPECT_EQ(query.Query()->recordCount(), 2);  // what was read stays
}

TEST_F(QueryTest, WithoutDeclaredFieldsEveryColumnBecomesAField) {
  TADOIBQuery all;
  // VALOR is an expression, so it has no declared column type to go by; it must still read as the
  // number 1.5.
  all.SQL = QStringList{"SELECT CDCLIENTE, 1.5 AS VALOR FROM CLIENTE"};
  all.Open();
  ASSERT_EQ(all.Query()->fieldCount(), 2);
  EXPECT_EQ(all.Query()->fieldByName("VALOR").asFloat(), 1.5);
}

TEST_F(QueryTest, ANumberTheDatabaseCannotConvertRaisesNamingTheFieldAndTheRow) {
  {
    QSqlQuery q(QSqlDatabase::database("writer"));
    // A REAL column in SQLite converts text that looks like a number and keeps other text as text,
    // which lets the loop below plant values that are not numbers.
    ASSERT_TRUE(q.exec("CREATE TABLE PRECO (CODIGO TEXT, VALOR REAL)"));
    ASSERT_TRUE(q.exec("INSERT INTO PRECO VALUES ('a', 1.5), ('b', NULL), ('c', 2.25)"));
  }
  auto setThird = [](const QVariant& value) {
    QSqlQuery q(QSqlDatabase::database("writer"));
    q.prepare("UPDATE PRECO SET VALOR = ? WHERE CODIGO = 'c'");
    q.addBindValue(value);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  };
  // With the field declared as a number, and with none declared (the column's
  // type makes it one).
  for (const bool declared : {true, false}) {
    SCOPED_TRACE(declared ? "declared" : "from the column");
    TADOIBQuery prices;
    prices.SQL = QStringList{"SELECT CODIGO, VALOR FROM PRECO ORDER BY CODIGO"};
    if (declared) {
      prices.Query()->addField("CODIGO", wire::FieldKind::String);
      prices.Query()->addField("VALOR", wire::FieldKind::Float);
    }
    // Puts a number back first, since the pass before leaves "12 kg" in the third row.
    setThird(2.25);
    prices.Open();
    ASSERT_EQ(prices.Query()->recordCount(), 3);
    prices.Query()->moveTo(1);
    EXPECT_TRUE(prices.Query()->fieldByName("VALOR").isNull()) << "a null stays null";
    prices.Query()->moveTo(2);
    EXPECT_EQ(prices.Query()->fieldByName("VALOR").asFloat(), 2.25);

    // Text SQLite kept in the numeric column as it came.
    for (const char* bad : {"abc", "", "1,5", "12 kg"}) {
      // "12 kg" begins with digits, so a lenient conversion would read 12, and "abc" would read 0;
      // both must be refused, as must the empty text, which is not taken for a null.
      setThird(QString::fromUtf8(bad));
      // Needed because Open on an open query does not read again.
      prices.Close();
      try {
        prices.Open();
        ADD_FAILURE() << "'" << bad << "' was loaded";
      } catch (const toolkit::Error& e) {
        // The row in the message counts from 1: the row reached with moveTo(2) is "linha 3".
        EXPECT_EQ(e.message().toStdString(), QString::fromUtf8("O banco local tem, no campo 'VALOR' da linha 3 da "
                                                               "consulta, o valor '%1', que não é um número.")
                                                 .arg(QString::fromUtf8(bad))
                                                 .toStdString());
      }
      EXPECT_FALSE(prices.Active());
    }
  }
}
