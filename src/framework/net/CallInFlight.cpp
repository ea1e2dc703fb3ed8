#include "framework/net/CallInFlight.h"

#include <QLocale>

#include <algorithm>
#include <cstdlib>

namespace framework {

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// "Serviço: 312.000 linhas, 3 s", in the application's locale.
QString progressText(const QString& subject, std::uint64_t rows, double ms) {
  const QLocale locale;
  QString text = rows == 1 ? QStringLiteral("1 linha") : locale.toString(qulonglong(rows)) + QStringLiteral(" linhas");
  if (!subject.isEmpty()) text = subject + QStringLiteral(": ") + text;
  return text + QStringLiteral(", ") + locale.toString(qlonglong(ms / 1000)) + QStringLiteral(" s");
}

}  // namespace

CallInFlight::CallInFlight(HttpLine& line, HttpRequest request, QString method, std::function<bool(int)> tells)
    : line_(line), request_(std::move(request)), method_(std::move(method)), tells_(std::move(tells)) {
  if (!tells_) {
    request_.onHead = [this](int status, const std::string&) {
      status_ = status;
      return !cancelled_;
    };
    request_.onContent = nullptr;
    return;
  }
  request_.onHead = [this](int status, const std::string& length) {
    status_ = status;
    statusTells_ = tells_(status_);
    if (statusTells_) return true;
    if (!length.empty()) answer_.expectBytes(std::strtoull(length.c_str(), nullptr, 10));
    return !cancelled_;
  };
  request_.onContent = [this](const char* data, std::size_t size) {
    if (cancelled_) return false;
    if (statusTells_) return true;
    const auto t = std::chrono::steady_clock::now();
    try {
      answer_.feed(data, size);
    } catch (...) {
      refused_ = std::current_exception();  // raised once the client has let go of the connection
    }
    decodeMs_ += msSince(t);
    rows_ = answer_.rows();
    return !refused_;
  };
}

CallInFlight::~CallInFlight() {
  if (!thread_.joinable()) return;
  cancel();
  join();
}

void CallInFlight::start() {
  sent_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { run(); });
}

void CallInFlight::run() {
  result_ = line_.send(request_);
  ended_ = std::chrono::steady_clock::now();
  finished_ = true;
  wait_.wake();
}

void CallInFlight::cancel() {
  cancelled_ = true;
  // Shuts the socket down under the exchange; a call still connecting meets
  // the flag at its first byte.
  line_.stop();
}

void CallInFlight::join() {
  // A cancelled call still connecting has no socket to shut yet: it is shut
  // again until the thread ends.
  while (!finished_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!finished_) line_.stop();
  }
  thread_.join();
}

double CallInFlight::countedMs() const {
  const auto from = std::max(sent_, countFrom_);
  return ended_ > from ? std::chrono::duration<double, std::milli>(ended_ - from).count() : 0.0;
}

// Decoding runs along the whole exchange: the counted part's share of it.
double CallInFlight::countedDecodeMs() const {
  const double all = tookMs();
  return all > 0 ? decodeMs_ * std::min(1.0, countedMs() / all) : decodeMs_;
}

bool CallInFlight::wait(const QString& subject, int showAfterMs) {
  const bool decoded = bool(tells_);
  const bool cancelledByUser = wait_.run(
      [this, subject, decoded] {
        if (cancelled_) line_.stop();
        if (!decoded) {
          // A quick exchange of that kind says nothing: it would only flicker.
          const double ms = msSince(sent_);
          if (ms < 1000) return QString();
          return subject + QStringLiteral(", ") + QLocale().toString(qlonglong(ms / 1000)) + QStringLiteral(" s");
        }
        return rows_ > 0 ? progressText(subject, rows_, msSince(sent_)) : QString();
      },
      [this] { cancel(); }, showAfterMs);
  thread_.join();
  return cancelledByUser;
}

}  // namespace framework
