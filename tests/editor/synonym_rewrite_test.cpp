#include <gtest/gtest.h>

#include "core/gbk.hpp"
#include "editor/synonyms.hpp"

namespace lv {
namespace {

constexpr const char* kFirstFive = "自己|本人\r\n老师|教授\r\n就是|便是\r\n一样|雷同\r\n一起|一块";

Text M(std::string_view utf8) { return highlight_markup(G(utf8)); }

struct RewriteCase {
  const char* name;
  Text table;
  Text text;
  Text plain;
  Text highlighted;
};

// Expected results worked out by hand; both walks must give them.
std::vector<RewriteCase> cases() {
  return {
      {"two_words", G(kFirstFive), G("自己一起"), G("本人一块"), M("本人") + M("一块")},
      {"no_word", G(kFirstFive), G("今天天气不错。"), G("今天天气不错。"), G("今天天气不错。")},
      {"empty_text", G(kFirstFive), "", "", ""},
      {"every_occurrence", G(kFirstFive), G("自己和自己"), G("本人和本人"), M("本人") + G("和") + M("本人")},
      // 本人 was put in by the first pair, so the second pair is skipped, even for the 本人 that was
      // there from the start.
      {"word_equal_to_used_replacement", G("自己|本人\r\n本人|自身"), G("自己本人"), G("本人本人"),
       M("本人") + G("本人")},
      // Nothing put in 本人, so the second pair applies.
      {"word_equal_to_unused_replacement", G("自己|本人\r\n本人|自身"), G("本人"), G("自身"), M("自身")},
      // The second word appears only once the first replacement meets the text after it.
      {"word_formed_at_junction", G("甲|乙丙\r\n丙丁|戊"), G("甲丁"), G("乙戊"), M("乙丙") + G("丁")},
      {"word_inside_replacement", G("甲|乙丙\r\n乙|丁"), G("甲"), G("丁丙"),
       G("<a style=\"font-size:30px;color:orange\">") + M("丁") + G("丙</a>")},
      // The first replacement consumes half of the second word.
      {"word_consumed_by_earlier_pair", G("甲乙|丙\r\n乙丁|戊"), G("甲乙丁"), G("丙丁"), M("丙") + G("丁")},
      {"empty_replacement_joins_neighbours", G("x||\r\nab|Y"), G("axb"), G("Y"),
       G("a<a style=\"font-size:30px;color:orange\"></a>b")},
      {"overlapping_occurrences_left_to_right", G("哈哈|呵"), G("哈哈哈哈哈"), G("呵呵哈"), M("呵") + M("呵") + G("哈")},
      {"case_sensitive", G("ab|X"), G("AB Ab ab"), G("AB Ab X"), G("AB Ab ") + M("X")},
      // In the highlighted form a later word can match inside the markup itself.
      {"word_inside_markup", G("自己|本人\r\norange|橙"), G("自己"), G("本人"),
       G("<a style=\"font-size:30px;color:") + M("橙") + G("\">本人</a>")},
      // C4 B0 | A1 A2: the bytes B0 A1 of 啊 straddle two characters and are no occurrence.
      {"no_match_across_characters", G("啊|X"), "\xC4\xB0\xA1\xA2", "\xC4\xB0\xA1\xA2", "\xC4\xB0\xA1\xA2"},
      {"match_after_odd_bytes", G("啊|X"), "a\x81" "a\xB0\xA1\xFF", "a\x81" "aX\xFF", "a\x81" "a" + M("X") + "\xFF"},
      // Only the last pair's replacement can end on a lone lead byte (the one closing the stored text); it
      // takes the next byte into its character.
      {"replacement_ending_on_lead_byte", "ab|Z\r\nx|\x81", "xab", "\x81Z",
       highlight_markup("\x81") + "<a style=\"font-size:30p" + highlight_markup("\x81") + ";color:orange\">Z</a>"},
  };
}

TEST(HighlightMarkup, WrapsTheReplacement) {
  EXPECT_EQ(highlight_markup(G("本人")), G("<a style=\"font-size:30px;color:orange\">本人</a>"));
}

TEST(SynonymRewrite, BothWalksGiveTheWorkedOutResults) {
  for (const RewriteCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const SynonymTable table(c.table);
    EXPECT_EQ(reference_substitute(table, c.text), c.plain);
    EXPECT_EQ(substitute_synonyms(table, c.text), c.plain);
    EXPECT_EQ(reference_highlight(table, c.text), c.highlighted);
    EXPECT_EQ(highlight_synonyms(table, c.text), c.highlighted);
  }
}

TEST(SynonymRewrite, EmptyTableChangesNothing) {
  const SynonymTable table;
  EXPECT_EQ(substitute_synonyms(table, G("自己")), G("自己"));
  EXPECT_EQ(highlight_synonyms(table, G("自己")), G("自己"));
}

}  // namespace
}  // namespace lv
