#pragma once
// Accounts listed on the main window and picked in the analytics drop-downs, against the sandbox.
#include <chrono>
#include <ctime>

#include "../ui_state/recording_message_boxes.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "sandbox_session.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv::testing {

class AnalyticsTest : public SandboxTest {
 protected:
  void TearDown() override { set_fake_now(std::nullopt); }

  // A listed account, picked in both analytics drop-downs when it is the first.
  void add_account(const Text& name, const Text& cookies) {
    model_.list(ctl::超级列表框_用户).append_numbered({name, cookies, ""});
    for (const char* combo : {ctl::组合框_数据分析_用户, ctl::组合框_收益分析_用户}) {
      model_.combo_add(combo, name);
      model_.combo_select(combo, 0);
    }
  }

  // The clock put at noon of a local date.
  static void set_local_date(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    set_fake_now(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
  }

  std::vector<Text> column(const char* list, int c) const {
    std::vector<Text> cells;
    for (int r = 0; r < model_.list(list).row_count(); ++r) cells.push_back(model_.list(list).cell(r, c));
    return cells;
  }

  WindowModel model_;
  RecordingMessageBoxes boxes_;
};

}  // namespace lv::testing
