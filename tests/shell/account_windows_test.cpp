// The login and phone-verification windows through the real web view against the sandbox's sign-on
// and creator roles, and the account menu items as the main window raises them.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "accounts/user_store.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "feature_fixture.hpp"
#include "shell/login_window.hpp"
#include "shell/phone_window.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccounts = ctl::超级列表框_用户;

class AccountWindowsTest : public testing::FeatureWindowTest {
 protected:
  Text stored_cookie(const Text& name) { return ini_read(user_file_path(name), G("用户信息"), G("用户cook")); }

  // Opens the login window from the menu item and logs in the sandbox's pre-filled demo account.
  QPointer<LoginWindow> log_in_through_the_view() {
    const int rows_before = model().list(kAccounts).row_count();
    routes().add_account();
    QPointer<LoginWindow> window = find_window<LoginWindow>();
    EXPECT_TRUE(window);
    if (!window) return window;
    // The test drives the checks until the account is logged in; the timer is restarted to see it work.
    window->check_timer().stop();
    EXPECT_TRUE(page_shows(window->view(), "用户登录"));
    EXPECT_EQ(window->view().cookie_text(), "");
    snap(*window, "login-window.png");
    window->check();  // still on the login page: nothing is asked of the creator back end
    window->check_timer().stop();
    EXPECT_EQ(model().list(kAccounts).row_count(), rows_before);
    EXPECT_TRUE(submit_first_form(window->view()));
    EXPECT_TRUE(page_shows(window->view(), "欢迎回来"));
    return window;
  }
};

TEST_F(AccountWindowsTest, ALoginThroughTheViewAddsTheRowAndTheFile) {
  QPointer<LoginWindow> window = log_in_through_the_view();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "用户登录");
  EXPECT_EQ(window->size(), QSize(1280, 788));
  EXPECT_EQ(window->check_timer().interval(), 5000);
  EXPECT_EQ(boxes_->shown, std::vector<std::string>{"避免不必要的麻烦，建议用手机验证码登录，不是后面需要验证手机等等一些操作！"});

  // The window's own 5-second check finds the logged-in page, adds the account and closes.
  window->check_timer().start();
  ASSERT_TRUE(testing::wait_until([&] { return window.isNull(); }, 12000));
  const ReportList& rows = model().list(kAccounts);
  ASSERT_EQ(rows.row_count(), 1);
  const Text name = G("测试作者");
  EXPECT_EQ(rows.cell(0, 1), name);
  EXPECT_EQ(rows.cell(0, 3), "Success");
  const Text cookies = rows.cell(0, 2);
  for (const char* item : {"sessionid=", "sid_tt=", "sid_guard="}) EXPECT_NE(cookies.find(item), Text::npos) << cookies;
  EXPECT_EQ(stored_cookie(name), cookies);
  EXPECT_EQ(model().combo_items(ctl::组合框_用户), std::vector<Text>{name});
}

// The login window belongs to no window: closing the main window leaves it open, and closing it keeps
// the login it holds, though its timer has not seen it yet.
TEST_F(AccountWindowsTest, AnOpenLoginWindowOutlivesTheMainWindowAndKeepsItsLoginWhenClosed) {
  app_->window().show();
  QPointer<LoginWindow> window = log_in_through_the_view();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->parentWidget(), nullptr);
  app_->window().close();
  process_events();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(model().list(kAccounts).row_count(), 0);

  window->close();
  ASSERT_TRUE(testing::wait_until([&] { return window.isNull(); }));
  const ReportList& rows = model().list(kAccounts);
  ASSERT_EQ(rows.row_count(), 1);
  EXPECT_EQ(rows.cell(0, 1), G("测试作者"));
  EXPECT_NE(stored_cookie(G("测试作者")).find("sessionid="), Text::npos);
}

TEST_F(AccountWindowsTest, ALoginOfAListedAccountIsRefusedAndClosesTheWindow) {
  model().list(kAccounts).append_numbered({G("测试作者"), "sessionid=old", ""});
  QPointer<LoginWindow> window = log_in_through_the_view();
  ASSERT_TRUE(window);
  window->check();
  ASSERT_TRUE(testing::wait_until([&] { return window.isNull(); }));
  EXPECT_EQ(boxes_->shown.back(), "该用户已存在，请删除再次登录！");
  EXPECT_EQ(model().list(kAccounts).row_count(), 1);
  EXPECT_EQ(model().list(kAccounts).cell(0, 2), "sessionid=old");
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "user"));
}

TEST_F(AccountWindowsTest, DeleteFromTheMenuAsksFirst) {
  save_account("x", "sid=1");
  routes().load_accounts();
  model().list(kAccounts).set_selection(0);
  boxes_->answers = {false, true};
  routes().delete_account();
  EXPECT_EQ(model().list(kAccounts).row_count(), 1);
  EXPECT_TRUE(std::filesystem::exists(home_ / "user/x.ini"));
  routes().delete_account();
  EXPECT_EQ(model().list(kAccounts).row_count(), 0);
  EXPECT_FALSE(std::filesystem::exists(home_ / "user/x.ini"));
  EXPECT_EQ(boxes_->shown.size(), 2u);
}

// The view is logged in with x's stored cookies, the user passes the phone check, and the view's new
// cookies become x's, even though y was selected meanwhile.
TEST_F(AccountWindowsTest, PhoneVerificationTakesTheViewsCookiesIntoTheAccountItOpenedFor) {
  save_account("x", "sessionid=fixed-writer");
  save_account("y", "sessionid=fixed-second");
  routes().load_accounts();
  ReportList& rows = model().list(kAccounts);
  const int x = rows.find(1, "x"), y = rows.find(1, "y");

  routes().verify_phone();  // no row selected: nothing opens
  EXPECT_EQ(find_window<PhoneWindow>(), nullptr);

  rows.set_selection(x);
  routes().verify_phone();
  QPointer<PhoneWindow> window = find_window<PhoneWindow>();
  ASSERT_TRUE(window);
  EXPECT_EQ(boxes_->shown.back(), "随机点击删除一篇文章触发手机验证，验证完毕后，请手动关闭窗口！");
  EXPECT_EQ(window->cookie_timer().interval(), 5000);
  EXPECT_TRUE(window->cookie_timer().isActive());
  // At document ready the view receives x's cookies for the platform's domain.
  ASSERT_TRUE(testing::wait_until([&] { return window->view().cookie_text() == "sessionid=fixed-writer"; }, 20000))
      << window->view().cookie_text();

  rows.set_selection(y);
  window->view().show_address("https://" + sandbox().config().creator_host + "/phone_verify/");
  ASSERT_TRUE(page_shows(window->view(), "手机验证"));
  ASSERT_TRUE(submit_first_form(window->view()));
  ASSERT_TRUE(page_shows(window->view(), "欢迎回来"));
  ASSERT_TRUE(testing::wait_until([&] { return window->view().cookie_text().find("sid_guard=") != Text::npos; }));

  window->take_cookies();
  const Text taken = window->view().cookie_text();
  EXPECT_EQ(rows.cell(x, 2), taken);
  EXPECT_EQ(stored_cookie("x"), taken);
  EXPECT_NE(taken.find("sessionid=fixed-writer"), Text::npos);
  EXPECT_EQ(rows.cell(y, 2), "sessionid=fixed-second");
  EXPECT_EQ(stored_cookie("y"), "sessionid=fixed-second");

  bool verified = false;
  const nlohmann::json log = sandbox().log();
  for (const auto& e : log["events"])
    verified |= e.value("kind", "") == "phone_verified" && e.value("user", "") == "writer";
  EXPECT_TRUE(verified) << log["events"].dump();
  window->close();
}

}  // namespace
}  // namespace lv
