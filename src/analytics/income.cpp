/*
 * Refreshes the income view for the account chosen in the income drop-down, using that account's
 * cookie text from the account list. It clears the table, then fetches a 30-day summary and
 * afterwards a daily detail page. After each reply whose code is "0", the merged cookies go back
 * into the account's row. The summary fills the labels and the detail fills the rows. A failed
 * reply stops the refresh: the table stays empty, and if the summary failed the labels keep their
 * previous text.
 */
#include "analytics/income.hpp"

#include <string>

#include "analytics/account_cookie.hpp"
#include "core/gbk.hpp"
#include "json/json_document.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// GET on the creator host with the account's cookie; the reply as core text. `cookies` becomes the
// merged cookie text.
Text fetch(const Text& path_and_query, Text& cookies) {
  Text returned;
  WebRequestOptions options;
  options.cookies = &cookies;
  options.returned_cookies = &returned;
  // The host comes from the service configuration, and the reply is converted from UTF-8 before
  // parsing.
  return utf8_to_ansi(text_of(web_request("https://" + service_config().creator_host + path_and_query, options)));
}

void write_back_cookie(WindowModel& model, const Text& account, const Text& cookies) {
  model.list(ctl::超级列表框_用户).set_cell(find_account_row(model, account), 2, cookies);
}

void fill_summary(WindowModel& model, const JsonDocument& doc) {
  const Text settle = "data[2]['settle_info']";
  const struct {
    const char* label;
    const char* prefix;
    Text path;
    const char* suffix;
  } labels[] = {
      {ctl::标签_昨日收益, "", "data[0].lastday", ""},
      {ctl::标签_近30日, "近30日 ", "data[0].period", "元"},
      {ctl::标签_本月收益, "", "data[1].total", ""},
      {ctl::标签_累计收益, "累计收益 ", "data[1].total", "元"},
      {ctl::标签_可提现金额, "", "data[2].total", ""},
  };
  // Each label is prefix + value + suffix; for example, data[0].period "12.34" shows as "近30日
  // 12.34元".
  for (const auto& l : labels) model.set_text(l.label, G(l.prefix) + doc.get_text(l.path, true) + G(l.suffix));

  const Text range = settle + "['settle_time_range']";
  // Shown as "自" start " 至 " end, read from settle_time_range.
  model.set_text(ctl::标签_时间区间, G("自") + doc.get_text(range + "['range_start']") + G(" 至 ") +
                                   doc.get_text(range + "['range_end']"));

  const struct {
    const char* label;
    const char* prefix;
    const char* member;  // under settle_info
  } details[] = {
      {ctl::标签_图文创作收益, "图文创作收益（含税）：", "['settle_detail'].图文创作收益（含税）"},
      {ctl::标签_视频创作收益, "视频创作收益（含税）：", "['settle_detail'].视频创作收益（含税）"},
      {ctl::标签_扣税额, "扣税额：", "['settle_abstract'].扣税额"},
      {ctl::标签_税前收益, "税前收益：", "['settle_abstract'].税前收益"},
      {ctl::标签_税后收益, "税后收益：", "['settle_abstract'].税后收益"},
  };
  // Each member is appended to the settle path, giving for example
  // data[2]['settle_info']['settle_abstract'].扣税额.
  for (const auto& d : details) model.set_text(d.label, G(d.prefix) + doc.get_text(settle + G(d.member), true));
}

}  // namespace

void refresh_income(WindowModel& model) {
  JsonDocument doc = create_json_document();
  auto& rows = model.list(ctl::超级列表框_收益_分析);
  // Cleared before any request, so a failed refresh leaves an empty table rather than another
  // account's rows.
  rows.clear();

  const Text account = model.combo_text(ctl::组合框_收益分析_用户);
  Text cookies = account_cookie(model, account);
  // With period 7 the range runs from 7 days back to yesterday, which is seven days.
  const Text start = date_days_back(period_days(model), true);
  const Text end = date_days_back(1, true);

  // The summary always covers 30 days, whatever period is picked.
  const Text summary = fetch("/pgc/mp/income/income_statement_abstract?only_mid_income=false&days=30", cookies);
  if (reply_code(summary) != "0") return;
  // The cookie text is written back only after a successful reply.
  write_back_cookie(model, account, cookies);
  doc.parse(summary);
  fill_summary(model, doc);

  // Only page 1 with page_size=10 is requested, so at most ten detail entries are asked for.
  const Text detail = fetch("/pgc/mp/income/income_statement_detail?start_date=" + start + "&end_date=" + end +
                                "&only_mid_income=0&with_video=1&page_no=1&page_size=10",
                            cookies);
  if (reply_code(detail) != "0") return;
  write_back_cookie(model, account, cookies);
  doc.parse(detail);
  const int n = doc.get_count("data.detail");
  for (int i = 0; i < n; ++i) {
    const Text base = "data.detail[" + std::to_string(i) + "]";
    // Each row holds the day, the total, and six income kinds taken from that detail entry.
    rows.append_numbered({doc.get_text(base + ".day"), doc.get_text(base + ".total"),
                          doc.get_text(base + "['toutiao_ad']"), doc.get_text(base + "['video_income']"),
                          doc.get_text(base + "['praise_income']"), doc.get_text(base + "['wei_toutiao_income']"),
                          doc.get_text(base + "['wenda_income']"), doc.get_text(base + "['other_income']")});
  }
}

}  // namespace lv
