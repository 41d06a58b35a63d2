#pragma once
#include <chrono>
#include <stop_token>

// Prompt stop for worker threads. A worker thread carries its stop token in a thread-local slot; every
// wait, every request and every list write made on that thread checks it.
namespace lv {

// Thrown at a check point of a worker whose stop was requested; caught at the top of the thread.
struct StopRequested {};

void set_thread_stop_token(std::stop_token token);
const std::stop_token& thread_stop_token();

// True on a worker thread whose stop was requested; always false on other threads.
bool stop_requested();

// Throws StopRequested when this thread's stop was requested.
void check_stop();

// Waits `d` or until this thread's stop is requested (then throws StopRequested).
void stoppable_wait(std::chrono::milliseconds d);

// Holds off this thread's stop while it lives: for work that, once begun, must be done whole (recording
// what the platform already accepted). Inside, checks pass, list writes go through and requests are
// not aborted; the stop takes effect at the first check after it ends. Not copyable; scopes nest.
class StopDeferral {
 public:
  StopDeferral();
  ~StopDeferral();
  StopDeferral(const StopDeferral&) = delete;
  StopDeferral& operator=(const StopDeferral&) = delete;

  // True when the stop was requested meanwhile (it takes effect after this scope).
  bool stop_pending() const { return held_.stop_requested(); }

 private:
  std::stop_token held_;
};

}  // namespace lv
