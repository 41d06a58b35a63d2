// The window model shared by the GUI thread and the two workers: atomic rows under concurrent writers
// and readers, the hashed title lookup, stopped workers writing nothing. Runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/gbk.hpp"
#include "core/stop.hpp"
#include "core/worker_thread.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kWaiting = ctl::超级列表框_等待发送;
constexpr const char* kLog = ctl::超级列表框_采集日志;

// A row written by writer `w` as its `i`-th row: every text cell carries the same token.
std::vector<Text> token_row(int w, int i) {
  const Text t = "w" + std::to_string(w) + "-" + std::to_string(i);
  return {t, t, t, t, t};
}

// A row as a reader sees it: the ID is its position + 1 (nothing is removed in these tests) and the five
// text cells carry one token. Empty cells mean the row is not there (the list was cleared meanwhile).
void expect_whole(const std::vector<Text>& row, int index) {
  ASSERT_EQ(row.size(), 6u);
  if (row[0].empty()) {
    for (const auto& c : row) ASSERT_TRUE(c.empty());
    return;
  }
  ASSERT_EQ(row[0], std::to_string(index + 1));
  for (int c = 2; c < 6; ++c) ASSERT_EQ(row[c], row[1]) << "half-written row " << index;
}

TEST(WindowModelConcurrency, WritersAndReadersNeverSeeHalfRows) {
  WindowModel model;
  ReportList& list = model.list(kWaiting);
  constexpr int kWriters = 4, kRows = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> clears{0};
  std::atomic<int> appended{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRows; ++i) {
        ASSERT_GE(list.append_numbered(token_row(w, i)), 0);
        ++appended;
      }
    });
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      unsigned seed = 7;
      while (!done) {
        const int n = list.row_count();
        if (n == 0) continue;
        seed = seed * 1103515245 + 12345;
        const int k = static_cast<int>(seed % n);
        expect_whole(list.row(k), k);
      }
    });
  // The GUI thread clears the list now and then ("全部清空", a category change).
  // Clears stop half-way through the appends, so rows are left to check at the end however the threads
  // are scheduled.
  threads.emplace_back([&] {
    while (!done && clears < 5 && appended < kWriters * kRows / 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      list.clear();
      ++clears;
    }
  });
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  done = true;
  for (size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

  const int n = list.row_count();
  ASSERT_GT(n, 0);
  for (int k = 0; k < n; ++k) expect_whole(list.row(k), k);
}

TEST(WindowModelConcurrency, EveryAppendedTitleIsFoundAtItsRow) {
  WindowModel model;
  ReportList& log = model.list(kLog);
  constexpr int kWriters = 3, kRows = 4000;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRows; ++i) {
        const Text title = G("标题") + std::to_string(w) + "-" + std::to_string(i);
        const int row = log.append_numbered({title, "1600000000", G("文章重复")});
        ASSERT_EQ(log.find(1, title), row);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(log.row_count(), kWriters * kRows);
  std::set<Text> ids;
  for (int k = 0; k < log.row_count(); ++k) ids.insert(log.cell(k, 0));
  EXPECT_EQ(ids.size(), static_cast<size_t>(kWriters * kRows));
}

TEST(WindowModelConcurrency, ListenerSeesInsertionsInOrder) {
  WindowModel model;
  ReportList& list = model.list(kWaiting);
  std::mutex m;
  std::vector<ReportList::Event> events;
  list.set_listener([&](const ReportList::Event& e) {
    std::lock_guard lock(m);
    events.push_back(e);
  });
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i) list.append_numbered(token_row(w, i));
    });
  for (auto& t : threads) t.join();
  ASSERT_EQ(events.size(), 6000u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, ReportList::Event::Inserted);
    EXPECT_EQ(events[i].row, static_cast<int>(i));
    EXPECT_EQ(events[i].rows_after, static_cast<int>(i) + 1);
  }
}

TEST(WindowModelConcurrency, ControlStateUnderConcurrentWriters) {
  WindowModel model;
  std::atomic<int> notified{0};
  model.set_listener([&](const std::string&) { ++notified; });
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      model.set_text(ctl::标签_当前已发, G("当前已发： ") + std::to_string(i + 1) + G(" 篇"));
      model.combo_add(ctl::组合框_用户, "user" + std::to_string(i));
      model.combo_select(ctl::组合框_用户, i);
      model.set_enabled(ctl::按钮_终止_发文, i % 2 == 0);
    }
  });
  std::thread reader([&] {
    while (!done) {
      const Text label = model.text(ctl::标签_当前已发);
      ASSERT_EQ(label.rfind(G("当前已发： "), 0), 0u);
      const Text user = model.combo_text(ctl::组合框_用户);
      ASSERT_TRUE(user.empty() || user.rfind("user", 0) == 0);
      (void)model.enabled(ctl::按钮_终止_发文);
    }
  });
  writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(model.combo_text(ctl::组合框_用户), "user1999");
  EXPECT_EQ(notified.load(), 2000 * 4);
}

TEST(WindowModelConcurrency, StoppedWorkerWritesNothing) {
  WindowModel model;
  ReportList& list = model.list(kWaiting);
  list.append_numbered(token_row(0, 0));
  std::atomic<int> appended{0}, cell{0}, checked{0};
  std::atomic<bool> started{false};
  WorkerThread worker;
  worker.start([&] {
    started = true;
    while (!stop_requested()) std::this_thread::yield();
    appended = list.append_numbered(token_row(1, 0));
    cell = list.set_cell(0, 5, "x") ? 1 : 0;
    checked = list.set_checked(0, true) ? 1 : 0;
    list.clear();
  });
  while (!started) std::this_thread::yield();
  force_stop_thread(worker);
  EXPECT_FALSE(is_thread_running(worker));
  EXPECT_EQ(appended.load(), -1);
  EXPECT_EQ(cell.load(), 0);
  EXPECT_EQ(checked.load(), 0);
  ASSERT_EQ(list.row_count(), 1);
  EXPECT_EQ(list.cell(0, 5), "w0-0");
  EXPECT_FALSE(list.checked(0));
}

// The collection log's title lookup is a hash on column 1; it must still give the first matching row
// after the rows under it change.
TEST(ReportListFind, HashedColumnFollowsChanges) {
  ReportList log(4, false, 1);
  log.append_numbered({"a", "1", "r"});  // 0
  log.append_numbered({"b", "1", "r"});  // 1
  log.append_numbered({"a", "1", "r"});  // 2, duplicate title
  EXPECT_EQ(log.find(1, "a"), 0);
  EXPECT_EQ(log.find(1, "b"), 1);
  EXPECT_EQ(log.find(1, "A"), -1);  // exact and case-sensitive

  log.set_cell(0, 1, "c");
  EXPECT_EQ(log.find(1, "a"), 2);
  EXPECT_EQ(log.find(1, "c"), 0);

  log.remove_row(0);
  EXPECT_EQ(log.find(1, "c"), -1);
  EXPECT_EQ(log.find(1, "b"), 0);
  EXPECT_EQ(log.find(1, "a"), 1);

  log.clear();
  EXPECT_EQ(log.find(1, "a"), -1);
  EXPECT_EQ(log.append_numbered({"a", "1", "r"}), 0);
  EXPECT_EQ(log.cell(0, 0), "1");
  EXPECT_EQ(log.find(1, "a"), 0);
  // An unhashed column is scanned.
  EXPECT_EQ(log.find(3, "r"), 0);
  EXPECT_EQ(log.find(9, "r"), -1);
}

}  // namespace
}  // namespace lv
