#include "publish/publisher.hpp"

#include <algorithm>
#include <random>
#include <string>

#include "accounts/user_store.hpp"
#include "collect/article_store.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/stop.hpp"
#include "core/text.hpp"
#include "editor/synonyms.hpp"
#include "publish/network_time.hpp"
#include "publish/shorten_title.hpp"
#include "net/title_registry.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccountList = ctl::超级列表框_用户;
constexpr const char* kPublishLog = ctl::超级列表框_发文日志;
constexpr int kAccountName = 1, kAccountCookies = 2;
const Text kSuccess = "SUCCESS";

// A wait typed with absurdly many digits is still a finite (if very long) wait.
std::chrono::milliseconds minutes_of(std::int64_t minutes, std::chrono::milliseconds minute) {
  return std::min<std::int64_t>(minutes, 10'000'000) * minute;
}

}  // namespace

PublishSteps platform_publish_steps() {
  PublishSteps steps;
  steps.register_title = [](const Text& title) { register_title(title); };
  steps.log_time = [] { return network_time_text(network_time()); };
  steps.title_known = [](const Text& title) { return is_title_registered(title); };
  return steps;
}

Publisher::Publisher(WindowModel& model, MessageBoxes& boxes, Collector& collector, WorkerPace pace,
                     PublishSteps steps)
    : model_(model), boxes_(boxes), collector_(collector), pace_(pace), steps_(std::move(steps)) {}

// The window model may already be gone: only the thread is ended, before any member it uses.
Publisher::~Publisher() {
  std::lock_guard lock(control_);
  force_stop_thread(worker_);
}

void Publisher::set_buttons(bool running) {
  model_.set_enabled(ctl::按钮_启动_发文, !running);
  model_.set_enabled(ctl::按钮_终止_发文, running);
}

void Publisher::show_count() {
  model_.set_text(ctl::标签_当前已发, G("当前已发： ") + std::to_string(published_count_.load()) + G(" 篇"));
}

bool Publisher::running() const {
  std::lock_guard lock(control_);
  return is_thread_running(worker_) && !ended_itself_;
}

void Publisher::start() {
  if (running()) return;
  // The message box blocks (and, in the GUI, runs events): no lock is held across it.
  if (model_.combo_text(ctl::组合框_用户).empty()) {
    boxes_.inform(G("请选择需要发布文章的用户，然后再次操作！"));
    model_.combo_select(ctl::组合框_用户, 0);
  }
  if (model_.text(ctl::编辑框_Cook).empty()) {
    // The account chosen at the first start stays the publishing account: only this fills the field.
    const Text name = model_.combo_text(ctl::组合框_用户);
    const ReportList& accounts = model_.list(kAccountList);
    const int row = accounts.find(kAccountName, name);
    if (row >= 0) {
      model_.set_text(ctl::编辑框_Cook, accounts.cell(row, kAccountCookies));
      std::lock_guard lock(account_mutex_);
      account_ = name;
    }
  }
  std::lock_guard lock(control_);
  if (is_thread_running(worker_) && !ended_itself_) return;
  set_buttons(true);
  ended_itself_ = false;
  worker_.start([this] { run(); });
}

void Publisher::stop() {
  std::lock_guard lock(control_);
  set_buttons(false);
  force_stop_thread(worker_);
}

void Publisher::hour_timer() {
  if (local_now().hour != 7) return;
  collector_.start();
  // Reset before the start: a new worker tests the limit at once and must not see yesterday's count.
  published_count_ = 0;
  show_count();
  start();
}

void Publisher::reach_daily_limit() {
  check_stop();
  collector_.stop();
  // The worker cannot join itself: it marks itself ended and unwinds from here.
  set_buttons(false);
  ended_itself_ = true;
  throw StopRequested{};
}

void Publisher::run() {
  ReportList& waiting = model_.list(kWaitingList);
  std::mt19937 random(std::random_device{}());
  Text last_result;
  for (;;) {
    const int turns = waiting.row_count();
    bool submitted = false;
    for (int turn = 0; turn < turns; ++turn) {
      check_stop();
      if (leading_integer(model_.text(ctl::编辑框_发文_上限)) == published_count_.load()) reach_daily_limit();

      const bool ticked = model_.checked(ctl::选择框_发布被选中);
      int row = -1;
      if (ticked) {
        row = waiting.checked(turn) ? turn : -1;
      } else if (const int count = waiting.row_count(); count > 0) {
        row = std::uniform_int_distribution<int>(0, count - 1)(random);
      }
      const std::vector<Text> cells = waiting.row(row);
      if (row >= 0 && cells[kArticleState] == waiting_state()) {
        if (posted_before(cells[kArticleTitle])) {
          // A copy of an article already out (collected again, or by another installation): never twice.
          mark_row(row, cells, G("ERROR:标题已发布"));
        } else {
          last_result = publish_row(row, cells, ticked);
          submitted = true;
        }
      }
      if (contains(last_result, G("过高")))
        stoppable_wait(minutes_of(leading_integer(model_.text(ctl::编辑框_发文_过高_延迟)), pace_.minute));
    }
    const std::int64_t pass_wait = leading_integer(model_.text(ctl::编辑框_发文_处理_延迟));
    // With no pass wait and nothing to post, the list would be re-read without pause.
    stoppable_wait(pass_wait == 0 && !submitted ? pace_.idle_pause : minutes_of(pass_wait, pace_.minute));
  }
}

Text Publisher::publish_row(int row, const std::vector<Text>& cells, bool ticked) {
  const Text cookie = model_.text(ctl::编辑框_Cook);
  const Text title = shorten_title(substitute_synonyms(cells[kArticleTitle]), ticked);
  const Text content = substitute_synonyms(cells[kArticleContent]);
  const Text result = steps_.submit(cookie, title, content, cells[kArticlePictures],
                                    [this, &cookie](const Text& refreshed) { write_back_cookie(cookie, refreshed); });
  check_stop();
  const bool success = result == kSuccess;
  if (success) {
    ++published_count_;
    show_count();
  }
  if (success) {
    std::lock_guard lock(posted_mutex_);
    posted_.insert(cells[kArticleTitle]);
  }
  // The state goes in first: a stop after a success must not leave the row to be posted again.
  mark_row(row, cells, result);
  if (success) {
    check_stop();
    steps_.register_title(cells[kArticleTitle]);
  }
  check_stop();
  const Text when = steps_.log_time();
  check_stop();
  model_.list(kPublishLog).append_numbered({cells[kArticleTitle], when, result});
  return result;
}

void Publisher::write_back_cookie(const Text& sent_cookie, const Text& cookie) {
  check_stop();
  model_.set_text(ctl::编辑框_Cook, cookie);
  // The account that published: the one whose cookie the start took, else the row holding the cookie
  // this submission sent; only when neither is known the selected row. The selection alone would hand
  // this cookie to whichever account the user clicked meanwhile.
  ReportList& accounts = model_.list(kAccountList);
  Text name;
  {
    std::lock_guard lock(account_mutex_);
    name = account_;
  }
  int row = name.empty() ? -1 : accounts.find(kAccountName, name);
  if (row < 0) row = accounts.find(kAccountCookies, sent_cookie);
  if (row < 0) row = accounts.selection();
  if (row < 0) return;
  name = accounts.cell(row, kAccountName);
  if (!accounts.set_cell(row, kAccountCookies, cookie)) return;
  ini_write(user_file_path(name), G("用户信息"), G("用户cook"), cookie);
}

// Posted by this run, or known to the registry (a failed check counts as not known).
bool Publisher::posted_before(const Text& title) {
  {
    std::lock_guard lock(posted_mutex_);
    if (posted_.count(title)) return true;
  }
  if (!steps_.title_known) return false;
  const bool known = steps_.title_known(title);
  check_stop();
  return known;
}

// The row is marked only while it still holds this article (a category change may have refilled the list).
void Publisher::mark_row(int row, const std::vector<Text>& cells, const Text& state) {
  const std::vector<Text> now = model_.list(kWaitingList).row(row);
  if (now[kArticleTitle] == cells[kArticleTitle] && now[kArticleContent] == cells[kArticleContent] &&
      now[kArticleState] == cells[kArticleState])
    set_article_state(model_, row, state);
}

}  // namespace lv
