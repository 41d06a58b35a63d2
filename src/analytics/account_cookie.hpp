#pragma once
#include "core/text_types.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

class WindowModel;

// The account list row (ctl::超级列表框_用户) whose name (column 1) equals `name`, first match; -1 if none.
int find_account_row(const WindowModel& model, const Text& name);

// Cookie text of that account; empty when the name is not listed.
Text account_cookie(const WindowModel& model, const Text& name);

// Days back for the period picked in ctl::组合框_数据分析_时间: 7, 14 or 30 (7 without a selection).
int period_days(const WindowModel& model);

// YYYYMMDD / YYYY-MM-DD of the local date `days_back` days before today.
Text date_days_back(int days_back, bool with_dashes);

// The result code of a platform reply: the text between `code":` and the next ",".
Text reply_code(const Text& reply);

}  // namespace lv
