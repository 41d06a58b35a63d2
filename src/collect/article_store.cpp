/*
 * Gives typed operations on the waiting-article list and the collection log. Each function makes
 * exactly one call on the ReportList named by kWaitingList or kCollectionLog, with record fields
 * placed by the ArticleColumn and CollectionLogColumn numbers.
 */
#include "collect/article_store.hpp"

#include "core/gbk.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

// These are defined once here, so every user of the header names the same two lists.
const char* const kWaitingList = ctl::超级列表框_等待发送;
const char* const kCollectionLog = ctl::超级列表框_采集日志;

Text waiting_state() { return G("等待上传"); }
Text reason_outside_window() { return G("不符合参考时间"); }
Text reason_duplicate() { return G("文章重复"); }

int append_article(WindowModel& model, const ArticleRecord& a) {
  // append_numbered fills kArticleId itself, so the five fields land in kArticleTitle through
  // kArticleState. An empty state becomes waiting_state().
  return model.list(kWaitingList)
      .append_numbered({a.title, a.created_at, a.content, a.pictures, a.state.empty() ? waiting_state() : a.state});
}

std::optional<ArticleRecord> read_article(const WindowModel& model, int row) {
  const auto cells = model.list(kWaitingList).row(row);
  // Every stored row has its ID cell; an out-of-range read gives empty cells.
  if (cells[kArticleId].empty()) return std::nullopt;
  return ArticleRecord{cells[kArticleTitle], cells[kArticleTime], cells[kArticleContent], cells[kArticlePictures],
                       cells[kArticleState]};
}

bool set_article_state(WindowModel& model, int row, const Text& state) {
  return model.list(kWaitingList).set_cell(row, kArticleState, state);
}

void clear_articles(WindowModel& model) { model.list(kWaitingList).clear(); }

int append_collection_log(WindowModel& model, const Text& title, const Text& unix_seconds, const Text& reason) {
  // The time is kept as the text given, such as the ten-digit output of article_seconds_text.
  return model.list(kCollectionLog).append_numbered({title, unix_seconds, reason});
}

int find_logged_title(const WindowModel& model, const Text& title) {
  // Matches the kLogTitle cell exactly; the article list is not searched.
  return model.list(kCollectionLog).find(kLogTitle, title);
}

int find_waiting_title(const WindowModel& model, const Text& title) {
  return model.list(kWaitingList).find(kArticleTitle, title);
}

}  // namespace lv
