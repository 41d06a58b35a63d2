/*
 * Fills the account list and the three account drop-downs from the per-account user files, deletes
 * accounts, and adds newly logged-in ones. The name stored inside each file identifies the
 * account, not the file name. Column 1 of a row is that name and column 2 its cookie text.
 */
#include "accounts/account_list.hpp"

#include "accounts/user_store.hpp"
#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccounts = ctl::超级列表框_用户;
constexpr const char* kAccountCombos[] = {ctl::组合框_用户, ctl::组合框_数据分析_用户, ctl::组合框_收益分析_用户};

Text stored(const Text& file, const char* key) { return ini_read(file, G("用户信息"), G(key)); }

}  // namespace

void load_accounts(WindowModel& model) {
  secure_user_directory();
  const Text dir = program_path("/user/");
  remove_interrupted_writes(dir);  // a leftover may hold a cookie
  const std::vector<Text> files = list_files(dir, ".ini");
  for (const Text& file_name : files) {
    const Text file = dir + file_name;
    const Text name = stored(file, "用户名称");
    // The name comes from inside the file, so an escaped file name still shows the real account
    // name.
    model.list(kAccounts).append_numbered({name, stored(file, "用户cook"), Text()});
    for (const char* combo : kAccountCombos) model.combo_add(combo, name);
  }
  // With no files the drop-downs stay empty, and there is no item 0 to select.
  if (files.empty()) return;
  for (const char* combo : {ctl::组合框_收益分析_用户, ctl::组合框_数据分析_用户, ctl::组合框_用户}) model.combo_select(combo, 0);
}

void delete_account(WindowModel& model, MessageBoxes& boxes) {
  ReportList& accounts = model.list(kAccounts);
  const int row = accounts.selection();
  if (row < 0) return;
  if (!boxes.ask(G("是否确认删除！\r\n注：删除后不可恢复，永久失去！"))) return;
  // Column 1 holds the name; it locates the escaped file and the hand-placed copies scanned below.
  const Text name = accounts.cell(row, 1);
  remove_file(user_file_path(name));
  // A file put there by hand under another file name holds the same account: it goes too, or the
  // account would be back at the next start.
  const Text dir = program_path("/user/");
  for (const Text& file_name : list_files(dir, ".ini"))
    if (stored(dir + file_name, "用户名称") == name) remove_file(dir + file_name);
  // The row goes after the files. The IDs of the other rows are not renumbered.
  accounts.remove_row(row);
}

void add_logged_in_account(WindowModel& model, const Text& name, const Text& cookies) {
  model.list(kAccounts).append_numbered({name, cookies, "Success"});
  model.combo_add(ctl::组合框_用户, name);
  // Written after the row appears; a failed write leaves the row without a file, so the account is
  // gone at the next start.
  save_account(name, cookies);
}

}  // namespace lv
