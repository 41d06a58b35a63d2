#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "collect/collector.hpp"
#include "core/worker_thread.hpp"
#include "json/account_name.hpp"
#include "publish/article_submission.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

// The publisher's outside effects, replaceable in tests of the loop.
struct PublishSteps {
  std::function<Text(const Text& cookie, const Text& title, const Text& content, const Text& images,
                     const CookieWriteBack& write_back)>
      submit = submit_article;
  // Both follow an accepted post: the registration is made whole even when a stop arrives meanwhile;
  // the time may be cut short by it (the network time then falls back to the local clock).
  std::function<void(const Text& title)> register_title;  // default: the vendor's title registry
  std::function<Text()> log_time;                          // default: the network time's text form
  // Is the title in the registry already? Empty: not asked.
  std::function<bool(const Text& title)> title_known;
  // Whose account the cookie is logged into (the login window's request). Empty: not asked.
  std::function<AccountAnswer(const Text& cookie)> account_name;
};
PublishSteps platform_publish_steps();

// The publisher worker: passes over ctl::超级列表框_等待发送 for ever, posting every article still "等待上传"
// to the account whose cookie stands in ctl::编辑框_Cook (ticked rows in list order, or random rows), with
// the daily limit, the back-off after a "过高" refusal and the wait after each pass. Every submission
// leaves its result in the row and a row in ctl::超级列表框_发文日志. When the account's login is gone
// (asked before the first submission of a run and after every refusal), the row stays waiting, the
// publisher stops and one message asks the user to log the account in again.
//
// At most one publisher runs: a start while it runs is ignored. Stop ends it wherever it is, before its
// next request or list write.
class Publisher {
 public:
  Publisher(WindowModel& model, MessageBoxes& boxes, Collector& collector, WorkerPace pace = {},
            PublishSteps steps = platform_publish_steps());
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // ctl::按钮_启动_发文 and the daily restart.
  void start();
  // ctl::按钮_终止_发文 and the window's close.
  void stop();
  bool running() const;

  // ctl::时钟_更新当前小时, every 30 minutes: at 7 o'clock (local clock) a new day of publishing begins.
  void hour_timer();

  std::int64_t published_count() const { return published_count_.load(); }

 private:
  void run();
  Text publish_row(int row, const std::vector<Text>& cells, bool ticked, bool& login_checked);
  enum class Login { Live, Gone, Unknown };
  Login login_state();
  [[noreturn]] void end_for_lost_login();
  Text publishing_account(const Text& cookie);
  void record_success(int row, const std::vector<Text>& cells);
  bool posted_before(const Text& title);
  void mark_row(int row, const std::vector<Text>& cells, const Text& state);
  [[noreturn]] void reach_daily_limit();
  void write_back_cookie(const Text& sent_cookie, const Text& cookie);
  void set_buttons(bool running);
  void show_count();
  std::int64_t daily_limit() const;
  void show_status(const Text& tail);

  WindowModel& model_;
  MessageBoxes& boxes_;
  Collector& collector_;
  const WorkerPace pace_;
  const PublishSteps steps_;
  std::atomic<std::int64_t> published_count_{0};

  mutable std::mutex control_;  // start and stop; never taken by the worker itself
  WorkerThread worker_;
  std::atomic<bool> ended_itself_{false};  // the worker stopped at the daily limit and is unwinding

  std::mutex posted_mutex_;
  std::set<Text> posted_;  // titles (as collected) this program run posted successfully

  std::mutex account_mutex_;
  Text account_;  // the account whose cookie the first start took ("" when not known)
};

}  // namespace lv
