#include "core/worker_thread.hpp"

#include "core/stop.hpp"

namespace lv {

WorkerThread::~WorkerThread() { stop(); }

void WorkerThread::start(std::function<void()> body) {
  stop();
  running_ = std::make_shared<std::atomic<bool>>(true);
  thread_ = std::jthread([body = std::move(body), running = running_](std::stop_token token) {
    set_thread_stop_token(token);
    try {
      body();
    } catch (const StopRequested&) {
    }
    running->store(false);
  });
}

bool WorkerThread::running() const { return running_->load(); }

void WorkerThread::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The worker stops itself (daily limit): it unwinds at its next check point; whoever starts or
    // stops it next joins it.
    return;
  }
  thread_.join();
}

bool is_thread_running(const WorkerThread& worker) { return worker.running(); }
void force_stop_thread(WorkerThread& worker) { worker.stop(); }

}  // namespace lv
