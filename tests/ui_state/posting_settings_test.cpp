// The three posting settings: boxes loaded at start-up, written on every change, read back after a
// restart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "test_home.hpp"
#include "ui_state/posting_settings.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

Text settings_file() { return program_path("/软件配置.ini"); }

// A prepared directory gets the three values at once; a key already there, even empty, is the user's.
TEST(PostingSettings, FillingAddsTheMissingKeysAndKeepsThePresentOnes) {
  testing::TestHome home;
  ini_write(settings_file(), G("发文设置"), G("每天发文上限"), "7");
  ini_write(settings_file(), G("发文设置"), G("发文处理已有文章后"), "");
  fill_missing_posting_settings();
  WindowModel model;
  load_posting_settings(model);
  EXPECT_EQ(model.text(ctl::编辑框_发文_过高_延迟), "30");
  EXPECT_EQ(model.text(ctl::编辑框_发文_上限), "7");
  EXPECT_EQ(model.text(ctl::编辑框_发文_处理_延迟), "");

  testing::TestHome fresh;
  fill_missing_posting_settings();
  load_posting_settings(model);
  EXPECT_EQ(model.text(ctl::编辑框_发文_过高_延迟), "30");
  EXPECT_EQ(model.text(ctl::编辑框_发文_上限), "100");
  EXPECT_EQ(model.text(ctl::编辑框_发文_处理_延迟), "0");
}

// A write killed before its rename leaves a temporary beside the settings; the next start clears it.
TEST(PostingSettings, LoadingRemovesWhatAnInterruptedWriteLeft) {
  testing::TestHome home;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const auto leftover = home / ("软件配置.ini.tmp" + std::to_string(gone) + "-0");
  std::ofstream(leftover) << "[发文设置]\r\n";
  WindowModel model;
  load_posting_settings(model);
  EXPECT_FALSE(std::filesystem::exists(leftover));
}

TEST(PostingSettings, FirstStartWithoutFileEmptiesTheBoxes) {
  testing::TestHome home;
  WindowModel model;
  ASSERT_EQ(model.text(ctl::编辑框_发文_过高_延迟), "30");
  ASSERT_EQ(model.text(ctl::编辑框_发文_上限), "100");
  load_posting_settings(model);
  for (const char* box : kPostingSettingBoxes) EXPECT_EQ(model.text(box), "") << box;
}

// Each keystroke writes the box's whole text to its key; a restart shows the last one.
TEST(PostingSettings, TypedValuesSurviveARestart) {
  const struct {
    const char* box;
    const char* key;
    std::vector<std::string> keystrokes;
  } cases[] = {
      {ctl::编辑框_发文_过高_延迟, "发文频率过高", {"4", "45"}},
      {ctl::编辑框_发文_上限, "每天发文上限", {"10", "1", ""}},  // cleared: key stays, empty value
      {ctl::编辑框_发文_处理_延迟, "发文处理已有文章后", {"a", "ab", "abc"}},  // stored as typed
  };
  for (const auto& c : cases) {
    testing::TestHome home;
    ini_write(settings_file(), "other", "keep", "me");
    {
      WindowModel model;
      load_posting_settings(model);
      for (const auto& text : c.keystrokes) {
        model.set_text(c.box, G(text));
        save_posting_setting(model, c.box);
        EXPECT_EQ(ini_read(settings_file(), G("发文设置"), G(c.key), "absent"), G(text)) << c.box;
      }
    }
    WindowModel restarted;
    load_posting_settings(restarted);
    EXPECT_EQ(restarted.text(c.box), G(c.keystrokes.back())) << c.box;
    EXPECT_EQ(ini_read(settings_file(), "other", "keep"), "me");
  }
}

TEST(PostingSettings, ClearedBoxLeavesAnEmptyKey) {
  testing::TestHome home;
  WindowModel model;
  model.set_text(ctl::编辑框_发文_上限, "");
  save_posting_setting(model, ctl::编辑框_发文_上限);
  const auto content = read_file(settings_file());
  ASSERT_TRUE(content);
  EXPECT_NE(content->find(G("[发文设置]\r\n每天发文上限=\r\n")), std::string::npos);
}

TEST(PostingSettings, OtherBoxesWriteNothing) {
  testing::TestHome home;
  WindowModel model;
  save_posting_setting(model, ctl::编辑框_参考时间);
  EXPECT_FALSE(read_file(settings_file()));
}

}  // namespace
}  // namespace lv
