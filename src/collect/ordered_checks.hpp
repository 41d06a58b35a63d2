#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A worker's helpers for its slow per-item checks: run(n, check, take) runs check(0..n-1) on up to
// `width` helper threads at once and calls take(i) on the calling thread in the order of i, each as soon
// as check(i) and every take before it are done. So whatever take writes lands in the one-at-a-time
// order, while the requests of the checks overlap.
//
// The helpers carry the stop token of the thread that made the pool: a stop aborts their requests and
// makes run() throw StopRequested once no check is left running, so nothing of run()'s caller is used
// after it unwinds.
namespace lv {

class OrderedChecks {
 public:
  // Called first on each helper thread, with the rest of the helper's life as `body` (to set up
  // per-thread state around it, such as a connection cache).
  using ThreadScope = std::function<void(const std::function<void()>& body)>;

  explicit OrderedChecks(int width, ThreadScope scope = {});
  ~OrderedChecks();
  OrderedChecks(const OrderedChecks&) = delete;
  OrderedChecks& operator=(const OrderedChecks&) = delete;

  int width() const { return static_cast<int>(helpers_.size()); }

  // Not reentrant; one caller (the thread that made the pool).
  void run(int n, const std::function<void(int)>& check, const std::function<void(int)>& take);

 private:
  struct Batch;
  void helper_loop();

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::shared_ptr<Batch> batch_;
  bool closing_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace lv
