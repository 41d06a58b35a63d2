// What the main window does: start-up order, context menus, "全部清空", the author list and settings
// through the widgets, closing, the details panel, routes, and workers' changes reaching the widgets.
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <thread>

#include "accounts/user_store.hpp"
#include "collect/article_store.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "editor/synonyms.hpp"
#include "shell/report_list_view.hpp"
#include "shell_fixture.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// This is the message box text expected each time "全部清空" is refused because the collector or the
// publisher still runs.
constexpr const char* kNotStopped = "请确认发文线程以及文章采集线程都已关闭！";

// Builds on ShellTest's app_, home_, boxes_, sync, widget, restart and program_path, and adds
// helpers that act through the real widgets.
class MainWindowBehaviour : public testing::ShellTest {
 protected:
  // The directory is made first so that writing into a fresh home works. The content goes through
  // G like the other texts the program reads.
  void write_category(const std::string& file_name, const std::string& utf8) {
    std::filesystem::create_directories(home_ / "data");
    std::ofstream(home_ / ("data/" + file_name), std::ios::binary) << G(utf8);
  }
  // Right-click on a list's row (or on empty space for -1), as the user does it.
  void right_click(ReportListView* view, int row) {
    MainWindow& w = app_->window();
    w.show();
    w.tabs()->setCurrentWidget(view->parentWidget());
    sync();
    // For row -1 this is a point near the left edge, 400 px below the header, meant to fall past
    // any row. For example, a 25 px header gives (5, 430).
    QPoint pos(5, 5 + view->header()->height() + 400);
    // A real row is hit at the centre of its column-1 cell, so the press selects that row before
    // the menu opens.
    if (row >= 0) pos = view->visualRect(view->model()->index(row, 1)).center();
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, pos);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, pos);
    // The context-menu event is sent by hand after the press and release, and it carries both
    // viewport and global positions.
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &menu_event);
  }
  // Appends a waiting-list row whose title goes through G; the other fields are fixed
  // placeholders.
  void add_article(const char* title) { append_article(app_->model(), {G(title), "t", "c", "p*----*", ""}); }
  void choose(const char* menu, const char* item) {
    // The action is found by object name inside the named menu. An unknown item gives a null
    // pointer here.
    app_->window().menu(menu)->findChild<QAction*>(item)->trigger();
  }
};

// Checks that update_check runs before anything is loaded, and that load_accounts runs only after
// categories, settings and synonyms are in the model.
TEST_F(MainWindowBehaviour, StartupRunsItsStepsInOrder) {
  write_category("甲.txt", "一号----id1\r\n");
  ini_write(program_path("/软件配置.ini"), G("发文设置"), G("每天发文上限"), "12");
  std::vector<std::string> steps;
  WindowModel& model = app_->model();
  app_->routes().update_check = [&] {
    steps.push_back("update");
    // At update time the category combo is still empty.
    EXPECT_TRUE(model.combo_items(ctl::组合框_大鱼_导航栏).empty());
  };
  app_->routes().load_accounts = [&] {
    steps.push_back("accounts");
    EXPECT_EQ(model.combo_text(ctl::组合框_大鱼_导航栏), G("甲"));
    EXPECT_EQ(model.list(ctl::超级列表框_大鱼号).row_count(), 1);
    EXPECT_EQ(model.text(ctl::编辑框_发文_上限), "12");
    // The design shows "30" in this box, but a settings file without the key replaces it with "".
    EXPECT_EQ(model.text(ctl::编辑框_发文_过高_延迟), "");  // absent key: the box empties
    EXPECT_GT(synonym_table().size(), 0u);
  };
  app_->on_main_window_created();
  EXPECT_EQ(steps, (std::vector<std::string>{"update", "accounts"}));
  // Start-up creates the user directory under home_ when it is missing.
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "user"));  // made if missing
  sync();
  // The model already held "甲"; sync lets the queued change reach the combo box.
  EXPECT_EQ(widget<QComboBox>(ctl::组合框_大鱼_导航栏)->currentText(), "甲");
  EXPECT_EQ(widget<QLineEdit>(ctl::编辑框_发文_上限)->text(), "12");
}

TEST_F(MainWindowBehaviour, UpdateCheckCanEndTheProgram) {
  write_category("甲.txt", "一号----id1\r\n");
  bool accounts_loaded = false;
  // Ending the program from the update check stops the rest of start-up, so no categories and no
  // accounts are loaded.
  app_->routes().update_check = [&] { app_->context().end_program(); };
  app_->routes().load_accounts = [&] { accounts_loaded = true; };
  app_->on_main_window_created();
  EXPECT_FALSE(accounts_loaded);
  EXPECT_TRUE(app_->model().combo_items(ctl::组合框_大鱼_导航栏).empty());
}

TEST_F(MainWindowBehaviour, RightClickMenus) {
  MainWindow& w = app_->window();
  QMenu* article_menu = w.menu("article_menu");
  QMenu* account_menu = w.menu("account_menu");

  // With an empty list and no selection, no article menu opens.
  right_click(w.report_list(ctl::超级列表框_等待发送), -1);  // empty list, nothing selected
  EXPECT_FALSE(article_menu->isVisible());

  add_article("甲");
  add_article("乙");
  sync();
  right_click(w.report_list(ctl::超级列表框_等待发送), 1);
  // The right-click on row 1 both selects it in the model and opens the menu.
  EXPECT_EQ(app_->model().list(ctl::超级列表框_等待发送).selection(), 1);
  EXPECT_TRUE(article_menu->isVisible());
  article_menu->close();

  // The account menu opens whether or not a row is there.
  right_click(w.report_list(ctl::超级列表框_用户), -1);
  EXPECT_TRUE(account_menu->isVisible());
  account_menu->close();
}

TEST_F(MainWindowBehaviour, ClearAllIsRefusedWhileAWorkerRuns) {
  bool collector = false, publisher = false;
  app_->routes().collector_running = [&] { return collector; };
  app_->routes().publisher_running = [&] { return publisher; };
  add_article("甲");
  add_article("乙");
  // Each case has at least one worker running, so each case is refused and shows one message box;
  // the list keeps both rows.
  for (auto [c, p] : {std::pair{true, false}, {false, true}, {true, true}}) {
    collector = c;
    publisher = p;
    choose("article_menu", "全部清空");
    EXPECT_EQ(app_->model().list(kWaitingList).row_count(), 2);
  }
  EXPECT_EQ(boxes_->shown, std::vector<std::string>(3, kNotStopped));
  collector = publisher = false;
  choose("article_menu", "全部清空");
  // Once both routes report stopped, the clear goes through in the model and, after sync, in the
  // view.
  EXPECT_EQ(app_->model().list(kWaitingList).row_count(), 0);
  sync();
  EXPECT_EQ(app_->window().report_list(kWaitingList)->model()->rowCount(), 0);

  // Workers never started: their slots are empty, and the list is cleared.
  app_->routes() = Routes{};
  add_article("丙");
  choose("article_menu", "全部清空");
  EXPECT_EQ(app_->model().list(kWaitingList).row_count(), 0);
  EXPECT_EQ(boxes_->shown.size(), 3u);
}

// Adds author addresses by typing into the edit box and clicking the add button.
TEST_F(MainWindowBehaviour, AddingAuthorsThroughTheWindow) {
  write_category("甲.txt", "一号----known\r\n");
  app_->on_main_window_created();
  sync();
  auto* edit = widget<QLineEdit>(ctl::编辑框_大鱼号);
  auto* add = widget<QPushButton>(ctl::按钮_大鱼号);
  const auto add_address = [&](const char* address) {
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(address));
    QTest::mouseClick(add, Qt::LeftButton);
  };
  add_address("https://mp.dayu.com/home?mid=abc");
  add_address("https://mp.dayu.com/home?mid=known&client=pc");
  add_address("https://mp.dayu.com/home?mid=new1&client=pc");
  // The first address is refused with the parameter message, and the second is refused because
  // "known" is already loaded from 甲.txt. Only the third is added.
  EXPECT_EQ(boxes_->shown, (std::vector<std::string>{"作者参数有误，请核对再重新添加！", "该作者已存在，不能重复添加！"}));
  sync();
  auto* view = app_->window().report_list(ctl::超级列表框_大鱼号);
  ASSERT_EQ(view->model()->rowCount(), 2);
  // The new row is numbered 2, after the one loaded author, and column 1 holds just the mid value.
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), "2");
  EXPECT_EQ(view->model()->index(1, 1).data().toString(), "new1");
  // The ini store receives exactly this value for the added author.
  EXPECT_EQ(ini_read(program_path("/大鱼号.ini"), G("大鱼号"), G("作者主页")), G("！~@！new1"));
}

TEST_F(MainWindowBehaviour, PickingAnotherCategoryClearsTheWaitingList) {
  write_category("甲.txt", "一号----a1\r\n");
  write_category("乙.txt", "二号----b1\r\n三号----b2\r\n");
  app_->on_main_window_created();
  add_article("待发");
  append_collection_log(app_->model(), G("日志"), "1", reason_duplicate());
  sync();
  auto* combo = widget<QComboBox>(ctl::组合框_大鱼_导航栏);
  ASSERT_EQ(combo->count(), 2);
  // With two categories, 1 - index flips between 0 and 1.
  const int other = 1 - combo->currentIndex();

  // Re-activating the category already shown changes nothing, so the waiting row stays.
  emit combo->activated(combo->currentIndex());  // the category already shown: no change
  EXPECT_EQ(app_->model().list(kWaitingList).row_count(), 1);

  combo->setCurrentIndex(other);
  emit combo->activated(other);
  EXPECT_EQ(app_->model().list(kWaitingList).row_count(), 0);
  // Switching clears the waiting list but keeps the collection log.
  EXPECT_EQ(app_->model().list(kCollectionLog).row_count(), 1);
  sync();
  EXPECT_EQ(app_->window().report_list(kWaitingList)->model()->rowCount(), 0);
  // The author list is reloaded from the new category's file: 乙.txt has two authors and 甲.txt has
  // one.
  EXPECT_EQ(app_->window().report_list(ctl::超级列表框_大鱼号)->model()->rowCount(), combo->currentText() == "乙" ? 2 : 1);
}

TEST_F(MainWindowBehaviour, TypedSettingSurvivesARestart) {
  app_->on_main_window_created();
  sync();
  auto* delay = widget<QLineEdit>(ctl::编辑框_发文_过高_延迟);
  EXPECT_EQ(delay->text(), "");  // no settings file yet
  // Each keystroke is written at once: "4" is saved, then "45".
  QTest::keyClick(delay, Qt::Key_4);
  EXPECT_EQ(ini_read(program_path("/软件配置.ini"), G("发文设置"), G("发文频率过高")), "4");
  QTest::keyClick(delay, Qt::Key_5);
  EXPECT_EQ(ini_read(program_path("/软件配置.ini"), G("发文设置"), G("发文频率过高")), "45");
  auto* limit = widget<QLineEdit>(ctl::编辑框_发文_上限);
  // Typing "9" and erasing it leaves an empty value that is still saved.
  QTest::keyClicks(limit, "9");
  QTest::keyClick(limit, Qt::Key_Backspace);

  restart();
  app_->on_main_window_created();
  sync();
  EXPECT_EQ(widget<QLineEdit>(ctl::编辑框_发文_过高_延迟)->text(), "45");
  EXPECT_EQ(widget<QLineEdit>(ctl::编辑框_发文_上限)->text(), "");
  // The "absent" default tells a missing key from a stored empty one; the key exists with "" after
  // the edit.
  EXPECT_EQ(ini_read(program_path("/软件配置.ini"), G("发文设置"), G("每天发文上限"), "absent"), "");
}

// Closing writes each account row to its user file, and only then calls stop_workers, once.
TEST_F(MainWindowBehaviour, ClosingSavesEveryAccountThenStopsTheWorkers) {
  app_->on_main_window_created();
  ReportList& accounts = app_->model().list(ctl::超级列表框_用户);
  const std::vector<std::pair<Text, Text>> rows = {
      {G("账号甲"), "sid=1; a=b"}, {"team/b", "sid=2"}, {G("账号丙"), ""}};
  for (const auto& [name, cookies] : rows) accounts.append_numbered({name, cookies, ""});
  // Column 2 holds the cookies (column 0 is the number), and the change made here is what must be
  // saved.
  accounts.set_cell(0, 2, "sid=1; a=changed");  // what the row shows at closing is what is saved

  std::vector<std::string> order;
  app_->routes().stop_workers = [&] {
    order.push_back("stop");
    for (const auto& [name, cookies] : rows)
      EXPECT_TRUE(std::filesystem::exists(to_utf8(user_file_path(name)))) << "saved before the workers stop";
  };
  app_->window().show();
  EXPECT_TRUE(app_->window().close());
  EXPECT_EQ(order, std::vector<std::string>{"stop"});
  for (size_t i = 0; i < rows.size(); ++i) {
    const Text file = user_file_path(rows[i].first);
    EXPECT_EQ(ini_read(file, G("用户信息"), G("用户名称")), rows[i].first);
    EXPECT_EQ(ini_read(file, G("用户信息"), G("用户cook")), i == 0 ? "sid=1; a=changed" : rows[i].second);
  }
}

TEST_F(MainWindowBehaviour, DetailsPanelFollowsTheMouse) {
  MainWindow& w = app_->window();
  w.show();
  // The details label and panel sit on page 7.
  w.tabs()->setCurrentIndex(7);
  sync();
  auto* label = widget<QLabel>(ctl::标签_查看明细);
  auto* panel = widget<QGroupBox>("分组框7");
  EXPECT_FALSE(panel->isVisible());
  // Pressing the label shows 分组框7 (hidden at start), and releasing over the label hides it again.
  QTest::mousePress(label, Qt::LeftButton);
  sync();
  EXPECT_TRUE(panel->isVisible());
  QTest::mouseRelease(label, Qt::LeftButton);
  sync();
  EXPECT_FALSE(panel->isVisible());
  QTest::mousePress(label, Qt::LeftButton);
  // A release at (-50, -50) falls outside the label, so the panel stays open until it is clicked.
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-50, -50));  // released elsewhere: stays
  sync();
  EXPECT_TRUE(panel->isVisible());
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(5, 5));
  sync();
  EXPECT_FALSE(panel->isVisible());
}

// Each button, menu item, combo, tab and timer must reach its route. The expected list at the end
// also fixes the order of the calls.
TEST_F(MainWindowBehaviour, EventsReachTheirRoutes) {
  std::vector<std::string> called;
  Routes& r = app_->routes();
  const auto note = [&](const char* what) { return [&called, what] { called.push_back(what); }; };
  r.start_collector = note("start_collector");
  r.stop_collector = note("stop_collector");
  r.start_publisher = note("start_publisher");
  r.stop_publisher = note("stop_publisher");
  r.send_feedback = note("send_feedback");
  r.add_account = note("add_account");
  r.delete_account = note("delete_account");
  r.verify_phone = note("verify_phone");
  r.view_article = note("view_article");
  r.hour_timer = note("hour_timer");
  r.statistics_period_changed = note("statistics_period_changed");
  int page = -1;
  r.page_changed = [&](int p) { page = p; };

  // Both stop buttons start disabled by design, and a click on a disabled button would not reach
  // its route.
  app_->model().set_enabled(ctl::按钮_终止_监控, true);
  app_->model().set_enabled(ctl::按钮_终止_发文, true);
  sync();
  for (const char* b : {ctl::按钮_启动_监控, ctl::按钮_终止_监控, ctl::按钮_启动_发文, ctl::按钮_终止_发文, ctl::按钮_提反馈意见})
    QTest::mouseClick(widget<QPushButton>(b), Qt::LeftButton);
  for (const char* item : {"添加用户", "删除用户", "手机验证"}) choose("account_menu", item);
  choose("article_menu", "查看文章");
  auto* period = widget<QComboBox>(ctl::组合框_数据分析_时间);
  // Index 2 of the period combo is "一个月", as the design's item list gives.
  period->setCurrentIndex(2);
  emit period->activated(2);
  EXPECT_EQ(app_->model().combo_text(ctl::组合框_数据分析_时间), G("一个月"));
  app_->window().tabs()->setCurrentIndex(6);
  // Switching tabs reaches page_changed with the new index and also records it in the model.
  EXPECT_EQ(page, 6);
  EXPECT_EQ(app_->model().current_page(), 6);

  auto* timer = qobject_cast<QTimer*>(app_->window().control(ctl::时钟_更新当前小时));
  ASSERT_TRUE(timer);
  // The clock fires every 30 minutes (1,800,000 ms).
  EXPECT_EQ(timer->interval(), 1800000);
  // Restarting the timer with 1 ms fires it within the wait instead of after half an hour.
  timer->start(1);
  ASSERT_TRUE(testing::wait_until([&] { return !called.empty() && called.back() == "hour_timer"; }));
  EXPECT_EQ(called, (std::vector<std::string>{"start_collector", "stop_collector", "start_publisher", "stop_publisher",
                                              "send_feedback", "add_account", "delete_account", "verify_phone",
                                              "view_article", "statistics_period_changed", "hour_timer"}));
}

// A worker writes the model; the widgets follow on the GUI thread, in batches.
TEST_F(MainWindowBehaviour, WorkerChangesReachTheWidgets) {
  // Model writes from a worker thread reach the view on the GUI thread.
  auto* view = app_->window().report_list(kCollectionLog);
  QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
  // 250,000 rows make per-row delivery visible: the spy allows at most 3 rowsInserted signals for
  // all of them.
  constexpr int kRows = 250000;
  std::thread worker([&] {
    for (int i = 0; i < kRows; ++i) append_collection_log(app_->model(), "t" + std::to_string(i), "1", reason_duplicate());
    app_->model().set_text(ctl::标签_当前已发, G("当前已发： 7 篇"));
    app_->model().set_enabled(ctl::按钮_终止_发文, true);
  });
  // Joining first means every write is in the model before sync runs.
  worker.join();
  sync();
  EXPECT_EQ(view->model()->rowCount(), kRows);
  EXPECT_LE(inserted.count(), 3);
  EXPECT_EQ(view->model()->index(kRows - 1, 1).data().toString(), QString("t%1").arg(kRows - 1));
  // find_logged_title gives the row of the last title, 249999.
  EXPECT_EQ(find_logged_title(app_->model(), "t249999"), kRows - 1);
  EXPECT_EQ(widget<QLabel>(ctl::标签_当前已发)->text(), "当前已发： 7 篇");
  EXPECT_TRUE(widget<QPushButton>(ctl::按钮_终止_发文)->isEnabled());

  // Ticking a row's check box writes the model ("只发布被选中" reads it).
  add_article("甲");
  sync();
  auto* waiting = app_->window().report_list(kWaitingList);
  // Checking the box through the view's model writes the check back to the shared model.
  waiting->model()->setData(waiting->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(app_->model().list(kWaitingList).checked(0));
  // Clicking the check box writes its state to the model.
  QTest::mouseClick(widget<QCheckBox>(ctl::选择框_发布被选中), Qt::LeftButton);
  EXPECT_TRUE(app_->model().checked(ctl::选择框_发布被选中));
}

}  // namespace
}  // namespace lv
