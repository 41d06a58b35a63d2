// Content statistics and income statements, read the way the program reads them.
#include "local_time.hpp"
#include "sandbox_fixture.hpp"

namespace lv::sandbox::testing {
namespace {

// The program takes the text between `code":` and the next comma.
std::string code_of(const httplib::Result& r) { return r ? text_between(r->body, "code\":", ",") : ""; }

// The compact form matches the eight-digit dates of the statistics queries, and the other form the
// dashed dates of the income detail.
std::string days_back(int n, bool compact) {
  return day_text(platform_today() - std::chrono::days(n), compact);
}

TEST_F(SandboxTest, StatisticsGiveOneRowPerDayWithTheFieldsTheProgramReads) {
  const auto path = "/mp/agw/statistic/content/content_daily_stat?start_date=" + days_back(7, true) +
                    "&end_date=" + days_back(1, true) + "&pagenum=1";
  const auto r = tls_get(path, kFixedCookie);
  EXPECT_EQ(code_of(r), "0");
  const auto list = nlohmann::json::parse(r->body)["data"]["data_list"];
  // The range from 7 days back to 1 day back, both ends included, gives 7 rows, the first dated at
  // the start.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0]["date"], days_back(7, false));
  for (const char* field : {"impression_count", "go_detail_count", "surbscribe_go_detail_count", "comment_count",
                            "share_count", "repin_count"}) {
    EXPECT_TRUE(list[3][field].is_number_integer()) << field;
  }
  // The same request must return an identical body, so the figures do not vary between calls.
  EXPECT_EQ(tls_get(path, kFixedCookie)->body, r->body);  // the same question, the same answer

  // Refusals tested: an unknown session, a 30 February, a start after the end, a range of about
  // two months and missing dates.
  for (const auto& [query, cookie] : std::vector<std::pair<std::string, std::string>>{
           {path.substr(path.find('?')), "sessionid=unknown"},
           {"?start_date=20240230&end_date=20240301&pagenum=1", kFixedCookie},
           {"?start_date=20240310&end_date=20240301&pagenum=1", kFixedCookie},
           {"?start_date=20240101&end_date=20240301&pagenum=1", kFixedCookie},
           {"?pagenum=1", kFixedCookie}}) {
    const auto bad = tls_get("/mp/agw/statistic/content/content_daily_stat" + query, cookie);
    EXPECT_NE(code_of(bad), "0") << query;
    // A refused request still carries a code, so the program can read it.
    EXPECT_NE(code_of(bad), "") << query;
  }
}

TEST_F(SandboxTest, IncomeSummaryAndDetailHaveTheMembersTheProgramReads) {
  const auto summary = tls_get("/pgc/mp/income/income_statement_abstract?only_mid_income=false&days=30", kFixedCookie);
  EXPECT_EQ(code_of(summary), "0");
  const auto data = nlohmann::json::parse(summary->body)["data"];
  // The summary is three entries: a daily entry, then two totals, the last one with settlement
  // details.
  ASSERT_EQ(data.size(), 3u);
  EXPECT_TRUE(data[0]["lastday"].is_number());
  EXPECT_TRUE(data[0]["period"].is_number());
  EXPECT_TRUE(data[1]["total"].is_number());
  EXPECT_TRUE(data[2]["total"].is_number());
  const auto& settle = data[2]["settle_info"];
  EXPECT_TRUE(settle["settle_time_range"]["range_start"].is_string());
  EXPECT_TRUE(settle["settle_time_range"]["range_end"].is_string());
  for (const char* key : {"图文创作收益（含税）", "视频创作收益（含税）"}) EXPECT_TRUE(settle["settle_detail"][key].is_number());
  for (const char* key : {"扣税额", "税前收益", "税后收益"}) EXPECT_TRUE(settle["settle_abstract"][key].is_number());

  const auto detail = tls_get("/pgc/mp/income/income_statement_detail?start_date=" + days_back(7, false) +
                                  "&end_date=" + days_back(1, false) +
                                  "&only_mid_income=0&with_video=1&page_no=1&page_size=10",
                              kFixedCookie);
  EXPECT_EQ(code_of(detail), "0");
  const auto rows = nlohmann::json::parse(detail->body)["data"]["detail"];
  // Seven days back to one day back gives seven detail rows, as in the statistics.
  ASSERT_EQ(rows.size(), 7u);
  for (const char* key : {"day", "total", "toutiao_ad", "video_income", "praise_income", "wei_toutiao_income",
                          "wenda_income", "other_income"}) {
    // Detail amounts are strings, whereas the summary's amounts are numbers.
    EXPECT_TRUE(rows[0][key].is_string()) << key;
  }

  for (const auto* path : {"/pgc/mp/income/income_statement_abstract?only_mid_income=false&days=30",
                           "/pgc/mp/income/income_statement_detail?start_date=2024-01-01&end_date=2024-01-07"}) {
    // Without a known session both income paths refuse with a code other than "0".
    const auto refused = tls_get(path, "sessionid=unknown");
    EXPECT_NE(code_of(refused), "0");
    EXPECT_NE(code_of(refused), "");
  }
}

}  // namespace
}  // namespace lv::sandbox::testing
