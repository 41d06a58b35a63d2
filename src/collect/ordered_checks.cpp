/*
 * Runs a batch of indexed checks on a fixed set of helper threads while the calling thread hands
 * out results strictly in index order. run() publishes a shared Batch under the mutex. Helpers
 * claim the next index, run the check with the lock released, and record completion or the thrown
 * exception. The caller waits for index i, then rethrows its failure or calls take(i). A guard in
 * run() cancels the batch and waits until no check is running before run() returns or unwinds. The
 * destructor sets closing_ and joins every helper.
 */
#include "collect/ordered_checks.hpp"

#include "core/stop.hpp"

namespace lv {

struct OrderedChecks::Batch {
  int n = 0;
  int next = 0;     // the next index a helper takes
  int running = 0;  // checks in progress
  bool cancelled = false;
  // Points at run()'s own argument, so it is valid only while run() is on the stack; the Drain
  // guard keeps helpers from touching it afterwards.
  const std::function<void(int)>* check = nullptr;
  std::vector<char> done;
  std::vector<std::exception_ptr> failure;  // what check(i) threw, if anything
};

OrderedChecks::OrderedChecks(int width, ThreadScope scope) {
  // The token is read on the constructing thread and handed to each helper, so one stop request
  // reaches the caller's waits and every helper's requests.
  const std::stop_token token = thread_stop_token();
  for (int i = 0; i < width; ++i)
    helpers_.emplace_back([this, token, scope] {
      set_thread_stop_token(token);
      if (scope) scope([this] { helper_loop(); });
      else helper_loop();
    });
}

OrderedChecks::~OrderedChecks() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (auto& h : helpers_) h.join();
}

void OrderedChecks::helper_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Sleeps until the pool closes or an uncancelled batch still has an unclaimed index; a
    // cancelled batch leaves the helper idle even with indices left.
    wake_.wait(lock, [&] { return closing_ || (batch_ && !batch_->cancelled && batch_->next < batch_->n); });
    if (closing_) return;
    // The local copy keeps the Batch alive after run()'s guard resets batch_ while this helper is
    // still finishing.
    const std::shared_ptr<Batch> batch = batch_;
    const int i = batch->next++;
    ++batch->running;
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*batch->check)(i);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    batch->done[i] = 1;
    batch->failure[i] = failure;
    --batch->running;
    // Wakes both the caller waiting on done[i] and the Drain guard waiting for running to reach 0.
    wake_.notify_all();
  }
}

void OrderedChecks::run(int n, const std::function<void(int)>& check, const std::function<void(int)>& take) {
  if (n <= 0) return;
  auto batch = std::make_shared<Batch>();
  batch->n = n;
  batch->check = &check;
  batch->done.assign(n, 0);
  batch->failure.assign(n, nullptr);
  {
    std::lock_guard lock(mutex_);
    batch_ = batch;
  }
  wake_.notify_all();

  // However run() ends, no helper may still be inside `check` (it refers to the caller's data).
  struct Drain {
    OrderedChecks& pool;
    Batch& batch;
    ~Drain() {
      std::unique_lock lock(pool.mutex_);
      batch.cancelled = true;
      // Indices already claimed finish first; cancelled stops helpers from claiming more.
      pool.wake_.wait(lock, [&] { return batch.running == 0; });
      pool.batch_.reset();
    }
  } drain{*this, *batch};

  for (int i = 0; i < n; ++i) {
    {
      std::unique_lock lock(mutex_);
      // A stop wakes this wait; the helpers' requests abort on the same token.
      wake_.wait(lock, thread_stop_token(), [&] { return batch->done[i] != 0; });
      // The predicate still false after the wait means the stop token fired, not that check i
      // finished.
      if (!batch->done[i]) throw StopRequested{};
      if (batch->failure[i]) std::rethrow_exception(batch->failure[i]);
    }
    // Called without the lock, so helpers keep checking later indices while take runs.
    take(i);
  }
}

}  // namespace lv
