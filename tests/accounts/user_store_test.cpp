// User files: where each account is saved and what the file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../ui_state/test_home.hpp"
#include "accounts/user_store.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"

namespace lv {
namespace {

TEST(UserStore, FileNamesAreSafeAndDistinct) {
  const struct {
    Text name;
    Text file;
  } cases[] = {
      {G("创作者小王"), G("创作者小王")},
      {"a/b", "a%2Fb"},
      {"a%2Fb", "a%252Fb"},  // "%" is escaped too, so the two names above do not share a file
      {"..", "%2E."},
      {".hidden", "%2Ehidden"},
      {"a.b", "a.b"},
      {"back\\slash", "back%5Cslash"},
      {Text("nul\0x", 5), "nul%00x"},
      {"\x81\x5c", "\x81\x5c"},  // 5C as the second byte of a two-byte character is not a backslash
      {"", ""},
  };
  std::set<Text> files;
  for (const auto& c : cases) {
    EXPECT_EQ(user_file_name(c.name), c.file) << to_utf8(c.name);
    files.insert(user_file_name(c.name));
  }
  EXPECT_EQ(files.size(), std::size(cases));
}

TEST(UserStore, SaveWritesNameThenCookieIntoTheUserDirectory) {
  testing::TestHome home;
  std::filesystem::create_directories(home / "user");
  const Text names[] = {G("创作者小王"), "team/alpha", ".."};
  for (const auto& name : names) save_account(name, "sid=1; uid=" + name);
  for (const auto& name : names) {
    const Text file = user_file_path(name);
    EXPECT_EQ(std::filesystem::path(to_utf8(file)).parent_path(), home / "user") << to_utf8(name);
    EXPECT_EQ(ini_read(file, G("用户信息"), G("用户名称")), name);
    EXPECT_EQ(ini_read(file, G("用户信息"), G("用户cook")), "sid=1; uid=" + name);
  }
  EXPECT_FALSE(std::filesystem::exists(home.dir().parent_path() / "user.ini"));
  const auto perms = std::filesystem::status(to_utf8(user_file_path(names[0]))).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace lv
