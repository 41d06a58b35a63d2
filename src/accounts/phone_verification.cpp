/*
 * Binds the phone-verification window to one account by name when it is built. Each later call
 * finds that account's row again by name, so changing the selection or deleting other rows cannot
 * redirect cookies to another account.
 */
#include "accounts/phone_verification.hpp"

#include "accounts/user_store.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/text.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {
constexpr const char* kAccounts = ctl::超级列表框_用户;
}

Text phone_window_hint() { return G("随机点击删除一篇文章触发手机验证，验证完毕后，请手动关闭窗口！"); }

PhoneVerification::PhoneVerification(const WindowModel& model) {
  const ReportList& accounts = model.list(kAccounts);
  const int row = accounts.selection();
  // The row is bounds-checked against row_count as well as checked for a selection.
  bound_ = row >= 0 && row < accounts.row_count();
  if (bound_) account_ = accounts.cell(row, 1);
}

std::vector<Text> PhoneVerification::view_cookie_items(const WindowModel& model) const {
  std::vector<Text> items;
  if (!bound_) return items;
  const ReportList& accounts = model.list(kAccounts);
  // Example: "a=1; b=2;" splits into "a=1", " b=2" and "". Removing blanks gives "b=2", and the
  // empty last piece is dropped.
  for (const Text& piece : split(accounts.cell(accounts.find(1, account_), 2), ";")) {
    Text item = remove_all(piece, " ");
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

bool PhoneVerification::take_cookies(WindowModel& model, const Text& view_cookies) const {
  // An empty cookie text means the view has set nothing yet, so the stored cookies are kept.
  if (!bound_ || view_cookies.empty()) return false;
  ReportList& accounts = model.list(kAccounts);
  const int row = accounts.find(1, account_);
  if (row < 0) return false;  // deleted meanwhile: its file must not come back
  accounts.set_cell(row, 2, view_cookies);
  // The file path is derived from the bound name, matching the file that save_account wrote.
  ini_write(user_file_path(account_), G("用户信息"), G("用户cook"), view_cookies);
  return true;
}

}  // namespace lv
