#include "headless/headless_run.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "accounts/account_list.hpp"
#include "accounts/user_store.hpp"
#include "core/activity_log.hpp"
#include "collect/author_list.hpp"
#include "collect/collector.hpp"
#include "core/gbk.hpp"
#include "core/program_dir.hpp"
#include "editor/synonyms.hpp"
#include "headless/command_line.hpp"
#include "headless/row_printer.hpp"
#include "headless/sandbox_home.hpp"
#include "net/service_config.hpp"
#include "publish/publisher.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/posting_settings.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccountList = ctl::超级列表框_用户;
constexpr int kHourTimerSeconds = 30 * 60;

// Messages become lines; a question is answered No (nobody is there to answer it).
class PrintedMessageBoxes : public MessageBoxes {
 public:
  explicit PrintedMessageBoxes(RowPrinter& printer) : printer_(printer) {}
  void inform(const Text& message) override { printer_.print("message", {message}); }
  bool ask(const Text& message) override {
    printer_.print("message", {message});
    return false;
  }

 private:
  RowPrinter& printer_;
};

bool select_item(WindowModel& model, const char* combo, const std::string& utf8_name) {
  const auto items = model.combo_items(combo);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == from_utf8(utf8_name)) {
      model.combo_select(combo, static_cast<int>(i));
      return true;
    }
  return false;
}

// Closing the window: every account row back to its user file.
void save_accounts(const WindowModel& model) {
  const ReportList& accounts = model.list(kAccountList);
  for (int r = 0; r < accounts.row_count(); ++r) save_account(accounts.cell(r, 1), accounts.cell(r, 2));
}

int fail(const std::string& message) {
  std::fprintf(stderr, "lumvarra: %s\n", message.c_str());
  return 2;
}

}  // namespace

void start_activity_log(bool echo, bool headless) {
  ActivityLog& log = ActivityLog::instance();
  log.set_echo(echo);
  log.open(to_utf8(program_path("/logs")));
  log_event("程序", from_utf8(std::string("启动") + (headless ? "（无窗口）" : "") + "，目录 ") + program_dir());
}

int run_headless(const ModeOptions& options, int argc, char** argv) {
  std::string error;
  // Every thread started from here on inherits the blocked signals; only the wait below takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  init_program_dir(argc, argv);
  std::unique_ptr<SandboxProcess> sandbox;
  if (options.sandbox) {
    sandbox = start_sandbox_mode(options.home.empty() ? default_sandbox_home() : options.home, &error);
    if (!sandbox) return fail(error);
  } else {
    load_service_config();
  }
  start_activity_log(options.verbose, true);

  WindowModel model;
  RowPrinter printer(model, stdout);
  PrintedMessageBoxes boxes(printer);

  fill_author_categories(model);
  if (options.category.empty()) {
    model.combo_select(ctl::组合框_大鱼_导航栏, 0);
  } else if (!select_item(model, ctl::组合框_大鱼_导航栏, options.category)) {
    return fail("no author category \"" + options.category + "\" in " + to_utf8(program_path("/data/")));
  }
  load_category_authors(model);
  // Nobody can type a setting here: a missing one (first start, or a start cut short) takes its default,
  // or an empty daily limit would read 0 and end every run before its first post.
  fill_missing_posting_settings();
  load_posting_settings(model);
  load_synonym_table();
  load_accounts(model);
  const std::string account = options.account.empty() && options.sandbox ? sandbox_demo_account() : options.account;
  if (!account.empty() && !select_item(model, ctl::组合框_用户, account))
    return fail("no account \"" + account + "\" in " + to_utf8(program_path("/user/")));
  model.set_text(ctl::编辑框_参考时间, std::to_string(options.window_minutes));

  Collector collector(model);
  Publisher publisher(model, boxes, collector);
  collector.start();
  publisher.start();

  // The hour timer every 30 minutes, until a stop signal.
  for (;;) {
    const timespec period{kHourTimerSeconds, 0};
    const int signal = sigtimedwait(&stop_signals, nullptr, &period);
    if (signal == SIGINT || signal == SIGTERM) break;
    if (signal < 0 && errno == EAGAIN) publisher.hour_timer();
  }
  save_accounts(model);
  collector.stop();
  publisher.stop();
  printer.flush();
  log_event("程序", G("退出"));
  return 0;
}

std::optional<int> run_command_line_modes(const ModeOptions& options, int argc, char** argv) {
  std::string error;
  if (options.headless) return run_headless(options, argc, argv);
  if (!options.sandbox) return std::nullopt;
  // Lives until the process ends; its destructor ends the sandbox with it.
  static std::unique_ptr<SandboxProcess> sandbox;
  init_program_dir(argc, argv);
  sandbox = start_sandbox_mode(options.home.empty() ? default_sandbox_home() : options.home, &error);
  if (!sandbox) return fail(error);
  return std::nullopt;
}

}  // namespace lv
