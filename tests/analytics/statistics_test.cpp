// The statistics page against the sandbox's creator back end: the refresh, its dates, the result code,
// the period drop-down and the tab control's page change.
#include "analytics/statistics.hpp"

#include <gtest/gtest.h>

#include "analytics/account_cookie.hpp"
#include "analytics_fixture.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The list refresh_statistics fills with one row per day.
constexpr const char* kFigures = ctl::超级列表框_数据_分析;

// Has no members of its own; it only names the suite on top of AnalyticsTest.
class StatisticsTest : public testing::AnalyticsTest {};

// Returns true only for a non-empty string of ASCII digits, so an empty cell fails.
bool all_digits(const Text& t) { return !t.empty() && t.find_first_not_of("0123456789") == Text::npos; }

// Early in January the seven days reach back into December of the year before.
TEST_F(StatisticsTest, FillsTheSevenDaysEndingYesterdayAcrossTheNewYear) {
  // 2027-01-03 makes the week run from 2026-12-27 to 2027-01-02, crossing into the new year.
  set_local_date(2027, 1, 3);
  add_account(G("测试作者"), "sessionid=fixed-writer");
  refresh_statistics(model_);

  EXPECT_EQ(column(kFigures, 0), (std::vector<Text>{"1", "2", "3", "4", "5", "6", "7"}));
  // Oldest day first, the opposite order to the income page's detail list.
  EXPECT_EQ(column(kFigures, 1), (std::vector<Text>{"2026-12-27", "2026-12-28", "2026-12-29", "2026-12-30",
                                                   "2026-12-31", "2027-01-01", "2027-01-02"}));
  for (int r = 0; r < 7; ++r)
    for (int c = 2; c < 8; ++c) EXPECT_TRUE(all_digits(model_.list(kFigures).cell(r, c))) << r << "," << c;
  // The merged cookie text goes back into the account's row.
  EXPECT_EQ(model_.list(ctl::超级列表框_用户).cell(0, 2), "sessionid=fixed-writer");
}

TEST_F(StatisticsTest, DatesAreEightZeroPaddedDigits) {
  // Each case sets today, asks for the date a given number of days back, and gives the expected
  // result in both forms.
  const struct {
    int y, m, d, back;
    const char* compact;
    const char* dashed;
  } cases[] = {
      {2027, 1, 3, 7, "20261227", "2026-12-27"},
      {2027, 1, 3, 1, "20270102", "2027-01-02"},
      {2024, 3, 1, 1, "20240229", "2024-02-29"},
      {2027, 3, 31, 30, "20270301", "2027-03-01"},
      {2027, 10, 15, 14, "20271001", "2027-10-01"},
  };
  // The cases cross a year end, land on 29 February of the leap year 2024, step back 30 days
  // within March, and zero-pad month and day, as in 2027-10-15 minus 14 giving 20271001.
  for (const auto& c : cases) {
    set_local_date(c.y, c.m, c.d);
    // false asks for the compact yyyymmdd form and true for the dashed one.
    EXPECT_EQ(date_days_back(c.back, false), c.compact);
    EXPECT_EQ(date_days_back(c.back, true), c.dashed);
  }
}

TEST_F(StatisticsTest, ABadCookieOrAnUnlistedAccountLeavesTheListEmpty) {
  // First comes an expired cookie: the stale row goes away and the cookie cell stays as it was.
  add_account(G("测试作者"), "sessionid=expired");
  model_.list(kFigures).append_numbered({"old"});
  refresh_statistics(model_);
  EXPECT_EQ(model_.list(kFigures).row_count(), 0);
  EXPECT_EQ(model_.list(ctl::超级列表框_用户).cell(0, 2), "sessionid=expired");

  // Then a name that no user row has is selected on this page, and the list stays empty.
  model_.combo_add(ctl::组合框_数据分析_用户, G("没有这个号"));
  model_.combo_select(ctl::组合框_数据分析_用户, 1);
  refresh_statistics(model_);
  EXPECT_EQ(model_.list(kFigures).row_count(), 0);
}

TEST_F(StatisticsTest, TheFirstRowOfANameIsTheOneUsed) {
  add_account(G("测试作者"), "sessionid=fixed-writer");
  // Two rows share the name and only the first has a working cookie, so seven rows prove the first
  // was used.
  model_.list(ctl::超级列表框_用户).append_numbered({G("测试作者"), "sessionid=expired", ""});
  refresh_statistics(model_);
  EXPECT_EQ(model_.list(kFigures).row_count(), 7);
}

TEST_F(StatisticsTest, ResultCodesOtherThanABareZeroFail) {
  const struct {
    const char* reply;
    bool ok;
  } cases[] = {
      {R"({"code":0,"data":{}})", true},
      {R"({"code": 0,"data":{}})", false},
      {R"({"code":4001,"message":"x"})", false},
      {R"({"code":0})", false},  // no "," after the code
      {R"({"message":"x"})", false},
      {"", false},
  };
  // As the cases show, only the exact text "code":0 followed by a comma yields "0"; a space after
  // the colon, a missing comma or an empty reply does not.
  for (const auto& c : cases) EXPECT_EQ(reply_code(c.reply) == "0", c.ok) << c.reply;
}

TEST_F(StatisticsTest, OnlySevenDaysArePickable) {
  model_.list(kFigures).append_numbered({"kept"});
  // Choosing period 1 or 2 shows the message and puts the drop-down back on 0.
  for (int period : {1, 2}) {
    boxes_.shown.clear();
    model_.combo_select(ctl::组合框_数据分析_时间, period);
    on_statistics_period_changed(model_, boxes_);
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{"助手暂时只支持查询7天的记录！"});
    EXPECT_EQ(model_.combo_index(ctl::组合框_数据分析_时间), 0);
  }
  boxes_.shown.clear();
  // The drop-down is back on 0 here, so the seven-day choice brings no message and no refresh.
  on_statistics_period_changed(model_, boxes_);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(model_.list(kFigures).row_count(), 1);  // not refreshed
}

TEST_F(StatisticsTest, PageChangesRefreshOrTurnTheUserAway) {
  add_account(G("测试作者"), "sessionid=fixed-writer");
  // Page 6 refreshes the statistics list and page 7 the income detail list.
  on_page_changed(model_, boxes_, 6);
  EXPECT_EQ(model_.list(kFigures).row_count(), 7);
  on_page_changed(model_, boxes_, 7);
  EXPECT_EQ(model_.list(ctl::超级列表框_收益_分析).row_count(), 7);
  EXPECT_TRUE(boxes_.shown.empty());

  // Pages 8 and 9 show the message and switch the tab control back to page 0.
  for (int page : {8, 9}) {
    boxes_.shown.clear();
    model_.set_current_page(page);
    on_page_changed(model_, boxes_, page);
    EXPECT_EQ(model_.current_page(), 0);
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{"暂未开发！"});
  }
  boxes_.shown.clear();
  model_.list(kFigures).clear();
  // Any other page does nothing: no message appears and the cleared list stays empty.
  for (int page : {0, 1, 5, 10}) on_page_changed(model_, boxes_, page);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(model_.list(kFigures).row_count(), 0);
}

}  // namespace
}  // namespace lv
