// The statistics, income and feedback pages of the running window against the sandbox, and the update
// check at start-up.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "accounts/user_store.hpp"
#include "core/gbk.hpp"
#include "feature_fixture.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

class AnalyticsPagesTest : public testing::FeatureWindowTest {
 protected:
  // Every test starts with a saved account holding that cookie and the main window shown, before
  // on_main_window_created runs.
  void SetUp() override {
    FeatureWindowTest::SetUp();
    save_account(G("测试作者"), "sessionid=fixed-writer");
    app_->window().show();
  }
};

TEST_F(AnalyticsPagesTest, ShowingThePagesFillsThemFromTheSandbox) {
  app_->on_main_window_created();
  EXPECT_TRUE(boxes_->shown.empty());  // the sandbox's document names version 1.0
  EXPECT_TRUE(model().text(ctl::窗口标题).ends_with(" v1.0"));
  ASSERT_EQ(model().combo_text(ctl::组合框_数据分析_用户), G("测试作者"));

  QTabWidget* tabs = app_->window().tabs();
  // Tab 6 holds the statistics list and tab 7 the income list; each must be filled with seven rows
  // from the sandbox.
  tabs->setCurrentIndex(6);
  EXPECT_EQ(model().list(ctl::超级列表框_数据_分析).row_count(), 7);
  snap(app_->window(), "statistics-page.png");

  tabs->setCurrentIndex(7);
  EXPECT_EQ(model().list(ctl::超级列表框_收益_分析).row_count(), 7);
  EXPECT_TRUE(to_utf8(model().text(ctl::标签_近30日)).starts_with("近30日 "));
  snap(app_->window(), "income-page.png");
  model().set_visible("分组框7", true);
  snap(app_->window(), "income-page-details.png");
  model().set_visible("分组框7", false);

  tabs->setCurrentIndex(8);
  // Lets the window react to the tab change before the index is checked: it goes back to the first
  // tab with a single message.
  process_events();
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"暂未开发！"});
}

TEST_F(AnalyticsPagesTest, PickingAnotherPeriodIsRefused) {
  app_->on_main_window_created();
  auto* period = qobject_cast<QComboBox*>(app_->window().control(ctl::组合框_数据分析_时间));
  ASSERT_NE(period, nullptr);
  app_->window().tabs()->setCurrentIndex(6);
  // Emitted directly, as a user's pick is; the window shows one message, resets the combo to index
  // 0, and the list keeps its seven rows.
  emit period->activated(2);
  process_events();
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"助手暂时只支持查询7天的记录！"});
  EXPECT_EQ(period->currentIndex(), 0);
  EXPECT_EQ(model().list(ctl::超级列表框_数据_分析).row_count(), 7);
}

TEST_F(AnalyticsPagesTest, AnUpdateTakenEndsTheStartUp) {
  // A scenario with no accounts and a newer version; answering yes to the single question ends
  // start-up, so no accounts are loaded and the title gets no version suffix.
  sandbox().use_scenario(R"({"accounts": [], "update": {"version": "1.1", "url": "http://127.0.0.1:9/pkg"}})");
  boxes_->answers = {true};
  app_->on_main_window_created();
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"程序有新的版本：v1.1 是否更新！"});
  EXPECT_TRUE(app_->context().ending());
  EXPECT_EQ(model().list(ctl::超级列表框_用户).row_count(), 0);  // the later start-up steps did not run
  EXPECT_FALSE(model().text(ctl::窗口标题).ends_with(" v1.0"));
}

TEST_F(AnalyticsPagesTest, TheFeedbackButtonSendsToTheVendorsService) {
  // Counted first, as the sandbox log may already hold feedback; the empty click sends nothing,
  // and the click with text adds exactly one entry, with an empty qq field.
  const size_t before = sandbox().log()["feedback"].size();
  auto* send = qobject_cast<QPushButton*>(app_->window().control(ctl::按钮_提反馈意见));
  ASSERT_NE(send, nullptr);
  model().set_text(ctl::编辑框_反馈意见, "");
  model().set_text(ctl::编辑框_QQ, "");
  send->click();
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"反馈信息不能为空！"});
  model().set_text(ctl::编辑框_反馈意见, G("建议"));
  send->click();
  const auto stored = sandbox().log()["feedback"];
  ASSERT_EQ(stored.size(), before + 1);
  EXPECT_EQ(stored.back()["qq"], "");
}

}  // namespace
}  // namespace lv
