// The income page against the sandbox: the summary's eleven labels, the detail rows and the early stops.
#include "analytics/income.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analytics_fixture.hpp"
#include "net/web_request.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The detail list that refresh_income fills with one row per day; the tests read its cells and its
// row count.
constexpr const char* kDetail = ctl::超级列表框_收益_分析;
// All eleven summary labels; the failure test sets each one to "before" and then checks that none
// was rewritten.
const char* const kLabels[] = {ctl::标签_昨日收益, ctl::标签_近30日,     ctl::标签_本月收益,     ctl::标签_累计收益,
                               ctl::标签_可提现金额, ctl::标签_时间区间,   ctl::标签_图文创作收益, ctl::标签_视频创作收益,
                               ctl::标签_扣税额,   ctl::标签_税前收益, ctl::标签_税后收益};

// Builds on AnalyticsTest, which supplies model_, sandbox(), set_local_date, add_account and
// column.
class IncomeTest : public testing::AnalyticsTest {
 protected:
  // Model text is converted to UTF-8 so it compares with the UTF-8 literals here and with the
  // strings nlohmann::json returns.
  std::string label(const char* name) const { return to_utf8(model_.text(name)); }

  // The summary as the sandbox tells it, read independently of the program's JSON reader.
  nlohmann::json summary() const {
    // This is the same cookie the first test registers, so the sandbox reports on the writer the
    // program asked about.
    Text cookies = "sessionid=fixed-writer";
    WebRequestOptions options;
    options.cookies = &cookies;
    // Only "data" is kept, and the tests index it as an array: element 0 holds lastday and period,
    // element 1 a total, and element 2 a total plus settle_info.
    return nlohmann::json::parse(web_request("https://" + sandbox().config().creator_host +
                                                 "/pgc/mp/income/income_statement_abstract?only_mid_income=false&days=30",
                                             options))["data"];
  }
};

// A label holding prefix + number + suffix: the number, checked against the sandbox's figure.
double number_in(const std::string& label, const std::string& prefix, const std::string& suffix = "") {
  EXPECT_EQ(label.substr(0, prefix.size()), prefix) << label;
  // The prefix and suffix lengths are byte counts of UTF-8 text, which matches the converted
  // label.
  EXPECT_GE(label.size(), prefix.size() + suffix.size()) << label;
  if (!suffix.empty()) {
    EXPECT_EQ(label.substr(label.size() - suffix.size()), suffix) << label;
  }
  // std::stod stops at the first character that is not part of a number, so the suffix has to be
  // checked separately; for example "近30日 12.5元" with prefix "近30日 " and suffix "元" leaves "12.5".
  return std::stod(label.substr(prefix.size(), label.size() - prefix.size() - suffix.size()));
}

TEST_F(IncomeTest, FillsTheSummaryLabelsAndTheSevenDaysEndingYesterday) {
  // With today at 2027-03-08, the seven days ending yesterday run from 03-07 back to 03-01.
  set_local_date(2027, 3, 8);
  add_account(G("测试作者"), "sessionid=fixed-writer");
  refresh_income(model_);

  const nlohmann::json s = summary();
  const auto& settle = s[2]["settle_info"];
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_昨日收益), ""), s[0]["lastday"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_近30日), "近30日 ", "元"), s[0]["period"].get<double>());
  // 本月收益 and 累计收益 are both checked against the same s[1]["total"].
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_本月收益), ""), s[1]["total"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_累计收益), "累计收益 ", "元"), s[1]["total"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_可提现金额), ""), s[2]["total"].get<double>());
  // The range label is compared whole: "自", then the start, then " 至 ", then the end.
  EXPECT_EQ(label(ctl::标签_时间区间), "自" + settle["settle_time_range"]["range_start"].get<std::string>() + " 至 " +
                                      settle["settle_time_range"]["range_end"].get<std::string>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_图文创作收益), "图文创作收益（含税）："),
                   settle["settle_detail"]["图文创作收益（含税）"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_视频创作收益), "视频创作收益（含税）："),
                   settle["settle_detail"]["视频创作收益（含税）"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_扣税额), "扣税额："), settle["settle_abstract"]["扣税额"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_税前收益), "税前收益："), settle["settle_abstract"]["税前收益"].get<double>());
  EXPECT_DOUBLE_EQ(number_in(label(ctl::标签_税后收益), "税后收益："), settle["settle_abstract"]["税后收益"].get<double>());

  const ReportList& rows = model_.list(kDetail);
  // ASSERT stops the test before the loop below reads rows that do not exist.
  ASSERT_EQ(rows.row_count(), 7);
  // Newest day first.
  EXPECT_EQ(column(kDetail, 1), (std::vector<Text>{"2027-03-07", "2027-03-06", "2027-03-05", "2027-03-04",
                                                  "2027-03-03", "2027-03-02", "2027-03-01"}));
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(rows.cell(r, 0), std::to_string(r + 1));
    double parts = 0;
    // Columns 3 to 8 hold the six kinds, and the 0.005 margin covers floating-point error in the
    // sum.
    for (int c = 3; c < 9; ++c) parts += std::stod(rows.cell(r, c));
    EXPECT_NEAR(std::stod(rows.cell(r, 2)), parts, 0.005) << "row " << r;  // 总计 is the sum of the six kinds
  }
  // After the refresh, column 2 of the account row holds the cookie text.
  EXPECT_EQ(model_.list(ctl::超级列表框_用户).cell(0, 2), "sessionid=fixed-writer");
}

TEST_F(IncomeTest, AFailedSummaryChangesNoLabelAndSendsNoDetail) {
  add_account(G("测试作者"), "sessionid=expired");
  for (const char* name : kLabels) model_.set_text(name, "before");
  // A stale row lets the test see that the failed refresh still empties the detail list.
  model_.list(kDetail).append_numbered({"old"});
  refresh_income(model_);
  for (const char* name : kLabels) EXPECT_EQ(model_.text(name), "before") << name;
  // The detail list ends empty even though no detail was fetched.
  EXPECT_EQ(model_.list(kDetail).row_count(), 0);
  EXPECT_EQ(model_.list(ctl::超级列表框_用户).cell(0, 2), "sessionid=expired");
}

TEST_F(IncomeTest, TheAccountPickedOnThisPageIsTheOneAsked) {
  add_account(G("测试作者"), "sessionid=expired");
  model_.list(ctl::超级列表框_用户).append_numbered({G("第二个号"), "sessionid=fixed-second", ""});
  model_.combo_add(ctl::组合框_收益分析_用户, G("第二个号"));
  model_.combo_select(ctl::组合框_收益分析_用户, 1);
  refresh_income(model_);
  // The first account's cookie fails, so seven rows and a filled label show that the second
  // account, selected on this page, was the one asked.
  EXPECT_EQ(model_.list(kDetail).row_count(), 7);
  EXPECT_NE(model_.text(ctl::标签_昨日收益), "");
}

}  // namespace
}  // namespace lv
