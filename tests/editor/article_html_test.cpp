// The article window's HTML: paragraphs and picture blocks in turn, the collapse of doubled marks, the
// script that hands it to the editor page, and what the window shows for the selected row.
#include "editor/article_html.hpp"

#include <gtest/gtest.h>

#include "collect/article_store.hpp"
#include "core/gbk.hpp"
#include "core/text.hpp"
#include "editor/synonyms.hpp"
#include "ui_state/window_model.hpp"

namespace lv {
namespace {

// A picture's address appears twice, as src and as web_uri, and the size attributes are fixed.
// Results are compared as whole strings, so any change to the generated picture markup must be
// copied here.
Text block(const Text& address) {
  return "<p><br></p><div class=\"pgc-img\"><img class=\"\" src=\"" + address +
         "\" data-ic=\"false\" data-ic-uri=\"\" data-height=\"411\" data-width=\"557\" image_type=\"1\" web_uri=\"" +
         address + "\" img_width=\"557\" img_height=\"411\"><p class=\"pgc-img-caption\"></p></div>";
}
// Wraps text in a paragraph without escaping, matching the last case below.
Text para(const Text& text) { return "<p>" + text + "</p>"; }

// Content and pictures are each cut at "*----*", and paragraphs and picture blocks then alternate,
// with leftovers of the longer list appended. For example, "A*----*B" with "u1*----*u2*----*"
// gives A, u1, B, u2. An empty content piece still yields an empty paragraph, but an empty picture
// piece yields no block.
TEST(BuildArticleHtml, ParagraphsAndPicturesTakeTurns) {
  const struct {
    const char* name;
    Text pictures, content, html;
  } cases[] = {
      {"one_mark_two_pictures", "u1*----*u2*----*", "A*----*B", para("A") + block("u1") + para("B") + block("u2")},
      {"leading_mark", "u1*----*", "*----*A", para("") + block("u1") + para("A")},
      {"doubled_mark_collapses", "", "A*----**----*B", para("A") + para("B")},
      {"long_run_collapses", "u1*----*", "A" + [] { Text t; for (int i = 0; i < 1024; ++i) t += "*----*"; return t; }() + "B",
       para("A") + block("u1") + para("B")},
      {"empty_picture_piece", "*----*u2*----*", "A*----*B", para("A") + para("B") + block("u2")},
      {"more_pictures_than_text", "u1*----*u2*----*u3*----*", "A", para("A") + block("u1") + block("u2") + block("u3")},
      {"more_text_than_pictures", "", "A*----*B*----*C", para("A") + para("B") + para("C")},
      {"trailing_mark_adds_nothing", "", "A*----*", para("A")},
      {"nothing", "", "", ""},
      {"markup_goes_in_unescaped", "", "<b>x</b> & y", para("<b>x</b> & y")},
  };
  for (const auto& c : cases) EXPECT_EQ(build_article_html(c.pictures, c.content), c.html) << c.name;
}

// Only the single quote, backslash, CR and LF are escaped. Double quotes stay, because the
// argument is quoted with single quotes.
TEST(SetContentScript, QuotesBackslashesAndLineBreaksAreEscaped) {
  const struct {
    Text html, script;
  } cases[] = {
      {"<p>a</p>", "SetContent('<p>a</p>')"},
      {"it's", "SetContent('it\\'s')"},
      {"a\\b", "SetContent('a\\\\b')"},
      {"l1\r\nl2\n", "SetContent('l1\\r\\nl2\\n')"},
      {"\\'", "SetContent('\\\\\\'')"},
      {"say \"hi\"", "SetContent('say \"hi\"')"},
      // 5C as the trail byte of a two-byte character is part of that character, not a backslash.
      {"\x81\x5c", "SetContent('\x81\x5c')"},
      {"", "SetContent('')"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_content_script(c.html), c.script) << c.html;
}

class ArticleViewTest : public ::testing::Test {
 protected:
  // The rewritten view replaces words through the process-wide table, which maps 自己 to 本人 and 一起
  // to 一块. It is loaded once for the whole suite.
  static void SetUpTestSuite() { load_synonym_table(); }
  WindowModel model_;
};

TEST_F(ArticleViewTest, ShowsTheSelectedRowAsCollectedOrRewritten) {
  // The record's third field is the content and its fourth the pictures, cut at the same mark.
  append_article(model_, {G("第一篇"), "t", "x", "", ""});
  append_article(model_, {G("标题"), "t", G("自己*----*一起"), "http://p/1.png*----*", ""});
  // Index 1 selects the second appended row. Its content, not the first row's, must appear.
  model_.list(kWaitingList).set_selection(1);

  // false shows the content as collected. true substitutes synonyms and wraps each replacement in
  // the highlight markup.
  const ArticleView collected = article_view(model_, false);
  EXPECT_EQ(collected.title, G("标题"));
  EXPECT_EQ(collected.script, set_content_script(para(G("自己")) + block("http://p/1.png") + para(G("一起"))));

  const ArticleView rewritten = article_view(model_, true);
  EXPECT_EQ(rewritten.title, G("标题"));
  EXPECT_EQ(rewritten.script, set_content_script(para(highlight_markup(G("本人"))) + block("http://p/1.png") +
                                                 para(highlight_markup(G("一块")))));
}

TEST_F(ArticleViewTest, WithoutASelectionTheTitleAndContentAreEmpty) {
  append_article(model_, {G("标题"), "t", "x", "", ""});
  // No row is selected, so the title is empty and the script carries empty HTML.
  const ArticleView view = article_view(model_, true);
  EXPECT_EQ(view.title, "");
  EXPECT_EQ(view.script, "SetContent('')");
}

}  // namespace
}  // namespace lv
