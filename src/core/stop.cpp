/*
 * Checks and waits read this thread's token from a thread-local slot; StopDeferral swaps in an
 * empty token, which never reports a stop, and puts the held one back when it ends.
 */
#include "core/stop.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace lv {
namespace {
thread_local std::stop_token t_token;
}

void set_thread_stop_token(std::stop_token token) { t_token = std::move(token); }
const std::stop_token& thread_stop_token() { return t_token; }
bool stop_requested() { return t_token.stop_requested(); }

void check_stop() {
  if (t_token.stop_requested()) throw StopRequested{};
}

void stoppable_wait(std::chrono::milliseconds d) {
  check_stop();
  if (d.count() <= 0) return;
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate never holds, so the wait ends only on timeout or a stop request.
  cv.wait_for(lock, t_token, d, [] { return false; });
  check_stop();
}

StopDeferral::StopDeferral() : held_(std::exchange(t_token, std::stop_token{})) {}
StopDeferral::~StopDeferral() { t_token = std::move(held_); }

}  // namespace lv
