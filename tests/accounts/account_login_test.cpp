// The login window's check against the sandbox's sign-on and creator roles, without the view: the page
// source and the view's cookies are what the view would hand over.
#include <gtest/gtest.h>

#include <filesystem>

#include "../ui_state/recording_message_boxes.hpp"
#include "accounts/account_login.hpp"
#include "accounts/user_store.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "json/account_name.hpp"
#include "sandbox_session.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccounts = ctl::超级列表框_用户;
// The title is not one of the login-page markers, so the check goes on to ask about the session.
const ByteBuffer kArticlesPage = "<html><head><title>作品管理</title></head><body>欢迎回来</body></html>";

// SandboxTest gives each test a fresh home with a "user" directory and points the services at the
// sandbox.
class AccountLoginTest : public testing::SandboxTest {
 protected:
  // Stands in for the login view: the page source and cookie string are what the view would pass
  // to check_login.
  LoginCheck check(const ByteBuffer& page, const Text& cookies) { return check_login(model_, boxes_, page, cookies); }

  WindowModel model_;
  testing::RecordingMessageBoxes boxes_;
};

TEST_F(AccountLoginTest, StartsAtTheSignOnPageThatLeadsToTheArticleList) {
  // The sandbox listens on an ephemeral port, so the expected address is built from the port it
  // reports.
  const Text host = "127.0.0.1:" + std::to_string(sandbox().https_port());
  EXPECT_EQ(login_start_address(), "https://" + host + "/auth_index/?service=https://" + host +
                                       "/pc_auth_confirm/?redirect_url=L3Byb2ZpbGVfdjMvZ3JhcGhpYy9hcnRpY2xlcw==");
}

TEST_F(AccountLoginTest, ALoginAddsTheRowTheDropDownEntryAndTheFile) {
  // In the scenario, "fixed-writer" is the session of the account whose screen name is 测试作者.
  ASSERT_EQ(check(kArticlesPage, "sessionid=fixed-writer"), LoginCheck::Added);
  const Text name = G("测试作者");
  // Columns are number, name, cookies and status; the new row is the first, so its number is "1".
  EXPECT_EQ(model_.list(kAccounts).row(0), (std::vector<Text>{"1", name, "sessionid=fixed-writer", "Success"}));
  EXPECT_EQ(model_.combo_items(ctl::组合框_用户), std::vector<Text>{name});
  // The analytics lists get it at the next start.
  EXPECT_TRUE(model_.combo_items(ctl::组合框_数据分析_用户).empty());
  EXPECT_TRUE(model_.combo_items(ctl::组合框_收益分析_用户).empty());
  // The name and the cookie string given to the check are stored in the user file under 用户信息.
  EXPECT_EQ(ini_read(user_file_path(name), G("用户信息"), G("用户名称")), name);
  EXPECT_EQ(ini_read(user_file_path(name), G("用户信息"), G("用户cook")), "sessionid=fixed-writer");
  // A successful login shows no message box.
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(AccountLoginTest, LoginPagesAndUnknownSessionsKeepWaiting) {
  const ByteBuffer login_pages[] = {"<h1>用户登录</h1>", "<a>微信登录</a>", "<title>用户登录 - 沙盒</title>"};
  // A valid session would log in: only the page keeps the check from asking.
  for (const auto& page : login_pages) EXPECT_EQ(check(page, "sessionid=fixed-writer"), LoginCheck::Waiting) << page;
  // A page that is not a login page still waits when the sandbox does not know the session, or
  // when no cookies are present.
  EXPECT_EQ(check(kArticlesPage, "sessionid=unknown"), LoginCheck::Waiting);
  EXPECT_EQ(check(kArticlesPage, ""), LoginCheck::Waiting);
  EXPECT_EQ(model_.list(kAccounts).row_count(), 0);
  // No row and no user file are written while the check waits.
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "user"));
}

TEST_F(AccountLoginTest, TheAccountRequestTellsALiveLoginFromAGoneOneAndFromNoAnswer) {
  // The cookie string has other pairs and a leading space; the session is still recognised.
  Text live = " a=1; sessionid=fixed-writer";
  const AccountAnswer named = ask_account_name(live);
  EXPECT_TRUE(named.answered);
  EXPECT_EQ(named.name, G("测试作者"));
  EXPECT_FALSE(named.logged_out());

  Text stale = "sessionid=unknown";
  const AccountAnswer gone = ask_account_name(stale);
  EXPECT_TRUE(gone.answered);
  EXPECT_TRUE(gone.name.empty());
  // An answer with no name counts as logged out.
  EXPECT_TRUE(gone.logged_out());

  ServiceConfig unreachable = sandbox().config();
  // Port 1 on loopback, so the request gets no answer at all.
  unreachable.creator_host = "127.0.0.1:1";
  set_service_config(unreachable);
  Text cookie = "sessionid=fixed-writer";
  const AccountAnswer silent = ask_account_name(cookie);
  // The sandbox config is restored right after the call, before the checks run.
  set_service_config(sandbox().config());
  EXPECT_FALSE(silent.answered);
  EXPECT_FALSE(silent.logged_out());  // no answer is no verdict
}

TEST_F(AccountLoginTest, AnAccountAlreadyListedIsRefusedWithoutTouchingAnything) {
  // An existing row already has the screen name the session maps to, but with another cookie.
  model_.list(kAccounts).append_numbered({G("测试作者"), "sessionid=old", ""});
  ASSERT_EQ(check(kArticlesPage, "sessionid=fixed-writer"), LoginCheck::Duplicate);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"该用户已存在，请删除再次登录！"});
  EXPECT_EQ(model_.list(kAccounts).row_count(), 1);
  EXPECT_EQ(model_.list(kAccounts).cell(0, 2), "sessionid=old");
  // A refusal leaves the drop-down, the row and the user directory just as they were.
  EXPECT_TRUE(model_.combo_items(ctl::组合框_用户).empty());
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "user"));
}

TEST_F(AccountLoginTest, AScreenNameWithASlashIsSavedUnderASafeFileName) {
  // "fixed-team" belongs to the account whose screen name contains a slash.
  ASSERT_EQ(check(kArticlesPage, "sessionid=fixed-team"), LoginCheck::Added);
  EXPECT_EQ(model_.list(kAccounts).cell(0, 1), G("团队/甲"));
  // The slash is stored as %2F in the file name, while the file itself keeps the real name.
  EXPECT_TRUE(std::filesystem::exists(home_ / "user/团队%2F甲.ini"));
  EXPECT_EQ(ini_read(user_file_path(G("团队/甲")), G("用户信息"), G("用户名称")), G("团队/甲"));
}

}  // namespace
}  // namespace lv
