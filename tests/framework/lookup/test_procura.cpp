// The search dialog: field by label, display text matched without case and accents.
#include "framework/lookup/Procura.h"

#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Three rows picked so that a search by stored value and one by shown text give different answers.
// COD stores a letter and shows a word, VALOR shows its number through a format, and OCULTO is
// hidden.
struct Fixture {
  toolkit::RecordSet set;
  Fixture() {
    set.addField(QStringLiteral("NOME"), wire::FieldKind::String, 30).setDisplayLabel(QStringLiteral("Nome"));
    set.addField(QStringLiteral("COD"), wire::FieldKind::String, 1).setDisplayLabel(QStringLiteral("Tipo"));
    // No display label is set here, so the dialog is expected to offer this field under its name.
    auto& valor = set.addField(QStringLiteral("VALOR"), wire::FieldKind::Float);
    valor.setDisplayFormat(QStringLiteral("###,##0.00"));
    set.addField(QStringLiteral("OCULTO"), wire::FieldKind::String, 5).setVisible(false);
    set.fieldByName(QStringLiteral("COD")).onGetText = [](toolkit::Field& f, QString& t, bool) {
      if (f.asString() == QLatin1String("F")) t = QStringLiteral("Filial");
      if (f.asString() == QLatin1String("M")) t = QStringLiteral("Matriz");
    };
    set.loadPacket(R"({"fields":[{"name":"NOME","kind":"string","size":30},{"name":"COD","kind":"string","size":1},
      {"name":"VALOR","kind":"float"},{"name":"OCULTO","kind":"string","size":5}],
      "rows":[["Padaria São João","M",10,"x"],["Açougue Boi","F",1234.5,"y"],["JOÃO & Filhos","F",0,"z"]]})");
  }
};

}  // namespace

TEST(Procura, OffersTheVisibleFieldsByLabel) {
  Fixture f;
  framework::TfrmProcura dlg(&f.set);
  ASSERT_EQ(dlg.cbxCampo->count(), 3);
  EXPECT_EQ(dlg.cbxCampo->itemText(0), QStringLiteral("Nome"));
  EXPECT_EQ(dlg.cbxCampo->itemText(1), QStringLiteral("Tipo"));
  EXPECT_EQ(dlg.cbxCampo->itemText(2), QStringLiteral("VALOR"));
}

// Runs each search on a fresh set. The text may match anywhere inside the shown value: "& filhos"
// is found in the middle of row 2. "1.234,50" finds row 1, whose stored 1234.5 is shown with
// separators and two decimals. "F " finds nothing, since neither "Filial" nor "Matriz" contains an
// F followed by a blank.
TEST(Procura, MatchesDisplayTextWithoutCaseOrAccents) {
  QStringList shown;
  toolkit::setErrorReporter([&](const QString& m) { shown << m; });
  struct Case {
    int field;
    const char* value;
    int row;  // -1: nothing found
  };
  const Case cases[] = {
      {0, "sao joao", 0}, {0, "ACOUGUE", 1}, {0, "joão", 0}, {1, "filial", 1}, {1, "M", 0},  // "M" is in "Matriz"
      {2, "1.234,50", 1}, {0, "& filhos", 2}, {0, "padeiro", -1}, {1, "F ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Fixture f;
    // Starting on the last row shows that findFirst searches from the top: "joão" also matches row
    // 2, yet row 0 is expected. A failed search must leave the cursor here.
    f.set.moveTo(2);
    framework::TfrmProcura dlg(&f.set);
    dlg.cbxCampo->setCurrentIndex(c.field);
    dlg.edtValor->setText(QString::fromUtf8(c.value));
    QString told;
    // The answer is arranged before findFirst, because the message box holds up that call until it
    // is closed.
    if (c.row < 0) testsupport::answerMessageBox(QStringLiteral("OK"), &told);
    EXPECT_EQ(dlg.findFirst(), c.row >= 0);
    EXPECT_EQ(f.set.recNo(), c.row >= 0 ? c.row : 2);
    if (c.row < 0) {
      EXPECT_EQ(told, QStringLiteral("Nenhum registro encontrado."));
    }
  }
  EXPECT_TRUE(shown.isEmpty());
  toolkit::setErrorReporter({});
}

TEST(Procura, EnterFindsThenFindsNextAndEscCloses) {
  Fixture f;
  // Procura() does not return until the dialog closes, so the key presses are queued first and run
  // while it is open.
  testsupport::runWhen([] { return testsupport::visibleWindow(QStringLiteral("frmProcura")) != nullptr; }, [&] {
    auto* dlg = static_cast<framework::TfrmProcura*>(testsupport::visibleWindow(QStringLiteral("frmProcura")));
    dlg->edtValor->setFocus();
    // "joao" matches rows 0 and 2. The first Enter goes to 0, and the second must move past row 1
    // to 2 instead of finding 0 again.
    dlg->edtValor->setText(QStringLiteral("joao"));
    QTest::keyClick(dlg->edtValor, Qt::Key_Return);
    EXPECT_EQ(f.set.recNo(), 0);
    QTest::keyClick(dlg->edtValor, Qt::Key_Return);
    EXPECT_EQ(f.set.recNo(), 2);
    QTest::keyClick(dlg->edtValor, Qt::Key_Escape);
  });
  Procura(&f.set);
  // Closing with Esc keeps the cursor on the row last found.
  EXPECT_EQ(f.set.recNo(), 2);
  EXPECT_EQ(testsupport::visibleWindow(QStringLiteral("frmProcura")), nullptr);
}

TEST(Procura, AClosedSetFindsNothing) {
  Fixture f;
  f.set.close();
  framework::TfrmProcura dlg(&f.set);
  dlg.edtValor->setText(QStringLiteral("a"));
  testsupport::answerMessageBox(QStringLiteral("OK"));
  EXPECT_FALSE(dlg.findFirst());
}
