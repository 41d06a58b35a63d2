#pragma once
#include <optional>

#include "core/text_types.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

// The collected articles (ctl::超级列表框_等待发送) and the collection log (ctl::超级列表框_采集日志): their
// row layouts and the operations the collector, the publisher and the article window share. Each call
// is one atomic list operation, so a reader never sees half a row.
namespace lv {

extern const char* const kWaitingList;    // ctl::超级列表框_等待发送
extern const char* const kCollectionLog;  // ctl::超级列表框_采集日志

// Marks the end of each picture address in "图片" and each picture position in "内容".
inline constexpr const char* kImageMark = "*----*";

enum ArticleColumn {
  kArticleId = 0,
  kArticleTitle = 1,
  kArticleTime = 2,
  kArticleContent = 3,
  kArticlePictures = 4,
  kArticleState = 5,
};

enum CollectionLogColumn { kLogId = 0, kLogTitle = 1, kLogTime = 2, kLogReason = 3 };

struct ArticleRecord {
  Text title;
  Text created_at;  // as the platform sent it
  Text content;     // plain text, kImageMark at each picture position
  Text pictures;    // each address followed by kImageMark
  Text state;       // "等待上传" when collected
};

// State of a freshly collected article, and the two reasons of a log row.
Text waiting_state();         // "等待上传"
Text reason_outside_window();  // "不符合参考时间"
Text reason_duplicate();       // "文章重复"

// Appends an article (its check box unticked); an empty state is written as waiting_state(). Returns the
// row index, -1 when refused (the calling worker is being stopped).
int append_article(WindowModel& model, const ArticleRecord& article);

// The article of row `row`; nullopt when there is no such row.
std::optional<ArticleRecord> read_article(const WindowModel& model, int row);

bool set_article_state(WindowModel& model, int row, const Text& state);

// Removes every waiting article.
void clear_articles(WindowModel& model);

// Appends a log row: title, creation time as Unix seconds, reason.
int append_collection_log(WindowModel& model, const Text& title, const Text& unix_seconds, const Text& reason);

// Row of the first log entry whose title equals `title` exactly, or -1 (a hash lookup).
int find_logged_title(const WindowModel& model, const Text& title);

// Row of the first waiting article whose title equals `title` exactly (whatever its state), or -1.
int find_waiting_title(const WindowModel& model, const Text& title);

}  // namespace lv
