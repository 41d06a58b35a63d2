/*
 * Builds the sign-on address for the login view and decides on each timer tick whether that view
 * has logged in. check_login first looks for login-page markers in the page text. It then asks the
 * back end for the screen name with the view's cookies, where an empty name means not yet logged
 * in. A name already in column 1 is reported as a duplicate; any other name is added through
 * add_logged_in_account.
 */
#include "accounts/account_login.hpp"

#include "accounts/account_list.hpp"
#include "core/gbk.hpp"
#include "core/text.hpp"
#include "json/account_name.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

const char* const kLoginUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/69.0.3497.100 "
    "Safari/537.36";

Text login_start_address() {
  const ServiceConfig& config = service_config();
  // redirect_url is the Base64 form of /profile_v3/graphic/articles.
  return "https://" + config.sso_host + "/auth_index/?service=https://" + config.creator_host +
         "/pc_auth_confirm/?redirect_url=L3Byb2ZpbGVfdjMvZ3JhcGhpYy9hcnRpY2xlcw==";
}

Text login_window_hint() {
  return G("避免不必要的麻烦，建议用手机验证码登录，不是后面需要验证手机等等一些操作！");
}

LoginCheck check_login(WindowModel& model, MessageBoxes& boxes, const ByteBuffer& page_source,
                       const Text& view_cookies) {
  const Text page = utf8_to_ansi(text_of(page_source));
  // Either marker means the view still shows a login form, so no request is made on this tick.
  if (contains(page, G("用户登录")) || contains(page, G("微信登录"))) return LoginCheck::Waiting;

  // The view's cookies merged with those the reply set are the account's cookie text.
  Text cookies = view_cookies;
  const Text name = ask_account_name(cookies).name;
  // An empty name means the cookies are not yet a logged-in session; the next tick tries again.
  if (name.empty()) return LoginCheck::Waiting;

  // The name must match column 1 exactly; an existing row keeps its old cookies.
  if (model.list(ctl::超级列表框_用户).find(1, name) >= 0) {
    boxes.inform(G("该用户已存在，请删除再次登录！"));
    return LoginCheck::Duplicate;
  }
  add_logged_in_account(model, name, cookies);
  return LoginCheck::Added;
}

}  // namespace lv
