// The host's error report: the box opens with what happened and what to do;
// what a failure carries for whoever looks into it (which call, which server,
// where an answer stopped) stands in the box's details, which open on request.
#include "host/HostWindow.h"
#include "support/ModalHelpers.h"
#include "toolkit/ErrorReport.h"

#include <gtest/gtest.h>

#include <QMessageBox>

namespace {

TEST(HostErrorReport, TheMessageFirstAndItsDetailsApart) {
  host::installHostErrorReport();
  struct Case {
    const char* what;
    toolkit::Error error;
    QString text, details;
  };
  const std::vector<Case> cases{
      {"a transport failure",
       toolkit::Error(QStringLiteral("O servidor de aplicação não respondeu em 2 s. Verifique a conexão e tente de novo."),
                      QStringLiteral("O servidor de aplicação em 127.0.0.1:8080 não respondeu à chamada GetServico a "
                                     "tempo (limite de 2 s): a resposta terminou antes do fim, depois da linha 39075.")),
       QStringLiteral("O servidor de aplicação não respondeu em 2 s. Verifique a conexão e tente de novo."),
       QStringLiteral("O servidor de aplicação em 127.0.0.1:8080 não respondeu à chamada GetServico a tempo (limite de "
                      "2 s): a resposta terminou antes do fim, depois da linha 39075.")},
      {"a failure without details", toolkit::Error(QStringLiteral("Carga cancelada.")),
       QStringLiteral("Carga cancelada."), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString text = QStringLiteral("(no box)"), details;
    testsupport::runWhen([] { return testsupport::visibleMessageBox() != nullptr; },
                         [&] {
                           QMessageBox* box = testsupport::visibleMessageBox();
                           text = box->text();
                           details = box->detailedText();
                           box->accept();
                         });
    toolkit::reportException(std::make_exception_ptr(c.error));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(details, c.details);
  }
  toolkit::setDetailedErrorReporter({});
}

}  // namespace
