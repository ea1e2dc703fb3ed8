// The message tables and the checking routines.
#include "framework/messages/Routines.h"
#include "framework/messages/TMessages.h"
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

using testsupport::answerMessageBox;

namespace {

// A key ends at the first bar, so "Barra|a|b" gives "a|b". Case counts, and of two equal keys the
// earlier entry wins. An unknown key and a key with an empty text both give an empty string, so a
// caller cannot tell them apart.
TEST(TMessages, LooksUpByExactKeyInOrder) {
  TMessages table(nullptr, QStringLiteral("msgPadrao"),
                  {QStringLiteral("Canc|Primeira"), QStringLiteral("canc|minúscula"), QStringLiteral("Canc|Segunda"),
                   QStringLiteral("Barra|a|b"), QStringLiteral("Vazio|")});
  EXPECT_EQ(table.Msg(QStringLiteral("Canc")), QStringLiteral("Primeira"));
  EXPECT_EQ(table.Msg(QStringLiteral("canc")), QStringLiteral("minúscula"));
  EXPECT_EQ(table.Msg(QStringLiteral("Barra")), QStringLiteral("a|b"));
  EXPECT_EQ(table.Msg(QStringLiteral("Vazio")), QString());
  EXPECT_EQ(table.Msg(QStringLiteral("Nenhuma")), QString());
  // Looked up at each use: a changed table gives the new text.
  table.Items[0] = QStringLiteral("Canc|Outra");
  EXPECT_EQ(table.Msg(QStringLiteral("Canc")), QStringLiteral("Outra"));
}

// The results are the modal codes 6 for Yes and 7 for No, whatever language the button captions
// are in.
TEST(TMessages, ShowMsgReturnsTheModalResultOfThePressedButton) {
  TMessages table(nullptr, QStringLiteral("msg"), {QStringLiteral("Canc|Deseja cancelar?")});
  QString shown;
  answerMessageBox(QStringLiteral("Sim"), &shown);
  EXPECT_EQ(table.ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0), 6);
  EXPECT_EQ(shown, QStringLiteral("Deseja cancelar?"));
  answerMessageBox(QStringLiteral("Não"));
  EXPECT_EQ(table.ShowMsg(QStringLiteral("Canc"), mtConfirmation, mbYes | mbNo, 0), 7);
}

// Blanks, slashes and underscores count as empty, so an unfilled date mask is empty in either
// form. A single other character, even "0" or a quote, makes the text non-empty.
TEST(Routines, EmptyStringHoldsForNothingButBlanksAndMaskLiterals) {
  struct Case {
    const char* text;
    bool empty;
  } cases[] = {{"", true},  {" ", true},         {"   ", true}, {"  /  /    ", true}, {"__/__/____", true},
               {"0", false}, {"'001'", false},   {" a ", false}, {"01/01/2024", false}};
  for (const Case& c : cases) EXPECT_EQ(EmptyString(QString::fromUtf8(c.text)), c.empty) << c.text;
}

// MensErro shows its box and then leaves by an exception, so `after` stays false. The guard
// swallows that exception without calling the reporter.
TEST(Routines, MensErroShowsItsTextAndEndsTheHandlerSilently) {
  QStringList reported;
  toolkit::setErrorReporter([&](const QString& m) { reported << m; });
  QString shown;
  bool after = false;
  answerMessageBox(QStringLiteral("OK"), &shown);
  toolkit::guarded([&] {
    MensErro(QStringLiteral("Cliente deve ser informado."), true);
    after = true;
  });
  EXPECT_EQ(shown, QStringLiteral("Cliente deve ser informado."));
  EXPECT_FALSE(after);
  EXPECT_TRUE(reported.isEmpty()) << "the report does not show the message a second time";

  // The contrast case: an ordinary error through the same guard does reach the reporter, so the
  // empty list above is not due to a reporter that never runs.
  toolkit::guarded([] { throw toolkit::Error(QStringLiteral("Falha de comunicação.")); });
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(reported[0], QStringLiteral("Falha de comunicação."));
  toolkit::setErrorReporter({});
}

}  // namespace
