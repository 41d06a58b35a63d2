#include "collect/collector_article.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/gbk.hpp"
#include "core/text.hpp"

namespace lv {
namespace {

TEST(CollectorArticle, PicturePlaceholderBecomesAMarkBetweenParagraphs) {
  const auto a = build_collected_article("<p>A</p><p class=\"imgbox\"><!--{img:0}--></p><p>B</p>", {"http://x/0.png"});
  EXPECT_EQ(a.content, "A*----*B");
  EXPECT_EQ(a.pictures, "http://x/0.png*----*");
}

TEST(CollectorArticle, PlaceholderKinds) {
  const std::vector<Text> three{"u0", "", "u2"};
  const struct {
    const char* body;
    const char* content;
  } cases[] = {
      // Letter case is ignored in the placeholders.
      {"<P CLASS=\"IMGBOX\"><!--{IMG:0}--></P>x", "*----*x"},
      // A text image is dropped from the text but keeps its address in the pictures cell.
      {"a<p class=\"imgbox text-image\"><!--{img:2}--></p>b", "ab"},
      // The bare comment and the editor's active-node paragraph go; so do placeholders of other kinds.
      {"a<!--{img:1}-->b<p data-name=\"active-node\">c<!--{img:2}-->", "abc"},
      // Only placeholders 0..count-1 are known; a higher number is a tag like any other and goes.
      {"a<!--{img:7}-->b", "ab"},
      // Entities and line breaks stay.
      {"<p>x&nbsp;y\r\nz</p>", "x&nbsp;y\r\nz"},
  };
  for (const auto& c : cases) {
    const auto a = build_collected_article(c.body, three);
    EXPECT_EQ(a.content, c.content) << c.body;
    EXPECT_EQ(a.pictures, "u0*----*u2*----*");
  }
}

TEST(CollectorArticle, GbkTextIsKeptWhole) {
  const Text body = G("<p>第一段</p><p class=\"imgbox\"><!--{img:0}--></p><p>第二段</p>");
  EXPECT_EQ(build_collected_article(body, {"u"}).content, G("第一段*----*第二段"));
}

TEST(CollectorArticle, EmptyResults) {
  EXPECT_EQ(build_collected_article("<p></p><!--{img:0}-->", {"u"}).content, "");
  EXPECT_EQ(build_collected_article("<p>text</p>", {}).pictures, "");
  EXPECT_EQ(build_collected_article("<p>text</p>", {"", ""}).pictures, "");
}

TEST(CollectorArticle, TagRemovalEdges) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a < b", "a < b"},        // no closing bracket: nothing is collected
      {"x>y<z>", "x>y"},         // a ">" before the first "<" is text
      {"<a<b>c", "c"},           // tags "<a<b>" and "<b>" (the next search starts after the first "<")
      {"<<p>p>", "p>"},          // "<<p>" goes first and leaves "p>"
      {"<B>x</b><b>", "x"},      // letter case is ignored: removing "<B>" also removes "<b>"
  };
  for (const auto& c : cases) EXPECT_EQ(remove_markup_tags(c.in), c.out) << c.in;
}

// The plain definition: collect every tag, then remove each in turn, repeats included.
Text remove_tags_by_definition(const Text& body) {
  std::vector<Text> tags;
  size_t pos = 0;
  for (;;) {
    const size_t open = find_text(body, "<", pos);
    if (open == npos) break;
    const size_t close = find_text(body, ">", open + 1);
    if (close == npos) break;
    tags.push_back(body.substr(open, close - open + 1));
    pos = open + 1;
  }
  Text out = body;
  for (const Text& tag : tags) out = remove_all(out, tag, true);
  return out;
}

TEST(CollectorArticle, TagRemovalMatchesTheDefinitionOnRandomMarkup) {
  std::mt19937 rng(7);
  const char alphabet[] = "<>pP/ab";
  for (int n = 0; n < 20000; ++n) {
    Text body;
    const int len = static_cast<int>(rng() % 24);
    for (int i = 0; i < len; ++i) body += alphabet[rng() % (sizeof alphabet - 1)];
    ASSERT_EQ(remove_markup_tags(body), remove_tags_by_definition(body)) << body;
  }
}

}  // namespace
}  // namespace lv
