/*
 * Tests the stop protocol of WorkerThread. A body started on the worker runs until stop(),
 * force_stop_thread or the destructor ends it. The body leaves by an exception, StopRequested,
 * thrown from stoppable_wait or check_stop, so its destructors run. StopDeferral holds that
 * exception back until its scope closes. Tests coordinate with the body only through atomic flags,
 * which the main thread polls with wait_until.
 */
#include "core/worker_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/stop.hpp"

namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous bound: the machine is shared and sanitizers slow everything down; a missed wake-up would
// take the full ten minutes.
constexpr auto kPrompt = 3s;

// Polls every millisecond and gives up after ten seconds. A body that never sets the flag then
// fails the expectations that follow, and the test does not hang.
void wait_until(const std::atomic<bool>& flag) {
  const auto deadline = Clock::now() + 10s;
  while (!flag && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
}

// On a thread that is not a worker, no stop can arrive. The wait sleeps its whole time, and
// check_stop does not throw.
TEST(StoppableWait, WaitsTheFullTimeOutsideWorkers) {
  const auto start = Clock::now();
  EXPECT_NO_THROW(stoppable_wait(30ms));
  EXPECT_GE(Clock::now() - start, 30ms);
  EXPECT_FALSE(stop_requested());
  EXPECT_NO_THROW(check_stop());
}

TEST(WorkerThread, StopEndsALongWaitPromptlyAndUnwinds) {
  WorkerThread worker;
  std::atomic<bool> waiting{false}, passed_wait{false}, unwound{false};
  worker.start([&] {
    // The destructor runs on a return or on unwinding. Since passed_wait stays false, unwound
    // being true shows the wait was left by unwinding.
    struct Guard {
      std::atomic<bool>& flag;
      ~Guard() { flag = true; }
    } guard{unwound};
    waiting = true;
    stoppable_wait(10min);
    passed_wait = true;
  });
  wait_until(waiting);
  EXPECT_TRUE(worker.running());
  EXPECT_TRUE(is_thread_running(worker));
  const auto start = Clock::now();
  // Coming back well under ten minutes proves the wait was woken, not timed out.
  force_stop_thread(worker);
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_FALSE(worker.running());
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(passed_wait);
}

TEST(StopDeferral, AStopArrivingInsideTakesEffectAtTheFirstCheckAfterIt) {
  WorkerThread worker;
  std::atomic<bool> inside{false}, passed_inside{false}, passed_after{false};
  worker.start([&] {
    {
      // While defer lives, a stop is only recorded as pending. The loop waits until the main
      // thread's stop() has registered one.
      StopDeferral defer;
      inside = true;
      const auto deadline = Clock::now() + 10s;
      while (!defer.stop_pending() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
      check_stop();  // held off
      passed_inside = defer.stop_pending() && !stop_requested();
    }
    check_stop();
    passed_after = true;
  });
  wait_until(inside);
  // passed_inside is checked right after this returns, so stop() must wait for the body to finish.
  worker.stop();
  EXPECT_TRUE(passed_inside);
  EXPECT_FALSE(passed_after);
  EXPECT_FALSE(worker.running());
}

TEST(WorkerThread, BusyBodyStopsAtItsNextCheckPoint) {
  WorkerThread worker;
  std::atomic<bool> started{false};
  worker.start([&] {
    started = true;
    // The body never waits, so only check_stop can end this loop.
    for (;;) check_stop();
  });
  wait_until(started);
  const auto start = Clock::now();
  worker.stop();
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_FALSE(worker.running());
}

TEST(WorkerThread, StartEndsThePreviousRunFirst) {
  WorkerThread worker;
  std::atomic<int> live{0}, overlaps{0};
  std::atomic<bool> first_waiting{false};
  worker.start([&] {
    ++live;
    first_waiting = true;
    try {
      // live counts bodies still inside this wait. The catch decrements it before rethrowing, so
      // the second body sees zero only if the first run has fully unwound.
      stoppable_wait(10min);
    } catch (...) {
      --live;
      throw;
    }
  });
  wait_until(first_waiting);
  std::atomic<bool> second_done{false};
  // start() must stop the running body and see it end before the new body begins.
  worker.start([&] {
    if (live != 0) ++overlaps;
    second_done = true;
  });
  wait_until(second_done);
  EXPECT_EQ(overlaps, 0);
  worker.stop();
  EXPECT_FALSE(worker.running());
}

TEST(WorkerThread, WorkerMayStopItself) {
  WorkerThread worker;
  std::atomic<bool> go{false}, after_stop{false}, unwound{false};
  worker.start([&] {
    wait_until(go);  // `worker` is fully assigned only once start() has returned
    try {
      worker.stop();  // e.g. the daily limit reached: must not join itself
      stoppable_wait(10min);
      after_stop = true;
    } catch (const StopRequested&) {
      unwound = true;
      throw;
    }
  });
  go = true;
  wait_until(unwound);
  EXPECT_TRUE(unwound);
  EXPECT_FALSE(after_stop);
  // The thread ends a little after the body unwinds, so running() is polled and not read once.
  const auto deadline = Clock::now() + 5s;
  while (worker.running() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(worker.running());
}

TEST(WorkerThread, StopWithoutStartAndFinishedBodies) {
  WorkerThread idle;
  // stop() on a worker never started, and on one whose body already returned, both return and
  // leave running() false.
  idle.stop();
  EXPECT_FALSE(idle.running());

  WorkerThread quick;
  std::atomic<bool> done{false};
  quick.start([&] { done = true; });
  wait_until(done);
  quick.stop();
  EXPECT_FALSE(quick.running());
}

TEST(WorkerThread, DestructorStopsTheWorker) {
  std::atomic<bool> waiting{false};
  const auto start = Clock::now();
  {
    WorkerThread worker;
    worker.start([&] {
      waiting = true;
      stoppable_wait(10min);
    });
    wait_until(waiting);
  }
  // The scope's end destroys the worker during a ten-minute wait. The extra ten seconds allow for
  // wait_until's own cap.
  EXPECT_LT(Clock::now() - start, kPrompt + 10s);
}

}  // namespace
}  // namespace lv
