#pragma once
#include <functional>

namespace lv {

// The main window's events that belong to subsystems. The shell raises them; each subsystem's wiring
// fills its slots. An empty slot does nothing.
struct Routes {
  std::function<void()> update_check;      // start-up, first step
  std::function<void()> load_accounts;     // start-up, last step
  std::function<void()> start_collector;   // 按钮_启动_监控
  std::function<void()> stop_collector;    // 按钮_终止_监控
  std::function<void()> start_publisher;   // 按钮_启动_发文
  std::function<void()> stop_publisher;    // 按钮_终止_发文
  std::function<void()> hour_timer;        // 时钟_更新当前小时, every 30 minutes
  std::function<void(int)> page_changed;   // 选择夹1, the page now shown
  std::function<void()> statistics_user_changed;    // 组合框_数据分析_用户
  std::function<void()> statistics_period_changed;  // 组合框_数据分析_时间
  std::function<void()> income_user_changed;        // 组合框_收益分析_用户
  std::function<void()> send_feedback;     // 按钮_提反馈意见
  std::function<void()> add_account;       // menu "添加用户"
  std::function<void()> delete_account;    // menu "删除用户"
  std::function<void()> verify_phone;      // menu "手机验证"
  std::function<void()> view_article;      // menu "查看文章"
  // Is either worker running? ("全部清空" and closing rely on it.)
  std::function<bool()> collector_running;
  std::function<bool()> publisher_running;
  // Window closing: stop both workers at once (after the accounts are saved).
  std::function<void()> stop_workers;
};

}  // namespace lv
