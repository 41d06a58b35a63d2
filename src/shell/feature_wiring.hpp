#pragma once
#include "shell/shell_context.hpp"

// The wiring of the accounts, analytics, article window and extras subsystems: each fills its slots of
// ctx.routes.
namespace lv {

void wire_accounts(ShellContext& ctx);        // add, delete, phone check, start-up loading
void wire_analytics(ShellContext& ctx);       // page change, statistics and income refreshes
void wire_article_window(ShellContext& ctx);  // "查看文章"
void wire_extras(ShellContext& ctx);          // update check at start-up, feedback

}  // namespace lv
