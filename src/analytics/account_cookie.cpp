/*
 * Helpers shared by the analytics views: finding an account's row and cookie text by name, turning
 * the period drop-down into a day count, formatting local dates, and extracting a reply's result
 * code.
 */
#include "analytics/account_cookie.hpp"

#include <cstdio>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

int find_account_row(const WindowModel& model, const Text& name) {
  return model.list(ctl::超级列表框_用户).find(1, name);
}

Text account_cookie(const WindowModel& model, const Text& name) {
  const int row = find_account_row(model, name);
  return row < 0 ? Text() : model.list(ctl::超级列表框_用户).cell(row, 2);
}

int period_days(const WindowModel& model) {
  const int period = model.combo_index(ctl::组合框_数据分析_时间);
  // Index 1 gives 14 and index 2 gives 30. Any other index, including -1 for no selection, gives
  // 7.
  return period == 1 ? 14 : period == 2 ? 30 : 7;
}

Text date_days_back(int days_back, bool with_dashes) {
  LocalDateTime today = local_now();
  today.hour = today.minute = today.second = today.millisecond = 0;
  // Counted back from local midnight, so 7 days subtracts 604,800 seconds. Widening to 64 bits
  // keeps large day counts from overflowing int.
  const LocalDateTime d = from_calendar_seconds(calendar_seconds(today) - std::int64_t{days_back} * 86400);
  char buf[16];
  // The longest output, "YYYY-MM-DD", is 10 characters plus the terminator, which fits in 16.
  std::snprintf(buf, sizeof buf, with_dashes ? "%04d-%02d-%02d" : "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

// For a reply starting {"code":0,"data": the result is "0", which the callers compare against.
Text reply_code(const Text& reply) { return text_between(reply, "code\":", ","); }

}  // namespace lv
