/*
 * Tests how SynonymTable splits its stored GBK text into word and replacement pairs, and how the
 * process-wide table is loaded and reloaded. Each LoadCase holds UTF-8 text, which G converts to
 * GBK, together with the pairs expected. Loading keeps lines only up to the first line that does
 * not split into exactly two fields.
 */
#include <gtest/gtest.h>

#include "core/gbk.hpp"
#include "editor/synonyms.hpp"

namespace lv {
namespace {

struct LoadCase {
  const char* name;
  const char* stored;  // UTF-8 here, GBK in the table
  std::vector<std::pair<const char*, const char*>> pairs;
};

class TableLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TableLoading, KeepsThePairsUpToTheFirstLineWithoutTwoFields) {
  const LoadCase& c = GetParam();
  const SynonymTable table(G(c.stored));
  // ASSERT stops the test on a size mismatch, so the loop below never asks the table for a pair
  // index it lacks.
  ASSERT_EQ(table.size(), c.pairs.size());
  for (size_t i = 0; i < c.pairs.size(); ++i) {
    EXPECT_EQ(table.word(i), G(c.pairs[i].first)) << i;
    EXPECT_EQ(table.replacement(i), G(c.pairs[i].second)) << i;
  }
}

// Each case's name field becomes its test name, so it must stay a valid gtest name (letters,
// digits, underscores).
INSTANTIATE_TEST_SUITE_P(
    Cases, TableLoading,
    ::testing::Values(
        LoadCase{"every_line_two_fields", "自己|本人\r\n老师|教授\r\n就是|便是",
                 {{"自己", "本人"}, {"老师", "教授"}, {"就是", "便是"}}},
        LoadCase{"one_field_line_stops", "自己|本人\r\n不言而喻|\r\n老师|教授", {{"自己", "本人"}}},
        LoadCase{"three_field_line_stops", "自己|本人\r\n老师|教授|导师\r\n就是|便是", {{"自己", "本人"}}},
        LoadCase{"first_line_bad", "自己\r\n老师|教授", {}},
        LoadCase{"empty_line_stops", "自己|本人\r\n\r\n老师|教授", {{"自己", "本人"}}},
        // The empty piece after a last separator is no field, so a trailing "|" leaves two fields.
        LoadCase{"trailing_separator_after_two_fields", "自己|本人|\r\n老师|教授",
                 {{"自己", "本人"}, {"老师", "教授"}}},
        LoadCase{"empty_replacement_between_separators", "自己||\r\n老师|教授", {{"自己", ""}, {"老师", "教授"}}},
        // Only CR LF ends a line; a lone LF is part of the text.
        LoadCase{"lone_lf_is_text", "自己|本人\n老师|教授", {}},
        LoadCase{"separator_after_last_line", "自己|本人\r\n老师|教授\r\n", {{"自己", "本人"}, {"老师", "教授"}}},
        LoadCase{"empty_text", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessTable, LoadsFromAGivenTextAndRewritesWithIt) {
  load_synonym_table(G("自己|本人\r\n一起|一块"));
  EXPECT_EQ(synonym_table().size(), 2u);
  EXPECT_EQ(substitute_synonyms(G("自己一起")), G("本人一块"));
  EXPECT_EQ(highlight_synonyms(G("自己")), highlight_markup(G("本人")));

  // A second load replaces the first table rather than adding to it. 自己 is left as it is, and only
  // 老师 is rewritten.
  load_synonym_table(G("老师|教授"));
  EXPECT_EQ(substitute_synonyms(G("自己老师")), G("自己教授"));
}

}  // namespace
}  // namespace lv
