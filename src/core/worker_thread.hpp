#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A worker that can be ended at once: its body runs with a stop token in the thread-local slot, and a
// stop makes the body's next check point unwind (StopRequested), so nothing is left half-written.
namespace lv {

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Ends a previous run first, then starts `body` on a new thread.
  void start(std::function<void()> body);

  // True while the body has not finished.
  bool running() const;

  // Requests the stop and, unless called from the worker itself, waits for the thread to end.
  void stop();

 private:
  std::jthread thread_;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

// The two shared helpers of the main window, in the form the worker design needs.
bool is_thread_running(const WorkerThread& worker);
void force_stop_thread(WorkerThread& worker);

}  // namespace lv
