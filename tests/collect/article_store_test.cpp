// Layout of the waiting articles and the collection log as the collector, the publisher and the article
// window share it.
#include <gtest/gtest.h>

#include "collect/article_store.hpp"
#include "core/gbk.hpp"

namespace lv {
namespace {

TEST(ArticleStore, RowsCarryIdAndWaitingState) {
  WindowModel model;
  // append_article returns the new row's index, the row gets a 1-based number in front, and an
  // empty state is shown as 等待上传.
  EXPECT_EQ(append_article(model, {G("标题一"), "2024-05-01 08:00:00", G("正文*----*"), "http://127.0.0.1/a.jpg*----*", ""}), 0);
  // A state that is given is kept as written.
  EXPECT_EQ(append_article(model, {G("标题二"), "t2", "c", "p*----*", G("SUCCESS")}), 1);
  const ReportList& list = model.list(kWaitingList);
  EXPECT_EQ(list.row(0), (std::vector<Text>{"1", G("标题一"), "2024-05-01 08:00:00", G("正文*----*"),
                                            "http://127.0.0.1/a.jpg*----*", G("等待上传")}));
  EXPECT_EQ(list.cell(1, kArticleState), G("SUCCESS"));
  // New rows start unchecked.
  EXPECT_FALSE(list.checked(0));

  ASSERT_TRUE(set_article_state(model, 0, "ERROR:x"));
  const auto a = read_article(model, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title, G("标题一"));
  EXPECT_EQ(a->pictures, "http://127.0.0.1/a.jpg*----*");
  EXPECT_EQ(a->state, "ERROR:x");
  // read_article gives an empty result past the last row and for a negative index, and
  // set_article_state returns false for a row that does not exist.
  EXPECT_FALSE(read_article(model, 2));
  EXPECT_FALSE(read_article(model, -1));
  EXPECT_FALSE(set_article_state(model, 5, "x"));
}

TEST(ArticleStore, LogFindsTitlesExactlyAndOutlivesAClear) {
  WindowModel model;
  append_collection_log(model, G("甲"), "1714521600", reason_outside_window());
  append_collection_log(model, "Abc", "1714521601", reason_duplicate());
  append_article(model, {"t", "t", "c", "p*----*", ""});
  // A log row holds the number, title, time text and reason.
  EXPECT_EQ(model.list(kCollectionLog).row(1), (std::vector<Text>{"2", "Abc", "1714521601", G("文章重复")}));
  EXPECT_EQ(find_logged_title(model, G("甲")), 0);
  EXPECT_EQ(find_logged_title(model, "Abc"), 1);
  // Title lookup is exact and case-sensitive, and it returns the row index or -1.
  EXPECT_EQ(find_logged_title(model, "abc"), -1);
  clear_articles(model);
  EXPECT_EQ(model.list(kWaitingList).row_count(), 0);
  // clear_articles empties only the waiting list; the log keeps its rows.
  EXPECT_EQ(find_logged_title(model, "Abc"), 1);
}

}  // namespace
}  // namespace lv
