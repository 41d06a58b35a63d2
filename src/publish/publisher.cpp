#include "publish/publisher.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "accounts/user_store.hpp"
#include "collect/article_store.hpp"
#include "core/activity_log.hpp"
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

constexpr std::int64_t kLongestWait = 10'000'000;  // minutes

// A wait typed with absurdly many digits is still a finite (if very long) wait.
std::chrono::milliseconds minutes_of(std::int64_t minutes, std::chrono::milliseconds minute) {
  return std::min<std::int64_t>(minutes, kLongestWait) * minute;
}

// The local clock time `minutes` from now, "14:05".
Text clock_after(std::int64_t minutes) {
  return hour_minute_text(to_local(now() + std::chrono::minutes(std::min<std::int64_t>(minutes, kLongestWait))));
}

void note(const Text& text) { log_event("发文", text); }

Text quoted(const Text& title) { return G("“") + title + G("”"); }

// The platform's words of a refusal ("ERROR:" taken off).
Text refusal_words(const Text& result) {
  const Text words = result.rfind("ERROR:", 0) == 0 ? result.substr(6) : result;
  return words.empty() ? G("平台没有回应") : words;
}

}  // namespace

PublishSteps platform_publish_steps() {
  PublishSteps steps;
  steps.register_title = [](const Text& title) { register_title(title); };
  steps.log_time = [] { return network_time_text(network_time()); };
  steps.title_known = [](const Text& title) { return is_title_registered(title); };
  steps.account_name = [](const Text& cookie) {
    Text cookies = cookie;  // what the reply sets is not kept: only a confirmation renews the account's cookie
    return ask_account_name(cookies);
  };
  return steps;
}

Publisher::Publisher(WindowModel& model, MessageBoxes& boxes, Collector& collector, WorkerPace pace,
                     PublishSteps steps)
    : model_(model), boxes_(boxes), collector_(collector), pace_(pace), steps_(std::move(steps)) {
  model_.set_text(ctl::状态栏_发文, G("发文：空闲"));
}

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

std::int64_t Publisher::daily_limit() const { return leading_integer(model_.text(ctl::编辑框_发文_上限)); }

// "发文：今日已发 3/10" and what follows it.
void Publisher::show_status(const Text& tail) {
  model_.set_text(ctl::状态栏_发文, G("发文：今日已发 ") + std::to_string(published_count_.load()) + "/" +
                                         std::to_string(daily_limit()) + tail);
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
  const Text account = publishing_account(model_.text(ctl::编辑框_Cook));
  note((account.empty() ? G("启动，账号未知") : G("启动，账号") + quoted(account)) + G("，今日已发 ") +
       std::to_string(published_count_.load()) + "/" + std::to_string(daily_limit()));
  show_status({});
  worker_.start([this] { run(); });
}

void Publisher::stop() {
  std::lock_guard lock(control_);
  set_buttons(false);
  const bool was_running = is_thread_running(worker_) && !ended_itself_;
  force_stop_thread(worker_);
  if (!was_running) return;
  note(G("停止，今日已发 ") + std::to_string(published_count_.load()) + G(" 篇"));
  model_.set_text(ctl::状态栏_发文, G("发文：空闲"));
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
  const Text limit = std::to_string(daily_limit());
  note(G("已达每日上限 ") + limit + G(" 篇，停止发文和采集，7:00 重新开始"));
  model_.set_text(ctl::状态栏_发文, G("发文：已达每日上限 ") + limit + G("，7:00 重新开始"));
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
  bool login_checked = false;
  for (int pass = 1;; ++pass) {
    const int turns = waiting.row_count();
    bool submitted = false;
    int posted = 0, refused = 0, skipped = 0;
    for (int turn = 0; turn < turns; ++turn) {
      check_stop();
      if (daily_limit() == published_count_.load()) reach_daily_limit();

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
          note(G("跳过") + quoted(cells[kArticleTitle]) + G("：标题已发布过"));
          ++skipped;
        } else {
          if (!submitted) show_status({});  // the "next post" time has come
          last_result = publish_row(row, cells, ticked, login_checked);
          submitted = true;
          ++(last_result == kSuccess ? posted : refused);
        }
      }
      if (contains(last_result, G("过高"))) {
        const std::int64_t back_off = leading_integer(model_.text(ctl::编辑框_发文_过高_延迟));
        model_.set_text(ctl::状态栏_发文, G("发文：因“过高”暂停，") + clock_after(back_off) + G(" 继续"));
        note(G("因“过高”暂停 ") + std::to_string(back_off) + G(" 分钟"));
        stoppable_wait(minutes_of(back_off, pace_.minute));
        show_status({});
      }
    }
    if (submitted || skipped)
      note(G("第") + std::to_string(pass) + G("轮结束：发布 ") + std::to_string(posted) + G(" 篇，被拒 ") +
           std::to_string(refused) + G(" 篇，跳过重复 ") + std::to_string(skipped) + G(" 篇"));
    const std::int64_t pass_wait = leading_integer(model_.text(ctl::编辑框_发文_处理_延迟));
    // Nothing to post and no pass wait: say so once, instead of announcing a "next post" at every idle pause.
    const bool any_waiting = waiting.find(kArticleState, waiting_state()) >= 0;
    show_status(pass_wait > 0 || any_waiting ? G("，下一篇 ") + clock_after(pass_wait) : G("，等待新文章"));
    // With no pass wait and nothing to post, the list would be re-read without pause.
    stoppable_wait(pass_wait == 0 && !submitted ? pace_.idle_pause : minutes_of(pass_wait, pace_.minute));
  }
}

Text Publisher::publish_row(int row, const std::vector<Text>& cells, bool ticked, bool& login_checked) {
  if (!login_checked) {
    // With a login that is gone every row would be refused and lost: look before the first one.
    login_checked = true;
    if (login_state() == Login::Gone) end_for_lost_login();
  }
  const Text cookie = model_.text(ctl::编辑框_Cook);
  const Text title = shorten_title(substitute_synonyms(cells[kArticleTitle]), ticked);
  const Text content = substitute_synonyms(cells[kArticleContent]);
  note(G("发布") + quoted(cells[kArticleTitle]));
  const Text result = steps_.submit(cookie, title, content, cells[kArticlePictures],
                                    [this, &cookie](const Text& refreshed) { write_back_cookie(cookie, refreshed); });
  if (result == kSuccess) {
    record_success(row, cells);
    return result;
  }
  check_stop();
  // A refusal for a login that is gone (or that cannot be judged now) says nothing about the article:
  // the row stays waiting. Only a live account's refusal is the article's.
  const Login login = login_state();
  if (login == Login::Live) mark_row(row, cells, result);
  note(quoted(cells[kArticleTitle]) + G("：") + result +
       (login == Login::Live ? Text() : login == Login::Gone ? G("（登录已失效，保留待发）") : G("（账号状态不明，保留待发）")));
  model_.set_text(ctl::状态栏_错误, G("文章") + quoted(cells[kArticleTitle]) + G("发布失败：") + refusal_words(result));
  check_stop();
  const Text when = steps_.log_time();
  check_stop();
  model_.list(kPublishLog).append_numbered({cells[kArticleTitle], when, result});
  if (login == Login::Gone) end_for_lost_login();
  return result;
}

Publisher::Login Publisher::login_state() {
  if (!steps_.account_name) return Login::Live;
  const AccountAnswer who = steps_.account_name(model_.text(ctl::编辑框_Cook));
  check_stop();
  if (!who.answered) return Login::Unknown;
  return who.name.empty() ? Login::Gone : Login::Live;
}

// The account has to be logged in again by the user: nothing more can be posted until then.
void Publisher::end_for_lost_login() {
  check_stop();
  const Text name = publishing_account(model_.text(ctl::编辑框_Cook));
  const Text account = name.empty() ? G("账号") : G("账号“") + name + G("”");
  model_.set_text(ctl::状态栏_错误, account + G("登录已失效，请重新登录"));
  model_.set_text(ctl::状态栏_发文, G("发文：空闲"));
  note(account + G("登录已失效，停止发文"));
  // The dead cookie is of no further use: the next start takes the account's cookie from the account
  // list again, where a new login puts the fresh one.
  model_.set_text(ctl::编辑框_Cook, {});
  {
    std::lock_guard lock(account_mutex_);
    account_.clear();
  }
  boxes_.inform(account + G("登录已失效，发文已停止。请先“删除用户”，再用“添加用户”重新登录该账号，然后启动发文。"));
  set_buttons(false);
  ended_itself_ = true;
  throw StopRequested{};
}

// The account that publishes: the one whose cookie the start took, else the row holding `cookie`.
Text Publisher::publishing_account(const Text& cookie) {
  {
    std::lock_guard lock(account_mutex_);
    if (!account_.empty()) return account_;
  }
  const ReportList& accounts = model_.list(kAccountList);
  const int row = accounts.find(kAccountCookies, cookie);
  return row < 0 ? Text() : accounts.cell(row, kAccountName);
}

// The platform has the article: a stop arriving now waits until the count, the row, the log and the
// registry know it, or the next start would post it again.
void Publisher::record_success(int row, const std::vector<Text>& cells) {
  {
    StopDeferral defer;
    ++published_count_;
    show_count();
    {
      std::lock_guard lock(posted_mutex_);
      posted_.insert(cells[kArticleTitle]);
    }
    mark_row(row, cells, kSuccess);
    note(quoted(cells[kArticleTitle]) + G("：SUCCESS"));
    show_status({});
  }
  // The time request alone gives way to a stop: cut short, it falls back to the local clock.
  const Text when = steps_.log_time();
  {
    StopDeferral defer;
    model_.list(kPublishLog).append_numbered({cells[kArticleTitle], when, kSuccess});
    steps_.register_title(cells[kArticleTitle]);
  }
  check_stop();
}

// Comes after the platform accepted the post: the field, the account row and the user file are all
// written, whatever stop arrives meanwhile.
void Publisher::write_back_cookie(const Text& sent_cookie, const Text& cookie) {
  StopDeferral defer;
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
  note(G("账号") + quoted(name) + G("确认登录身份后，登录凭据已更新"));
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
