#include "core/ini_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "temp_dir.hpp"

namespace lv {
namespace {

class IniStore : public testing::TempDirTest {
 protected:
  Text file() const { return dir() + "/settings.ini"; }

  void put(const std::string& content) const { std::ofstream(file(), std::ios::binary) << content; }
  std::string content() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(IniStore, MissingFileSectionOrKeyGivesTheFallback) {
  EXPECT_EQ(ini_read(file(), "s", "k"), "");
  EXPECT_EQ(ini_read(file(), "s", "k", "30"), "30");
  put("[s]\r\nk=1\r\n");
  EXPECT_EQ(ini_read(file(), "t", "k", "d"), "d");
  EXPECT_EQ(ini_read(file(), "s", "j", "d"), "d");
  EXPECT_EQ(ini_read(file(), "s", "k", "d"), "1");
  EXPECT_EQ(ini_read_whole(file(), "s", "j"), "");
}

TEST_F(IniStore, WriteCreatesFileSectionAndKey) {
  ASSERT_TRUE(ini_write(file(), G("发文设置"), G("每天发文上限"), "100"));
  EXPECT_EQ(content(), G("[发文设置]\r\n每天发文上限=100\r\n"));
  EXPECT_EQ(ini_read(file(), G("发文设置"), G("每天发文上限")), "100");
  ASSERT_TRUE(ini_write(file(), G("发文设置"), G("发文频率过高"), "30"));
  ASSERT_TRUE(ini_write(file(), "other", "k", "v"));
  EXPECT_EQ(content(), G("[发文设置]\r\n每天发文上限=100\r\n发文频率过高=30\r\n[other]\r\nk=v\r\n"));
}

TEST_F(IniStore, WriteKeepsEveryOtherLine) {
  put("; comment\r\n[a]\r\nx=1\r\n\r\ngarbage line\r\n\r\n[b]\r\ny = 2\r\n");
  ASSERT_TRUE(ini_write(file(), "a", "x", "9"));       // replaced in place
  ASSERT_TRUE(ini_write(file(), "a", "z", "3"));       // after the section's last non-blank line
  ASSERT_TRUE(ini_write(file(), "b", "y", ""));        // an empty value keeps the key
  EXPECT_EQ(content(), "; comment\r\n[a]\r\nx=9\r\n\r\ngarbage line\r\nz=3\r\n\r\n[b]\r\ny=\r\n");
  EXPECT_EQ(ini_read(file(), "b", "y", "fallback"), "");
}

TEST_F(IniStore, SectionsAndKeysMatchIgnoringAsciiCase) {
  put("[Posting]\r\nLimit=5\r\n");
  EXPECT_EQ(ini_read(file(), "POSTING", "limit"), "5");
  ASSERT_TRUE(ini_write(file(), "posting", "LIMIT", "6"));
  EXPECT_EQ(content(), "[Posting]\r\nLIMIT=6\r\n");
  put(G("[Ａ]\r\nk=1\r\n"));
  EXPECT_EQ(ini_read(file(), G("ａ"), "k", "none"), "none");  // full-width letters are not folded
}

TEST_F(IniStore, ValuesAreTrimmedAndCutAt10239Bytes) {
  put("[s]\r\n  k \t=  v w \t\r\n");
  EXPECT_EQ(ini_read(file(), "s", "k"), "v w");

  const Text long_value(20000, 'x');
  ASSERT_TRUE(ini_write(file(), "s", "long", long_value));
  EXPECT_EQ(ini_read(file(), "s", "long"), Text(10239, 'x'));
  EXPECT_EQ(ini_read_whole(file(), "s", "long"), long_value);

  Text chinese;
  for (int i = 0; i < 6000; ++i) chinese += G("成");
  ASSERT_TRUE(ini_write(file(), "s", "cn", chinese));
  EXPECT_EQ(ini_read(file(), "s", "cn"), chinese.substr(0, 10238));  // never half a character
}

TEST_F(IniStore, GarbageLinesDoNotHideGoodKeys) {
  using namespace std::string_literals;
  put("orphan=before any section\n[unclosed\n=no key\n\x81\x5D\0\xFF\xFE binary\r\n\0\0\r\n[s]\nk=good\n[]\n"
      "[s2]   \r\nk2=also\r\n"s);
  EXPECT_EQ(ini_read(file(), "s", "k"), "good");
  EXPECT_EQ(ini_read(file(), "s2", "k2"), "also");
  EXPECT_EQ(ini_read(file(), "", "orphan", "none"), "none");
  ASSERT_TRUE(ini_write(file(), "s", "k", "new"));
  EXPECT_EQ(ini_read(file(), "s", "k"), "new");
  EXPECT_NE(content().find("\x81\x5D"), std::string::npos);
}

TEST_F(IniStore, ClosingBracketInsideACharacterIsPartOfTheSectionName) {
  // 乚 is 81 5D: its trail byte is "]".
  const Text section = G("乚x");
  ASSERT_TRUE(ini_write(file(), section, "k", "1"));
  ASSERT_TRUE(ini_write(file(), G("乚"), "k", "2"));
  EXPECT_EQ(ini_read(file(), section, "k"), "1");
  EXPECT_EQ(ini_read(file(), G("乚"), "k"), "2");
}

TEST_F(IniStore, WriteIsAtomicAndLeavesNoTemporaryFile) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ini_write(file(), "s", "k" + std::to_string(i % 3), std::to_string(i)));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

TEST_F(IniStore, FillMissingAddsOnlyAbsentKeysAndKeepsPresentOnes) {
  const std::vector<std::pair<Text, Text>> defaults = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  const struct {
    const char* before;  // nullptr: no file
    const char* after;
  } cases[] = {
      {nullptr, "[s]\r\na=1\r\nb=2\r\nc=3\r\n"},
      {"[s]\r\nb=7\r\n", "[s]\r\nb=7\r\na=1\r\nc=3\r\n"},
      {"[s]\r\nA=\r\n[t]\r\nb=9\r\n", "[s]\r\nA=\r\nb=2\r\nc=3\r\n[t]\r\nb=9\r\n"},  // empty is kept
      {"x=0\r\n[s]\r\nc=5\r\nb=6\r\na=4\r\n", "x=0\r\n[s]\r\nc=5\r\nb=6\r\na=4\r\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file());
    if (c.before) put(c.before);
    ASSERT_TRUE(ini_fill_missing(file(), "s", defaults)) << (c.before ? c.before : "no file");
    EXPECT_EQ(content(), c.after) << (c.before ? c.before : "no file");
  }
  // Nothing missing: the file is not even rewritten.
  struct stat before {}, after {};
  ASSERT_EQ(::stat(file().c_str(), &before), 0);
  ASSERT_TRUE(ini_fill_missing(file(), "s", defaults));
  ASSERT_EQ(::stat(file().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// A reader that opened the file before a write (or a crash in the middle of one) must see the whole old
// content, never a mix: every writer builds a new file and renames it over the path. A second hard link
// keeps the old file reachable; it must still hold the old bytes, and the path must name another file.
TEST_F(IniStore, WritesReplaceTheFileAndNeverTouchTheOldOne) {
  const std::string old_content = "[s]\r\nk=old\r\n";
  const struct {
    const char* what;
    std::function<bool()> write;
  } writers[] = {
      {"ini_write", [&] { return ini_write(file(), "s", "k", "new"); }},
      {"ini_fill_missing", [&] { return ini_fill_missing(file(), "s", {{"other", "1"}}); }},
      {"write_file_atomic", [&] { return write_file_atomic(file(), "[s]\r\nk=new\r\n"); }},
  };
  for (const auto& w : writers) {
    std::filesystem::remove(file());
    std::filesystem::remove(dir_ / "held.ini");
    put(old_content);
    std::filesystem::create_hard_link(file(), dir_ / "held.ini");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);

    ASSERT_TRUE(w.write()) << w.what;

    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << w.what << ": the path still names the old file";
    std::ifstream held(dir_ / "held.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), old_content) << w.what;
    EXPECT_NE(content(), old_content) << w.what;
  }
}

// A kill between writing the temporary file and renaming it leaves the temporary behind (in the user
// directory it may hold a cookie). The next start removes those whose writer is gone, and only those.
TEST_F(IniStore, LeftoversOfInterruptedWritesAreRemovedWhenTheirWriterIsGone) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string dead_pid = std::to_string(dead), own_pid = std::to_string(::getpid());
  const struct {
    std::string name;
    bool removed;
  } files[] = {
      {"settings.ini.tmp" + dead_pid + "-0", true},
      {"user.ini.tmp" + dead_pid + "-17", true},
      {"settings.ini.tmp" + own_pid + "-3", false},  // a write of this process, in flight
      {"settings.ini.tmp1-0", false},                // its writer is still running
      {"old.ini.tmp1-0", true},                      // an hour old: abandoned, whoever has number 1 now
      {"settings.ini", false},
      {"notes.tmp", false},
      {"a.tmp" + dead_pid, false},
      {"a.tmp" + dead_pid + "-x", false},
  };
  for (const auto& f : files) std::ofstream(dir_ / f.name) << "x";
  std::filesystem::last_write_time(dir_ / "old.ini.tmp1-0",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(remove_interrupted_writes(dir()), 3);
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir_ / f.name), !f.removed) << f.name;
  EXPECT_EQ(remove_interrupted_writes(dir() + "/missing"), 0);
}

// A FIFO put where a settings file belongs reads as a missing file; it must not hang the start.
TEST_F(IniStore, AFifoInPlaceOfTheFileReadsAsMissing) {
  ASSERT_EQ(::mkfifo(to_utf8(file()).c_str(), 0600), 0);
  EXPECT_FALSE(read_file(file()));
  EXPECT_EQ(ini_read(file(), "s", "k", "d"), "d");
}

TEST_F(IniStore, UserFilesAreReadableByTheirOwnerOnly) {
  std::filesystem::create_directory(dir_ / "user");
  const Text user_file = dir() + "/user/abc.ini";
  const mode_t old_mask = ::umask(0);
  const bool wrote_user = ini_write(user_file, G("用户信息"), G("用户cook"), "sid=1");
  const bool wrote_plain = ini_write(file(), "s", "k", "v");
  ::umask(old_mask);
  ASSERT_TRUE(wrote_user);
  ASSERT_TRUE(wrote_plain);
  struct stat st {};
  ASSERT_EQ(::stat(user_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(IniStore, GbkFileNamesAreUtf8OnDisk) {
  const Text path = dir() + G("/软件配置.ini");
  ASSERT_TRUE(ini_write(path, G("发文设置"), G("每天发文上限"), G("一百")));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "软件配置.ini"));
  std::ifstream in(dir_ / "软件配置.ini", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, G("[发文设置]\r\n每天发文上限=一百\r\n"));  // content stays GBK
  EXPECT_EQ(ini_read(path, G("发文设置"), G("每天发文上限")), G("一百"));
}

TEST_F(IniStore, WriteIntoAMissingDirectoryFails) {
  EXPECT_FALSE(ini_write(dir() + "/no/such/dir.ini", "s", "k", "v"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

}  // namespace
}  // namespace lv
