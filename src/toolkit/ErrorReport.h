// Routing of exceptions raised in handlers to the application's error report.
//
// Handlers are plain C++ and report failures by throwing. Every call from Qt
// into a handler (a signal, an event, a timer) goes through `guarded`, which
// hands an escaping exception to the one reporter the host installs, so Qt's
// event loop never sees a C++ exception. `Abort` is the silent exception that
// ends a handler after its message has already been shown (MensErro).
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

namespace toolkit {

// A failure meant for the user; the message is Portuguese, stored as UTF-8.
// Its details, when it has them, are for whoever looks into the failure
// (which call, which server, where an answer stopped): the report shows them
// apart, under the message, and the whole text is what() and the log's line.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message);
  Error(const QString& message, const QString& details);
  // The whole text: the message, then the details on a paragraph of their own.
  QString message() const;
  QString summary() const { return summary_; }
  QString details() const { return details_; }

 private:
  QString summary_;
  QString details_;
};

// Ends a handler without a further report.
class Abort : public std::exception {
 public:
  const char* what() const noexcept override;
};

using ErrorReporter = std::function<void(const QString& message)>;

// The host installs the report (a modal message box); tests may install theirs.
// It is given the whole text of the failure.
void setErrorReporter(ErrorReporter reporter);

// A report that shows the message and its details apart; when installed it
// is used instead of the one above.
using DetailedErrorReporter = std::function<void(const QString& message, const QString& details)>;
void setDetailedErrorReporter(DetailedErrorReporter reporter);

// Reports the exception unless it is an Abort. Never throws.
void reportException(std::exception_ptr error) noexcept;

// The text a report shows for an exception (UTF-8 decoded).
QString exceptionMessage(std::exception_ptr error);

template <class F>
void guarded(F&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    reportException(std::current_exception());
  }
}

}  // namespace toolkit
