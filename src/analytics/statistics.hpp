#pragma once
#include "ui_state/control_names.hpp"

namespace lv {

class WindowModel;
class MessageBoxes;

// Page "数据分析": the daily content figures of the account picked in ctl::组合框_数据分析_用户 for the last
// seven days, into ctl::超级列表框_数据_分析. Silent on every failure.
void refresh_statistics(WindowModel& model);

// ctl::组合框_数据分析_时间: only seven days are supported; another choice is refused and reset.
void on_statistics_period_changed(WindowModel& model, MessageBoxes& boxes);

// The tab control's page change: refreshes the statistics and income pages, turns the user away from the
// two pages without a function.
void on_page_changed(WindowModel& model, MessageBoxes& boxes, int page);

}  // namespace lv
