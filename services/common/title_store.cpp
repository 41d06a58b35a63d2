/*
 * Builds blocking forms of the store's callback operations. Each one starts the asynchronous call
 * with a done that fulfils a promise, then waits on the future in the calling thread.
 */
#include "title_store.hpp"

#include <chrono>
#include <future>

namespace lv::services {

namespace {
template <class Start>
StoreAnswer wait_for_answer(Start start) {
  // A promise cannot be copied, but std::function needs a copyable callable, so the lambda shares
  // the promise through a shared_ptr. done must run exactly once, since a second set_value throws.
  auto promise = std::make_shared<std::promise<StoreAnswer>>();
  auto answer = promise->get_future();
  start([promise](StoreAnswer a) { promise->set_value(a); });
  return answer.get();
}
}  // namespace

StoreAnswer TitleStore::check_and_wait(std::string_view key) {
  // A check answered at once skips the promise and the wait on another thread.
  if (const auto now = check_now(key)) return *now;
  return wait_for_answer([&](StoreDone done) { check(std::string(key), std::move(done)); });
}

StoreAnswer TitleStore::register_and_wait(std::string_view key, std::string_view peer) {
  return wait_for_answer(
      [&](StoreDone done) { register_title(std::string(key), std::string(peer), std::move(done)); });
}

StoreAnswer TitleStore::feedback_and_wait(std::string_view data, std::string_view qq, std::string_view peer) {
  return wait_for_answer([&](StoreDone done) {
    add_feedback(std::string(data), std::string(qq), std::string(peer), std::move(done));
  });
}

std::int64_t unix_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace lv::services
