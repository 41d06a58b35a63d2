// The three posting settings: boxes loaded at start-up, written on every change, read back after a
// restart.
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "test_home.hpp"
#include "ui_state/posting_settings.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

Text settings_file() { return program_path("/软件配置.ini"); }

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
