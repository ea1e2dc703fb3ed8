/*
 * Turns a caught exception into text and hands it to the installed reporter, or to Qt's warning
 * log when there is none. The setters and reportException share two function-local statics, built
 * on first use, and a detailed reporter wins over a plain one.
 */
#include "toolkit/ErrorReport.h"

#include <QDebug>

namespace toolkit {

namespace {
ErrorReporter& reporter() {
  static ErrorReporter instance;
  return instance;
}
DetailedErrorReporter& detailedReporter() {
  static DetailedErrorReporter instance;
  return instance;
}
// "A" without details stays "A"; with details "B" it becomes "A", a blank line, "B".
QString joined(const QString& message, const QString& details) {
  return details.isEmpty() ? message : message + QStringLiteral("\n\n") + details;
}
}  // namespace

Error::Error(const QString& message) : std::runtime_error(message.toUtf8().toStdString()), summary_(message) {}

Error::Error(const QString& message, const QString& details)
    : std::runtime_error(joined(message, details).toUtf8().toStdString()), summary_(message), details_(details) {}

QString Error::message() const { return QString::fromUtf8(what()); }

const char* Abort::what() const noexcept { return "Operação abortada"; }

void setErrorReporter(ErrorReporter r) { reporter() = std::move(r); }

void setDetailedErrorReporter(DetailedErrorReporter r) { detailedReporter() = std::move(r); }

QString exceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Erro desconhecido.");
  }
}

void reportException(std::exception_ptr error) noexcept {
  try {
    // An Abort returns here before any reporter is reached; the empty catch-all lets every other
    // exception continue below.
    try {
      std::rethrow_exception(error);
    } catch (const Abort&) {
      return;
    } catch (...) {
    }
    const QString text = exceptionMessage(error);
    if (detailedReporter()) {
      try {
        std::rethrow_exception(error);
      } catch (const Error& e) {
        // If this call throws, the sibling catch-all does not see it; the outermost one does, so
        // no second report follows.
        detailedReporter()(e.summary(), e.details());
        return;
      } catch (...) {
      }
      detailedReporter()(text, QString());
    } else if (reporter())
      reporter()(text);
    else
      qWarning().noquote() << "Erro:" << text;
  } catch (...) {
    // An exception leaving this noexcept function would terminate the program.
    qWarning() << "Falha ao relatar um erro.";
  }
}

}  // namespace toolkit
