// The article window with the real editor page: the article as collected at document ready, rewritten on
// a double-click, and content with quotes, backslashes and line breaks arriving intact.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "collect/article_store.hpp"
#include "core/gbk.hpp"
#include "editor/article_html.hpp"
#include "editor/synonyms.hpp"
#include "feature_fixture.hpp"
#include "shell/article_window.hpp"
#include "shell/qt_text.hpp"

namespace lv {
namespace {

class ArticleWindowTest : public testing::FeatureWindowTest {
 protected:
  void SetUp() override {
    FeatureWindowTest::SetUp();
    // The editor page as the build puts it beside the program.
    std::filesystem::copy(LUMVARRA_BIN_DIR "/wangeditor", home_ / "wangeditor");
    load_synonym_table();
  }
  // What SetContent was last given, and the editor's own text.
  std::string content_given(ArticleWindow& w) { return evaluate(w.view(), "lastContent").toString().toStdString(); }
  std::string editor_text(ArticleWindow& w) { return evaluate(w.view(), "editor.txt.text()").toString().toStdString(); }
};

TEST_F(ArticleWindowTest, ShowsTheSelectedArticleThenItsRewrittenViewOnADoubleClick) {
  const Text content = G("他说：'自己' 和 \\ 反斜杠\r\n第二行\n第三行*----*大家一起\"引号\"");
  // A picture the sandbox serves, as a collected article's picture address is.
  const Text pictures = "http://127.0.0.1:" + std::to_string(sandbox().http_port()) + "/images/p1.png*----*";
  append_article(model(), {G("别的文章"), "t", G("不看这篇"), "", ""});
  append_article(model(), {G("标题：测试'文章'"), "t", content, pictures, ""});
  model().list(kWaitingList).set_selection(1);

  routes().view_article();
  QPointer<ArticleWindow> window = find_window<ArticleWindow>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "双击查看伪原创");
  const std::string collected = to_utf8(build_article_html(pictures, content));
  ASSERT_TRUE(poll_until([&] { return content_given(*window) == collected; }, 20000))
      << content_given(*window);
  EXPECT_EQ(window->title_box().text(), "标题：测试'文章'");
  const std::string shown = editor_text(*window);
  for (const char* piece : {"他说：'自己' 和 \\ 反斜杠", "第三行", "大家一起\"引号\""})
    EXPECT_NE(shown.find(piece), std::string::npos) << piece << " in " << shown;
  // The local page shows the article's pictures from the web.
  EXPECT_TRUE(poll_until([&] { return evaluate(window->view(), "document.querySelector('img').naturalWidth").toInt() > 0; },
                         10000));
  snap(*window, "article-window.png");

  // Another row selected meanwhile: the double-click shows that one, rewritten.
  model().list(kWaitingList).set_selection(0);
  model().list(kWaitingList).set_selection(1);
  QTest::mouseDClick(window->view().engine_view()->focusProxy(), Qt::LeftButton, {}, QPoint(200, 200));
  const std::string rewritten = to_utf8(build_article_html(pictures, highlight_synonyms(content)));
  ASSERT_NE(rewritten, collected);
  ASSERT_TRUE(poll_until([&] { return content_given(*window) == rewritten; }, 10000))
      << content_given(*window);
  EXPECT_NE(rewritten.find("<a style=\"font-size:30px;color:orange\">本人</a>"), std::string::npos);
  snap(*window, "article-window-rewritten.png");
  window->close();
}

// Also: a program directory without the editor page (--home, sandbox mode) uses the one beside the
// program.
TEST_F(ArticleWindowTest, WithoutASelectionTheEditorIsEmptied) {
  std::filesystem::remove_all(home_ / "wangeditor");
  append_article(model(), {G("标题"), "t", G("正文"), "", ""});
  routes().view_article();
  QPointer<ArticleWindow> window = find_window<ArticleWindow>();
  ASSERT_TRUE(window);
  ASSERT_TRUE(poll_until([&] { return evaluate(window->view(), "typeof lastContent").toString() == "string"; }, 20000));
  window->fill(false);
  EXPECT_TRUE(poll_until([&] { return editor_text(*window).empty(); }, 10000));
  EXPECT_EQ(window->title_box().text(), "");
  window->close();
}

}  // namespace
}  // namespace lv
