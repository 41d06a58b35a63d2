/*
 * Tests ActivityLog, which writes one UTF-8 line per event to lumvarra.log in a directory it
 * creates owner-only. It refuses a FIFO in the file's place and a plain file in the directory's
 * place. It rotates at a byte limit into numbered old files, appends on reopen, and keeps lines
 * whole under parallel writers. Each test uses its own ActivityLog in a temporary directory, and
 * TearDown closes it before the directory goes away.
 */
#include "core/activity_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/gbk.hpp"
#include "temp_dir.hpp"

namespace lv {
namespace {

class ActivityLogTest : public testing::TempDirTest {
 protected:
  void TearDown() override {
    log_.close();
    TempDirTest::TearDown();
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / "logs" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ActivityLog log_;
};

TEST_F(ActivityLogTest, OneUtf8LinePerEventInAnOwnerOnlyFile) {
  ASSERT_TRUE(log_.open((dir_ / "logs").string()));
  // The message is GBK, made by G, and the file is UTF-8. The tab and each of CR and LF become a
  // space, so "\r\n" leaves two spaces and the event stays on one line.
  log_.write("采集", G("加入\t标题一\r\n第二行"));
  const std::string text = read("lumvarra.log");
  EXPECT_NE(text.find("[采集] 加入 标题一  第二行\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "logs" / "lumvarra.log").c_str(), &st), 0);
  // The file is 0600 and, below, the directory 0700, whatever the process umask.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What is found in the log's place is left alone: no open that waits for a FIFO's reader, no chmod of a file.
TEST_F(ActivityLogTest, SomethingElseInTheLogsPlaceIsNotOpenedNorChanged) {
  std::filesystem::create_directories(dir_ / "fifo");
  ASSERT_EQ(::mkfifo((dir_ / "fifo" / "lumvarra.log").c_str(), 0644), 0);
  // open must fail rather than block waiting for a FIFO reader.
  EXPECT_FALSE(log_.open((dir_ / "fifo").string()));
  std::ofstream(dir_ / "logs") << "x";
  ::chmod((dir_ / "logs").c_str(), 0644);
  // A plain file named logs stands where the directory belongs; open fails, and the check below
  // shows its 0644 mode is untouched.
  EXPECT_FALSE(log_.open((dir_ / "logs").string()));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  log_.write("采集", G("无处可写"));  // nothing open: nothing happens
}

TEST_F(ActivityLogTest, RotatesAtTheLimitAndKeepsThreeOldFiles) {
  // The limit is 200 bytes, with 3 old files kept. Forty events of some thirty bytes each force
  // many rotations, so .1 to .3 exist and no .4.
  ASSERT_TRUE(log_.open((dir_ / "logs").string(), 200, 3));
  for (int i = 0; i < 40; ++i) log_.write("发文", "event " + std::to_string(i));
  const std::string current = read("lumvarra.log");
  EXPECT_LE(current.size(), 200u);
  EXPECT_NE(current.find("event 39\n"), std::string::npos);
  for (const char* old : {"lumvarra.log.1", "lumvarra.log.2", "lumvarra.log.3"}) {
    const std::string text = read(old);
    EXPECT_FALSE(text.empty()) << old;
    EXPECT_LE(text.size(), 200u) << old;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "logs" / "lumvarra.log.4"));
  // Newest old file ends where the current one starts: nothing lost at the seam.
  const std::string one = read("lumvarra.log.1");
  const auto last = one.rfind("event ");
  const int n = std::stoi(one.substr(last + 6));
  // The event right after the last one in .1 must be in the current file, proving rotation drops
  // nothing between them.
  EXPECT_NE(current.find("event " + std::to_string(n + 1) + "\n"), std::string::npos);
}

TEST_F(ActivityLogTest, ReopeningAppendsAndCountsTheExistingSize) {
  // The limit is 120 bytes with one old file. After reopening, the first run's line still counts
  // toward the size, so three more lines push it into lumvarra.log.1.
  ASSERT_TRUE(log_.open((dir_ / "logs").string(), 120, 1));
  log_.write("采集", "first run");
  log_.close();
  ASSERT_TRUE(log_.open((dir_ / "logs").string(), 120, 1));
  for (int i = 0; i < 3; ++i) log_.write("采集", "second run " + std::to_string(i));
  EXPECT_NE(read("lumvarra.log.1").find("first run"), std::string::npos);
}

TEST_F(ActivityLogTest, ParallelWritersNeverInterleaveLines) {
  ASSERT_TRUE(log_.open((dir_ / "logs").string()));
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) log_.write("w", "writer " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& w : writers) w.join();
  std::istringstream lines(read("lumvarra.log"));
  int count = 0;
  // Four writers of 200 lines each must yield exactly 800 lines. Each line must carry the "]
  // writer " marker; a split or merged line would break the count or the marker.
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_NE(line.find("] writer "), std::string::npos) << line;
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace lv
