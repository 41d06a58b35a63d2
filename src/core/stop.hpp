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

}  // namespace lv
