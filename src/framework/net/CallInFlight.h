// One call's exchange with the application server (or a connection's health
// check), run on a thread of its own over a client that no other thread
// uses meanwhile: the request goes out and the answer is decoded as it
// arrives, into the columns of a packet that nothing else holds yet. It touches no widget and no record set; the
// interface thread waits for it (wait), and only then reads what it left.
#pragma once

#include "framework/net/HttpLine.h"
#include "framework/widgets/BusyWait.h"
#include "wire/rpc_stream.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace framework {

class CallInFlight {
 public:
  // `tells(status)`: the status alone says what happened (a balancer's busy
  // answer, a refused certificate), and the body is not read. Without
  // `tells` the answer is not decoded: its body is kept whole in result()
  // (the health check's few bytes).
  CallInFlight(HttpLine& line, HttpRequest request, QString method, std::function<bool(int status)> tells);
  // Cancels and waits for the thread when it is still running.
  ~CallInFlight();
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;

  void start();
  // On the interface thread, under the busy indicator: returns once the
  // exchange ended, with the thread gone. `subject` names what a read loads
  // ("Serviço") in the indicator's count of rows; an exchange that is not
  // decoded shows `subject` and the time so far once it has lasted a second. `showAfterMs` as
  // BusyWait::run takes it. Returns whether the user cancelled it.
  bool wait(const QString& subject, int showAfterMs = -1);
  // Closes the connection under the exchange: it ends at once, as failed.
  void cancel();

  // What the exchange left, once wait() returned.
  const QString& method() const { return method_; }
  HttpLine& line() const { return line_; }
  const HttpAnswer& result() const { return result_; }
  wire::rpc::ResponseStream& answer() { return answer_; }
  int status() const { return status_; }
  std::exception_ptr refused() const { return refused_; }
  double decodeMs() const { return decodeMs_; }
  void addDecodeMs(double ms) { decodeMs_ += ms; }
  // From sending to the exchange's end.
  std::chrono::steady_clock::duration took() const { return ended_ - sent_; }
  double tookMs() const { return std::chrono::duration<double, std::milli>(took()).count(); }
  std::chrono::steady_clock::time_point ended() const { return ended_; }
  // What the connection's times count of this exchange: from `t` on, when
  // the time before it was counted already (an earlier read that was in
  // flight at the same time), so that the times stay within the clock's.
  void countFrom(std::chrono::steady_clock::time_point t) { countFrom_ = t; }
  double countedMs() const;
  double countedDecodeMs() const;

 private:
  void run();
  void join();

  HttpLine& line_;
  HttpRequest request_;
  QString method_;
  std::function<bool(int)> tells_;

  wire::rpc::ResponseStream answer_;
  HttpAnswer result_;
  int status_ = 0;
  bool statusTells_ = false;
  std::exception_ptr refused_;  // the answer showed itself malformed while it arrived
  double decodeMs_ = 0;
  std::chrono::steady_clock::time_point sent_, ended_, countFrom_;

  std::atomic<std::uint64_t> rows_{0};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};  // set by the thread itself, as its last act but one
  BusyWait wait_;
  std::thread thread_;
};

}  // namespace framework
