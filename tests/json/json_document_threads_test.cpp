// Documents on different threads have nothing in common.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "json/json_document.hpp"

namespace lv {
namespace {

// Four threads each run 60 rounds on their own document while a fifth drives its engine into
// failure; mismatches are added to one atomic counter, which is checked once after every thread
// has joined.
TEST(JsonDocumentThreads, DocumentsOnDifferentThreadsDoNotInterfere) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 60;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      JsonDocument doc = create_json_document();
      for (int round = 0; round < kRounds; ++round) {
        // The id, such as "2-17" for thread 2 round 17, differs for each thread and round, so text
        // left over from another document would fail the comparisons below.
        const std::string id = std::to_string(t) + "-" + std::to_string(round);
        if (!doc.parse(R"({"data":[{"title":"t)" + id + R"("},{"title":"u)" + id + "\"}]}")) ++wrong;
        if (doc.get_count("data") != 2) ++wrong;
        if (doc.get_text("data[1].title") != "u" + id) ++wrong;
        JsonDocument first = doc.get_object("data[0]");
        if (first.get_text("title") != "t" + id) ++wrong;
        if (!doc.set_value("data[0].title", "v" + id) || doc.get_text("data[0].title") != "v" + id) ++wrong;
      }
    });
  }
  // Meanwhile another thread's engine runs out of memory, which must not disturb the others.
  threads.emplace_back([&wrong] {
    JsonDocument doc = create_json_document(2 << 20);
    for (int round = 0; round < 5; ++round) {
      // The script doubles s without end, so run must report failure; the parse after it checks
      // that this document still works.
      if (doc.get_engine()->run("var s = 'y'; for (;;) s = s + s")) ++wrong;
      if (!doc.parse(R"({"ok":"yes"})") || doc.get_text("ok") != "yes") ++wrong;
    }
  });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace lv
