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
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& message);
  QString message() const;
};

// Ends a handler without a further report.
class Abort : public std::exception {
 public:
  const char* what() const noexcept override;
};

using ErrorReporter = std::function<void(const QString& message)>;

// The host installs the report (a modal message box); tests may install theirs.
void setErrorReporter(ErrorReporter reporter);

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
