#include "core/program_dir.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/gbk.hpp"

namespace lv {
namespace {

// Each test runs in a process of its own, so changing the environment and the program directory is
// local to it.
void init_with(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  init_program_dir(static_cast<int>(args.size()), argv.data());
}

TEST(ProgramDir, HomeOptionWins) {
  ::setenv("LUMVARRA_HOME", "/from/env", 1);
  init_with({"lumvarra", "--home", "/opt/lv/"});
  EXPECT_EQ(program_dir(), "/opt/lv");
  EXPECT_EQ(program_path("/软件配置.ini"), "/opt/lv" + G("/软件配置.ini"));
}

TEST(ProgramDir, RelativeHomeBecomesAbsolute) {
  ::unsetenv("LUMVARRA_HOME");
  init_with({"lumvarra", "--home", "a/./b/../c"});
  EXPECT_EQ(program_dir(), (std::filesystem::current_path() / "a/c").string());
}

TEST(ProgramDir, EnvironmentWhenNoOption) {
  ::setenv("LUMVARRA_HOME", "/from/env", 1);
  init_with({"lumvarra", "--other"});
  EXPECT_EQ(program_dir(), "/from/env");
}

TEST(ProgramDir, ExecutableDirectoryByDefault) {
  ::unsetenv("LUMVARRA_HOME");
  init_with({"lumvarra", "--home"});  // an option without its value is ignored
  EXPECT_EQ(program_dir(), std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

TEST(ProgramDir, NonAsciiDirectoryIsHeldAsCoreText) {
  init_with({"lumvarra", "--home", "/数据/号"});
  EXPECT_EQ(program_dir(), G("/数据/号"));
  set_program_dir("/a/b//");
  EXPECT_EQ(program_dir(), "/a/b");
}

}  // namespace
}  // namespace lv
