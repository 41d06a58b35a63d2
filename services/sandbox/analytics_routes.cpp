// Content statistics and income statements. Figures are made up from the
// account and the day, so the same question always gets the same answer.
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "local_time.hpp"
#include "raw_query.hpp"
#include "routes.hpp"

namespace lv::sandbox {

namespace {

using services::query_of;
using services::raw_param;
using Json = nlohmann::ordered_json;

// This is the longest range, in days, that day_range accepts.
constexpr int kMaxDays = 31;

// The hash covers a, then a '|' separator, then b, so the pairs ("ab","c") and ("a","bc") get
// different seeds.
std::uint64_t mix(std::string_view a, std::string_view b) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : a) h = (h ^ c) * 1099511628211ull;
  h = (h ^ '|') * 1099511628211ull;
  for (const unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A figure in [low, low + span).
std::int64_t figure(std::uint64_t seed, int salt, std::int64_t low, std::int64_t span) {
  // salt gives each figure drawn from one seed its own value. span must be above zero;
  // figure(seed, 1, 2000, 30000) lies in 2000..31999.
  seed ^= static_cast<std::uint64_t>(salt) * 0x9E3779B97F4A7C15ull;
  seed ^= seed >> 29;
  seed *= 0xBF58476D1CE4E5B9ull;
  seed ^= seed >> 32;
  return low + static_cast<std::int64_t>(seed % static_cast<std::uint64_t>(span));
}

// Amounts are kept in fen, so 12345 fen becomes 123.45.
double yuan(std::int64_t fen) { return static_cast<double>(fen) / 100.0; }

std::string yuan_text(std::int64_t fen) {
  char buf[32];
  // Integer division and remainder keep two exact decimals: 12345 gives "123.45" and 5 gives
  // "0.05".
  std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(fen / 100), static_cast<long long>(fen % 100));
  return buf;
}

// The platform's compact JSON: the client reads the text between `code":` and
// the next comma, so "code" comes first and without a blank.
void reply(httplib::Response& res, const Json& body) { res.set_content(body.dump(), kJson); }

// This reply (code 4001) is used whenever request_session finds no session.
void not_logged_in(httplib::Response& res) { reply(res, {{"code", 4001}, {"message", "用户未登录"}}); }
// This reply (code 1) is used for dates or ranges that day_range refuses.
void bad_request(httplib::Response& res) { reply(res, {{"code", 1}, {"message", "参数错误"}}); }

// Inclusive day range from two query dates; absent when malformed, reversed
// or longer than a month.
std::optional<std::pair<std::chrono::sys_days, std::chrono::sys_days>> day_range(std::string_view query,
                                                                                  bool compact) {
  const auto start = parse_day(raw_param(query, "start_date").value_or(""), compact);
  const auto end = parse_day(raw_param(query, "end_date").value_or(""), compact);
  // A missing date is passed as empty text. The difference check allows at most 31 days inclusive:
  // the 1st to the 31st differ by 30 and pass, while the 1st to the 1st of the month after a
  // 31-day month differ by 31 and fail.
  if (!start || !end || *start > *end || (*end - *start).count() >= kMaxDays) return std::nullopt;
  return std::pair{*start, *end};
}

}  // namespace

void add_analytics_routes(httplib::Server& server, SandboxContext& ctx) {
  server.Get("/mp/agw/statistic/content/content_daily_stat",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               const auto session = request_session(ctx, req);
               if (!session) return not_logged_in(res);
               const auto range = day_range(query_of(req.target), true);
               if (!range) return bad_request(res);
               auto days = Json::array();
               for (auto d = range->first; d <= range->second; d += std::chrono::days(1)) {
                 const auto date = day_text(d, false);
                 // Each day's seed comes from the user and the date, so a day's figures are the
                 // same in every request and every range that includes it.
                 const auto seed = mix(session->user, date);
                 const auto impressions = figure(seed, 1, 2000, 30000);
                 // Reads are one twelfth of impressions plus 0..299, and subscriber reads below
                 // are a sixth of reads plus 0..19.
                 const auto reads = impressions / 12 + figure(seed, 2, 0, 300);
                 days.push_back({{"date", date},
                                 {"impression_count", impressions},
                                 {"go_detail_count", reads},
                                 {"surbscribe_go_detail_count", reads / 6 + figure(seed, 3, 0, 20)},
                                 {"comment_count", figure(seed, 4, 0, 60)},
                                 {"share_count", figure(seed, 5, 0, 40)},
                                 {"repin_count", figure(seed, 6, 0, 80)}});
               }
               // total_count is the number of days in the range.
               reply(res, {{"code", 0},
                           {"message", "success"},
                           {"data", {{"data_list", days}, {"total_count", days.size()}}}});
             });

  server.Get("/pgc/mp/income/income_statement_abstract", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto session = request_session(ctx, req);
    if (!session) return not_logged_in(res);
    // The seed uses the user alone, so these figures do not change from day to day.
    const auto seed = mix(session->user, "income");
    const auto lastday = figure(seed, 1, 100, 2000);
    const auto month = figure(seed, 2, 5000, 20000);
    const auto total = month + figure(seed, 3, 20000, 200000);
    const auto article = figure(seed, 4, 3000, 15000);
    const auto video = figure(seed, 5, 0, 3000);
    const auto before_tax = article + video;
    // Tax is one fifth of the part above 80000 fen, so a before-tax 100000 fen would owe 4000.
    const auto tax = before_tax > 80000 ? (before_tax - 80000) / 5 : 0;
    const auto today = platform_today();
    const std::chrono::year_month_day ymd{today};
    // The settlement period is the previous calendar month. The day before this month's first day
    // gives that month's year and month, so January steps back into December of the year before.
    const auto this_month = std::chrono::sys_days{ymd.year() / ymd.month() / 1};
    const std::chrono::year_month_day previous{this_month - std::chrono::days(1)};
    const auto last_month = std::chrono::sys_days{previous.year() / previous.month() / 1};
    Json settle = {
        {"settle_time_range",
         {{"range_start", day_text(last_month, false)},
          {"range_end", day_text(this_month - std::chrono::days(1), false)}}},
        {"settle_detail", {{"图文创作收益（含税）", yuan(article)}, {"视频创作收益（含税）", yuan(video)}}},
        {"settle_abstract", {{"扣税额", yuan(tax)}, {"税前收益", yuan(before_tax)}, {"税后收益", yuan(before_tax - tax)}}}};
    // period is 27 times the last day's income.
    reply(res, {{"code", 0},
                {"message", "success"},
                {"data", Json::array({Json{{"lastday", yuan(lastday)}, {"period", yuan(lastday * 27)}},
                                      Json{{"total", yuan(total)}},
                                      Json{{"total", yuan(before_tax - tax)}, {"settle_info", settle}}})}});
  });

  server.Get("/pgc/mp/income/income_statement_detail", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto session = request_session(ctx, req);
    if (!session) return not_logged_in(res);
    const auto query = query_of(req.target);
    const auto range = day_range(query, false);
    if (!range) return bad_request(res);
    const auto page_size_text = raw_param(query, "page_size").value_or("10");
    // A missing page_size means 10; text that atoi cannot read gives 0, which the clamp raises to
    // 1, and anything above 31 becomes 31.
    const int page_size = std::clamp(std::atoi(std::string(page_size_text).c_str()), 1, kMaxDays);
    auto rows = Json::array();
    // The walk goes back from the end date so rows come newest first, and it stops after page_size
    // rows: a 31-day range with page_size 10 yields its 10 latest days.
    for (auto d = range->second; d >= range->first && static_cast<int>(rows.size()) < page_size;
         d -= std::chrono::days(1)) {
      const auto date = day_text(d, false);
      const auto seed = mix(session->user, date);
      const auto ad = figure(seed, 1, 50, 900), video = figure(seed, 2, 0, 200), praise = figure(seed, 3, 0, 50),
                 micro = figure(seed, 4, 0, 100), wenda = figure(seed, 5, 0, 80), other = figure(seed, 6, 0, 30);
      // total is the sum of the six parts, formatted from fen like each of them.
      rows.push_back({{"day", date},
                      {"total", yuan_text(ad + video + praise + micro + wenda + other)},
                      {"toutiao_ad", yuan_text(ad)},
                      {"video_income", yuan_text(video)},
                      {"praise_income", yuan_text(praise)},
                      {"wei_toutiao_income", yuan_text(micro)},
                      {"wenda_income", yuan_text(wenda)},
                      {"other_income", yuan_text(other)}});
    }
    // total counts the rows returned, not the days in the range.
    reply(res, {{"code", 0}, {"message", "success"}, {"data", {{"detail", rows}, {"total", rows.size()}}}});
  });
}

}  // namespace lv::sandbox
