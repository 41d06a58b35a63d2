/*
 * Tests OrderedChecks, which runs a number of indexed checks with at most `width` of them running
 * at once, yet hands each index to the take callback strictly in index order. The cases cover
 * three things. The first is order and the concurrency cap across several widths. The second is an
 * exception from a check reaching the caller of run when that index's turn comes, with the pool
 * still usable afterwards. The third is a stop request ending a run at once with StopRequested.
 */
#include "collect/ordered_checks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/stop.hpp"

namespace lv {
namespace {

using namespace std::chrono_literals;

TEST(OrderedChecks, TakesInOrderWhileAtMostWidthChecksRun) {
  for (const int width : {1, 3, 8}) {
    OrderedChecks pool(width);
    constexpr int n = 12;
    std::atomic<int> running{0}, most{0};
    std::vector<int> taken;
    pool.run(
        n,
        [&](int i) {
          const int now = ++running;
          // Records the peak. On failure, compare_exchange_weak reloads `seen`, so the loop ends
          // once `most` already holds a value at least `now`.
          for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          // Sleeps (12 - i) % 4 * 3 ms: index 0 sleeps 0 ms, index 1 sleeps 9 ms and index 3
          // sleeps 3 ms, so finishing order differs from index order.
          std::this_thread::sleep_for(std::chrono::milliseconds((n - i) % 4 * 3));  // later ones often finish first
          --running;
        },
        [&](int i) { taken.push_back(i); });
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    EXPECT_EQ(taken, order) << width;
    EXPECT_LE(most, width);
    // With room for more than one, at least two checks must have overlapped; otherwise the pool
    // ran them one by one.
    if (width > 1) EXPECT_GT(most, 1) << width;
  }
}

TEST(OrderedChecks, AFailingCheckReachesTheCallerAtItsTurnAndThePoolGoesOn) {
  OrderedChecks pool(3);
  std::vector<int> taken;
  EXPECT_THROW(pool.run(
                   6, [](int i) { if (i == 2) throw std::runtime_error("no"); }, [&](int i) { taken.push_back(i); }),
               std::runtime_error);
  // Indices 0 and 1 are taken before index 2's exception surfaces; 3 to 5 are never taken, even if
  // their checks finished.
  EXPECT_EQ(taken, (std::vector<int>{0, 1}));
  taken.clear();
  pool.run(2, [](int) {}, [&](int i) { taken.push_back(i); });
  EXPECT_EQ(taken, (std::vector<int>{0, 1}));
}

TEST(OrderedChecks, AStopEndsTheRunAtOnceWithoutLaterTakes) {
  std::atomic<int> started{0};
  std::vector<int> taken;
  bool stopped = false;
  std::jthread worker([&](std::stop_token token) {
    set_thread_stop_token(token);
    OrderedChecks pool(4);  // its helpers carry this thread's token
    try {
      pool.run(
          10,
          [&](int i) {
            ++started;
            // Every check but the first blocks until the stop. The main thread waits for four
            // starts, the pool's full width.
            if (i > 0) stoppable_wait(1h);  // only the first check ever finishes
          },
          [&](int i) { taken.push_back(i); });
    } catch (const StopRequested&) {
      stopped = true;
    }
  });
  while (started < 4) std::this_thread::sleep_for(1ms);
  const auto t0 = std::chrono::steady_clock::now();
  worker.request_stop();
  worker.join();
  // The stop has to cut the hour-long stoppable_wait short rather than let the run drain.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(taken, std::vector<int>{0});
}

}  // namespace
}  // namespace lv
