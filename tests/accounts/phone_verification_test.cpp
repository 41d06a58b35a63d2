// The phone-verification window's cookie hand-over, bound to the account selected when it opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "../ui_state/test_home.hpp"
#include "accounts/account_list.hpp"
#include "accounts/phone_verification.hpp"
#include "accounts/user_store.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccounts = ctl::超级列表框_用户;

class PhoneVerificationTest : public ::testing::Test {
 protected:
  // Two accounts, x in row 0 and y in row 1, each with a row and a user file.
  void SetUp() override {
    std::filesystem::create_directory(home_ / "user");
    add_logged_in_account(model_, "x", "a=1; b=2");
    add_logged_in_account(model_, "y", "c=3");
  }
  Text stored_cookie(const Text& name) const { return ini_read(user_file_path(name), G("用户信息"), G("用户cook")); }

  testing::TestHome home_;
  WindowModel model_;
};

TEST_F(PhoneVerificationTest, TheViewGetsTheAccountsCookiesAsSeparateItems) {
  // Cookie strings are split on ";". Spaces are removed, even inside a value ("sid=x y" becomes
  // "sid=xy"), empty pieces are dropped, and an empty string gives no items.
  const struct {
    Text cookies;
    std::vector<Text> items;
  } cases[] = {
      {"a=1; b=2", {"a=1", "b=2"}},
      {" a = 1 ;;b=2; ", {"a=1", "b=2"}},
      {"sid=x y", {"sid=xy"}},
      {"", {}},
  };
  model_.list(kAccounts).set_selection(0);
  // The window binds to the row selected when it is built.
  const PhoneVerification window(model_);
  for (const auto& c : cases) {
    // The cell is changed after the window was built, yet the items follow it. So
    // view_cookie_items reads the bound row's cookies at call time.
    model_.list(kAccounts).set_cell(0, 2, c.cookies);
    EXPECT_EQ(window.view_cookie_items(model_), c.items) << c.cookies;
  }
}

TEST_F(PhoneVerificationTest, TheViewsCookiesReplaceTheBoundAccountsRowAndFile) {
  model_.list(kAccounts).set_selection(0);
  const PhoneVerification window(model_);
  // An empty cookie string is refused, and the row keeps its old cookies.
  EXPECT_FALSE(window.take_cookies(model_, ""));  // the view holds none yet
  EXPECT_EQ(model_.list(kAccounts).cell(0, 2), "a=1; b=2");

  ASSERT_TRUE(window.take_cookies(model_, "a=1; b=2; sid_guard=new"));
  EXPECT_EQ(model_.list(kAccounts).cell(0, 2), "a=1; b=2; sid_guard=new");
  EXPECT_EQ(stored_cookie("x"), "a=1; b=2; sid_guard=new");
  // The rewrite replaces only the cookie and keeps the stored name.
  EXPECT_EQ(ini_read(user_file_path("x"), G("用户信息"), G("用户名称")), "x");
}

// Selecting another row while the window is open must not hand x's session to y.
TEST_F(PhoneVerificationTest, SelectingAnotherRowMeanwhileLeavesThatAccountAlone) {
  model_.list(kAccounts).set_selection(0);
  const PhoneVerification window(model_);
  // Moving the selection after construction does not move the binding.
  model_.list(kAccounts).set_selection(1);

  // The items still come from x, the account bound at construction.
  EXPECT_EQ(window.view_cookie_items(model_), (std::vector<Text>{"a=1", "b=2"}));
  ASSERT_TRUE(window.take_cookies(model_, "sid=verified"));
  EXPECT_EQ(model_.list(kAccounts).cell(0, 2), "sid=verified");
  EXPECT_EQ(model_.list(kAccounts).cell(1, 2), "c=3");
  EXPECT_EQ(stored_cookie("y"), "c=3");
}

TEST_F(PhoneVerificationTest, NothingIsWrittenForADeletedAccountOrWithoutASelection) {
  model_.list(kAccounts).set_selection(0);
  const PhoneVerification window(model_);
  // Both x's row and its file are gone. take_cookies then fails and does not recreate the file.
  model_.list(kAccounts).remove_row(0);
  std::filesystem::remove(home_ / "user/x.ini");
  EXPECT_FALSE(window.take_cookies(model_, "sid=verified"));
  EXPECT_FALSE(std::filesystem::exists(home_ / "user/x.ini"));

  // With no selection at construction, the window is unbound. It offers no items and writes
  // nothing.
  model_.list(kAccounts).set_selection(-1);
  const PhoneVerification unbound(model_);
  EXPECT_FALSE(unbound.bound());
  EXPECT_TRUE(unbound.view_cookie_items(model_).empty());
  EXPECT_FALSE(unbound.take_cookies(model_, "sid=verified"));
  // After the removal, row 0 is y, and y is untouched.
  EXPECT_EQ(model_.list(kAccounts).cell(0, 2), "c=3");
}

}  // namespace
}  // namespace lv
