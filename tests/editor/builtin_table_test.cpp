// The table built into the program: its stored form and the rules its content keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/gbk.hpp"
#include "core/text.hpp"
#include "editor/embedded_synonyms.hpp"
#include "editor/synonyms.hpp"

namespace lv {
namespace {

// split drops one trailing empty piece. The count equals the number of lines only because the
// stored text does not end in CRLF, which is checked below.
size_t line_count(std::string_view stored) { return split(stored, "\r\n").size(); }

TEST(BuiltInTable, IsTheSourceFileInGbkWithCrLfBetweenLines) {
  std::ifstream in(LUMVARRA_SYNONYM_SOURCE, std::ios::binary);
  ASSERT_TRUE(in) << LUMVARRA_SYNONYM_SOURCE;
  std::stringstream source;
  source << in.rdbuf();
  std::string utf8 = source.str();
  // Removes the source file's final newline, since the stored text has no line break after its
  // last line. Every other LF becomes CRLF.
  if (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
  std::string crlf;
  for (const char c : utf8) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  const std::string_view stored = embedded_synonym_text();
  EXPECT_FALSE(stored.ends_with("\r\n"));
  EXPECT_EQ(stored.find('\0'), std::string_view::npos);
  const auto built_in = split(stored, "\r\n");
  // The source is UTF-8 and is converted to GBK before comparing. A failing line is printed back
  // in UTF-8.
  const auto expected = split(from_utf8(crlf), "\r\n");
  ASSERT_EQ(built_in.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(built_in[i], expected[i]) << "line " << i + 1 << ": " << to_utf8(expected[i]);
}

TEST(BuiltInTable, KeepsTheTableRules) {
  const std::string_view stored = embedded_synonym_text();
  // Other tests rely on these first pairs, 自己→本人 and 一起→一块, so they must stay in place.
  ASSERT_TRUE(stored.starts_with(G("自己|本人\r\n老师|教授\r\n就是|便是\r\n一样|雷同\r\n一起|一块\r\n")));

  const SynonymTable table(stored);
  // Every line has exactly two fields, so none stops the loading.
  EXPECT_EQ(table.size(), line_count(stored));
  EXPECT_GE(table.size(), 4000u);

  std::unordered_set<Text> words;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": " + to_utf8(table.word(i));
    EXPECT_FALSE(table.word(i).empty()) << where;
    EXPECT_FALSE(table.replacement(i).empty()) << where;
    // insert reports false for a word already seen, so each word may appear once. Each replacement
    // must also differ from its word.
    EXPECT_TRUE(words.insert(table.word(i)).second) << "repeated word, " << where;
    EXPECT_NE(table.word(i), table.replacement(i)) << where;
  }
}

TEST(BuiltInTable, LoadsAsTheProcessTable) {
  load_synonym_table();
  // The process table must hold every pair of the embedded text, and substitution and highlighting
  // both use it.
  EXPECT_EQ(synonym_table().size(), SynonymTable(embedded_synonym_text()).size());
  EXPECT_EQ(substitute_synonyms(G("自己一起")), G("本人一块"));
  EXPECT_EQ(highlight_synonyms(G("自己一起")), highlight_markup(G("本人")) + highlight_markup(G("一块")));
}

}  // namespace
}  // namespace lv
