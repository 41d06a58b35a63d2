#include "core/text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/gbk.hpp"

namespace lv {
namespace {

// Two-byte characters whose trail byte is an ASCII character: 丄 = 81 41 ("A"), 乤 = 81 61 ("a"),
// 乗 = 81 5C ("\").
const Text kTrailA = "\x81\x41";
const Text kTrailLowerA = "\x81\x61";
const Text kTrailBackslash = "\x81\x5C";

TEST(FindText, NeverMatchesInsideATwoByteCharacter) {
  EXPECT_EQ(find_text(kTrailA + "A", "A"), 2u);
  EXPECT_EQ(find_text(kTrailA, "A"), npos);
  EXPECT_EQ(find_text(kTrailBackslash + "n\\n", "\\n"), 3u);
  EXPECT_EQ(find_text(G("成功"), "\xC9\xB9"), npos);  // the middle two bytes of 成功
  EXPECT_EQ(find_text(G("𠀀"), "2"), npos);            // 95 32 82 36: a four-byte character
  EXPECT_EQ(find_text(G("成功"), G("功")), 2u);
}

TEST(FindText, IgnoringCaseFoldsAsciiLettersOnly) {
  EXPECT_EQ(find_text("xxABC", "abc", 0, true), 2u);
  EXPECT_EQ(find_text("abcABC", "ABC", 1, true), 3u);
  EXPECT_EQ(find_text(kTrailLowerA + "A", "a", 0, true), 2u);  // the trail byte "a" is not a letter
  EXPECT_EQ(find_text(kTrailA, kTrailLowerA, 0, true), npos);  // nor is "A" in a character folded
  EXPECT_EQ(find_text(G("Ａ"), G("ａ"), 0, true), npos);        // full-width letters are not folded
  EXPECT_EQ(find_text("abc", "ABC"), npos);
}

TEST(FindText, BoundsAndALeadByteAtTheEnd) {
  EXPECT_EQ(find_text("ab\x81", "\x81"), 2u);  // a lone lead byte at the end is one unit
  EXPECT_EQ(find_text("ab\x81", "b\x81"), 1u);
  EXPECT_EQ(find_text("ab\x81", "\x81x"), npos);
  EXPECT_EQ(unit_width("ab\x81", 2), 1u);
  EXPECT_EQ(find_text("abc", ""), npos);
  EXPECT_EQ(find_text("", "a"), npos);
  EXPECT_EQ(find_text("ab", "abc"), npos);
  EXPECT_EQ(find_text("abab", "ab", 1), 2u);
  EXPECT_EQ(find_text("abab", "ab", 4), npos);
  EXPECT_EQ(find_text("abab", "ab", 99), npos);
  EXPECT_TRUE(contains("xyz", "YZ", true));
  EXPECT_FALSE(contains("xyz", "YZ"));
}

TEST(ReplaceAll, LeftToRightWithoutOverlapOnCharacterBoundaries) {
  struct Row {
    Text text, from, to;
    bool ignore_case;
    Text want;
  };
  const Row rows[] = {
      {"aXbxc", "x", "-", true, "a-b-c"},
      {"aXbxc", "x", "-", false, "aXb-c"},
      {"aaa", "aa", "b", false, "ba"},
      {"aXa", "a", "aa", false, "aaXaa"},
      {kTrailA + "A", "A", "b", false, kTrailA + "b"},
      {"abc", "", "x", false, "abc"},
      {"", "a", "b", false, ""},
      {G("一二一"), G("一"), "1", false, "1" + G("二") + "1"},
  };
  for (const auto& r : rows) EXPECT_EQ(replace_all(r.text, r.from, r.to, r.ignore_case), r.want) << r.text;
  EXPECT_EQ(remove_all("a-B-b", "b", true), "a--");
}

TEST(Split, KeepsInnerAndLeadingEmptyPiecesDropsTrailingOne) {
  using Pieces = std::vector<Text>;
  struct Row {
    Text text, separator;
    Pieces want;
  };
  const Row rows[] = {
      {"a,b", ",", {"a", "b"}},
      {",a", ",", {"", "a"}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a"}},
      {"a,,", ",", {"a", ""}},
      {",", ",", {""}},
      {"", ",", {}},
      {"abc", ",", {"abc"}},
      {"x\r\n\r\ny\r\n", "\r\n", {"x", "", "y"}},
      {"a; b;c; ", "; ", {"a", "b;c"}},
      {kTrailA + "AbA", "A", {kTrailA, "b"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& r : rows) EXPECT_EQ(split(r.text, r.separator), r.want) << r.text;
}

TEST(Trim, RemovesOnlySpacesAndIdeographicSpacesAtBothEnds) {
  struct Row {
    Text in, want;
  };
  const Row rows[] = {
      {"  a b  ", "a b"},
      {G("\u3000 a\u3000"), "a"},
      {"\t a\r\n", "\t a\r\n"},
      {"   ", ""},
      {"", ""},
      {G("\u3000\u3000"), ""},
      {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},      // 啊 then an ideographic space
      {"\xA1\xA1\xA1", "\xA1"},              // a lone A1 at the end is no space
      {"a\x81 ", "a\x81 "},                  // a space swallowed by a lead byte stays
  };
  for (const auto& r : rows) EXPECT_EQ(trim(r.in), r.want) << r.in;
}

TEST(TextBeforeAndBetween, FirstMarkersCaseSensitive) {
  EXPECT_EQ(text_before("key=val=x", "="), "key");
  EXPECT_EQ(text_before("key", "="), "");
  EXPECT_EQ(text_before("=v", "="), "");
  EXPECT_EQ(text_before("aXbx", "x"), "aXb");
  EXPECT_EQ(text_before(kTrailA + "zA", "A"), kTrailA + "z");

  EXPECT_EQ(text_between("<a>x</a><a>y</a>", "<a>", "</a>"), "x");
  EXPECT_EQ(text_between("]x[y]", "[", "]"), "y");  // the end marker is searched after the start
  EXPECT_EQ(text_between("a[b[c]", "[", "]"), "b[c");
  EXPECT_EQ(text_between("[]", "[", "]"), "");
  EXPECT_EQ(text_between("x]", "[", "]"), "");
  EXPECT_EQ(text_between("[x", "[", "]"), "");
  EXPECT_EQ(text_between("<A>x</a>", "<a>", "</a>"), "");

  // One marker for both ends: the end is the next one after the start.
  EXPECT_EQ(text_between("|a|b|", "|", "|"), "a");
  EXPECT_EQ(text_between("k='v' w='z'", "'", "'"), "v");
  EXPECT_EQ(text_between("||x", "|", "|"), "");
  EXPECT_EQ(text_between("x|y", "|", "|"), "");  // a single marker has no end after it
}

TEST(LeadingInteger, DecimalPrefixWithFullWidthDigits) {
  struct Row {
    Text in;
    std::int64_t want;
  };
  const Row rows[] = {
      {"123abc", 123},
      {"007", 7},
      {"", 0},
      {"abc", 0},
      {" 12", 0},
      {"-5", 0},
      {"+5", 0},
      {G("１２３篇"), 123},
      {"1" + G("２") + "3", 123},
      {G("９"), 9},             // the last full-width digit (A3 B9)
      {G("８９") + "9", 899},
      {"\xA3", 0},              // a lone lead byte at the end
      {"4\xA3", 4},
      {G("：1"), 0},            // A3 BA is a full-width colon, not a digit
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& r : rows) EXPECT_EQ(leading_integer(r.in), r.want) << r.in;
}

TEST(ToLowerAscii, LowersSingleByteLettersOnly) {
  EXPECT_EQ(to_lower_ascii("AbC-Z"), "abc-z");
  EXPECT_EQ(to_lower_ascii(kTrailA + "A"), kTrailA + "a");
  EXPECT_EQ(to_lower_ascii(G("Ａ")), G("Ａ"));
  EXPECT_EQ(to_lower_ascii("A\x81"), "a\x81");
}

TEST(CutToBytes, NeverEndsInsideACharacter) {
  EXPECT_EQ(cut_to_bytes("abc", 2), "ab");
  EXPECT_EQ(cut_to_bytes("a" + G("成"), 2), "a");
  EXPECT_EQ(cut_to_bytes("a" + G("成"), 3), "a" + G("成"));
  EXPECT_EQ(cut_to_bytes(G("成功"), 3), G("成"));
  EXPECT_EQ(cut_to_bytes("ab\x81", 3), "ab\x81");
  EXPECT_EQ(cut_to_bytes("abc", 0), "");
}

}  // namespace
}  // namespace lv
