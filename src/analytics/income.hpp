#pragma once
#include "ui_state/control_names.hpp"

namespace lv {

class WindowModel;

// Page "收益分析": the income summary (eleven labels) and the daily detail of the account picked in
// ctl::组合框_收益分析_用户. Stops silently at the first reply whose code is not "0".
void refresh_income(WindowModel& model);

}  // namespace lv
