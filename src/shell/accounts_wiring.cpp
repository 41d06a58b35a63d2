/*
 * Fills the account routes. The login and phone windows opened here are handed to keep_window, and
 * every lambda captures ctx by reference, so ctx must outlive the routes.
 */
#include "accounts/account_list.hpp"
#include "shell/feature_wiring.hpp"
#include "shell/login_window.hpp"
#include "shell/phone_window.hpp"

namespace lv {

void wire_accounts(ShellContext& ctx) {
  ctx.routes.load_accounts = [&ctx] { load_accounts(ctx.model); };
  ctx.routes.add_account = [&ctx] { ctx.keep_window(open_login_window(ctx.model, ctx.boxes)); };
  ctx.routes.delete_account = [&ctx] { delete_account(ctx.model, ctx.boxes); };
  ctx.routes.verify_phone = [&ctx] { ctx.keep_window(open_phone_window(ctx.model, ctx.boxes)); };
}

}  // namespace lv
