/*
 * The constructor builds the message boxes, the main window and the shell context, then a table
 * keyed by source name and event kind. Most handlers in that table only call route slots that the
 * subsystems fill. The window forwards every event to dispatch, which runs the matching handler
 * and ignores pairs it does not know. Start-up, closing and the clearing of the waiting list are
 * handled here directly.
 */
#include "shell/application.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>

#include "accounts/user_store.hpp"
#include "collect/article_store.hpp"
#include "collect/author_list.hpp"
#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/program_dir.hpp"
#include "editor/synonyms.hpp"
#include "shell/main_window.hpp"
#include "shell/qt_message_boxes.hpp"
#include "shell/window_memory.hpp"
#include "ui_state/posting_settings.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// Calls a route only once it has been filled; calling an empty std::function would throw
// std::bad_function_call.
template <typename F, typename... Args>
void call(const F& slot, Args... args) {
  if (slot) slot(args...);
}

// An unset query counts as not running.
bool running(const std::function<bool()>& query) { return query && query(); }

// The user files hold every login; without their directory no account would survive a restart.
void ensure_user_directory() {
  std::error_code ec;
  const auto dir = fs_path(program_path("/user"));
  // Permissions are set only when this call created the directory, so an existing one keeps its
  // own; errors land in ec and do not stop start-up.
  if (std::filesystem::create_directory(dir, ec))
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
}

}  // namespace

ShellContext::~ShellContext() {
  // Deletes each secondary window the context kept; deleting a null pointer does nothing.
  for (const auto& w : secondary_) delete w.data();
}

std::vector<QWidget*> ShellContext::open_windows() const {
  std::vector<QWidget*> out;
  for (const auto& w : secondary_)
    if (w) out.push_back(w.data());
  return out;
}

void ShellContext::end_program() {
  // Set before anything is queued, so the ending() check in on_main_window_created skips the rest
  // of start-up.
  ending_ = true;
  // Both steps are queued with zero delay instead of running now, so the caller returns first; the
  // close is queued before the quit.
  QTimer::singleShot(0, &window, [w = &window] { w->close(); });
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Members are built in declaration order: boxes_ exists before window_ and context_, which use
// model_ and *boxes_. A null argument falls back to on-screen boxes.
Application::Application(std::unique_ptr<MessageBoxes> boxes)
    : boxes_(boxes ? std::move(boxes) : std::make_unique<QtMessageBoxes>()),
      window_(std::make_unique<MainWindow>(model_)),
      context_(std::make_unique<ShellContext>(model_, *boxes_, routes_, *window_)) {
  build_routing();
  // The routing table is complete before the window can deliver any event.
  window_->set_event_sink([this](const std::string& source, UiEvent event) { dispatch(source, event); });
}

Application::~Application() = default;

void Application::build_routing() {
  // A later route for the same source and event replaces the earlier one.
  const auto route = [this](const char* source, UiEvent event, std::function<void()> handler) {
    routing_[{source, event}] = std::move(handler);
  };
  using E = UiEvent;
  route("MainWindow", E::Closing, [this] { on_main_window_closing(); });
  route("选择夹1", E::PageChanged, [this] { call(routes_.page_changed, model_.current_page()); });
  route(ctl::按钮_大鱼号, E::Clicked, [this] { add_author(model_, *boxes_); });
  route(ctl::组合框_大鱼_导航栏, E::SelectionChanged, [this] { on_category_changed(model_); });
  route(ctl::按钮_启动_监控, E::Clicked, [this] { call(routes_.start_collector); });
  route(ctl::按钮_终止_监控, E::Clicked, [this] { call(routes_.stop_collector); });
  route(ctl::按钮_启动_发文, E::Clicked, [this] { call(routes_.start_publisher); });
  route(ctl::按钮_终止_发文, E::Clicked, [this] { call(routes_.stop_publisher); });
  route(ctl::时钟_更新当前小时, E::TimerElapsed, [this] { call(routes_.hour_timer); });
  for (const char* box : kPostingSettingBoxes)
    route(box, E::ContentChanged, [this, box] { save_posting_setting(model_, box); });
  route(ctl::组合框_数据分析_用户, E::SelectionChanged, [this] { call(routes_.statistics_user_changed); });
  route(ctl::组合框_数据分析_时间, E::SelectionChanged, [this] { call(routes_.statistics_period_changed); });
  route(ctl::组合框_收益分析_用户, E::SelectionChanged, [this] { call(routes_.income_user_changed); });
  route(ctl::按钮_提反馈意见, E::Clicked, [this] { call(routes_.send_feedback); });
  route("添加用户", E::MenuChosen, [this] { call(routes_.add_account); });
  route("删除用户", E::MenuChosen, [this] { call(routes_.delete_account); });
  route("手机验证", E::MenuChosen, [this] { call(routes_.verify_phone); });
  route("查看文章", E::MenuChosen, [this] { call(routes_.view_article); });
  route(ctl::超级列表框_等待发送, E::DoubleClicked, [this] { call(routes_.view_article); });
  route("全部清空", E::MenuChosen, [this] { clear_waiting_list(); });
}

void Application::dispatch(const std::string& source, UiEvent event) {
  const auto it = routing_.find({source, event});
  if (it != routing_.end()) it->second();
}

void Application::on_main_window_created() {
  ensure_user_directory();
  call(routes_.update_check);
  if (context_->ending()) return;
  fill_author_categories(model_);
  load_first_category(model_);
  load_posting_settings(model_);
  load_synonym_table();
  call(routes_.load_accounts);
}

void Application::remember_window() {
  remembering_ = true;
  restore_window_state(*window_, model_);
}

void Application::on_main_window_closing() {
  // Only the program's own window saves its geometry; remember_window sets this flag.
  if (remembering_) save_window_state(*window_);
  const ReportList& accounts = model_.list(ctl::超级列表框_用户);
  for (int r = 0; r < accounts.row_count(); ++r) {
    const auto row = accounts.row(r);
    // Index 1 is 账号名称 and index 2 is Cookies, following the user list's columns in the control
    // table.
    save_account(row[1], row[2]);  // 账号名称, Cookies
  }
  call(routes_.stop_workers);
}

void Application::clear_waiting_list() {
  // One message covers both workers, since either one running blocks the clear.
  if (running(routes_.publisher_running) || running(routes_.collector_running)) {
    boxes_->inform(G("请确认发文线程以及文章采集线程都已关闭！"));
    return;
  }
  clear_articles(model_);
}

}  // namespace lv
