/*
 * Fills the "数据分析" list from one request to the creator host's daily content statistics, sent with
 * the chosen account's cookies. The cookies that come back are stored in that account's row of the
 * user list. The file also handles the period drop-down, and the tab's page changes, which send
 * pages 6 and 7 to the two refreshes.
 */
#include "analytics/statistics.hpp"

#include <string>

#include "analytics/account_cookie.hpp"
#include "analytics/income.hpp"
#include "core/gbk.hpp"
#include "json/json_document.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
void refresh_statistics(WindowModel& model) {
  JsonDocument doc = create_json_document();
  auto& rows = model.list(ctl::超级列表框_数据_分析);
  // The list is cleared before the request, so a failed or refused reply leaves it empty rather
  // than showing the previous account's figures.
  rows.clear();

  const Text account = model.combo_text(ctl::组合框_数据分析_用户);
  Text cookies = account_cookie(model, account);
  const int days = period_days(model);
  // The range starts `days` back, as period_days reports it, and ends at date_days_back(1, false)
  // rather than at today.
  const Text url = "https://" + service_config().creator_host +
                   "/mp/agw/statistic/content/content_daily_stat?start_date=" + date_days_back(days, false) +
                   "&end_date=" + date_days_back(1, false) + "&pagenum=1";

  Text returned;
  WebRequestOptions options;
  options.cookies = &cookies;
  options.returned_cookies = &returned;
  const Text reply = text_of(web_request(url, options));
  // Any code but "0" returns here, before the returned cookies are written, so the account row
  // keeps the cookies it had.
  if (reply_code(reply) != "0") return;

  model.list(ctl::超级列表框_用户).set_cell(find_account_row(model, account), 2, returned);

  doc.parse(reply);
  // A reply without data_list gives a count of 0 and no rows.
  const int n = doc.get_count("data['data_list']");
  for (int i = 0; i < n; ++i) {
    const Text base = "data['data_list'][" + std::to_string(i) + "]";
    // The cells go in this order: date, impressions, detail views, subscriber detail views,
    // comments, shares and repins. append_numbered puts the row number ahead of them.
    rows.append_numbered({doc.get_text(base + ".date"), doc.get_text(base + "['impression_count']", true),
                          doc.get_text(base + "['go_detail_count']", true),
                          doc.get_text(base + "['surbscribe_go_detail_count']", true),
                          doc.get_text(base + "['comment_count']", true), doc.get_text(base + "['share_count']", true),
                          doc.get_text(base + "['repin_count']", true)});
  }
}

void on_statistics_period_changed(WindowModel& model, MessageBoxes& boxes) {
  const int period = model.combo_index(ctl::组合框_数据分析_时间);
  // Index 0 and every index other than 1 and 2 pass unchanged. Picking 2 shows the message and
  // selects 0 again.
  if (period != 1 && period != 2) return;
  boxes.inform(G("助手暂时只支持查询7天的记录！"));
  model.combo_select(ctl::组合框_数据分析_时间, 0);
}

void on_page_changed(WindowModel& model, MessageBoxes& boxes, int page) {
  switch (page) {
    case 6:
      refresh_statistics(model);
      break;
    case 7:
      refresh_income(model);
      break;
    case 8:
    case 9:
      // The page is switched back to 0 before the message box shows.
      model.set_current_page(0);
      boxes.inform(G("暂未开发！"));
      break;
    default:
      break;
  }
}

}  // namespace lv
