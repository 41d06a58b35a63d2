#include "core/gbk.hpp"

#include <gtest/gtest.h>

namespace lv {
namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
}

TEST(Gbk, CommonCharactersUseTheirGbkBytes) {
  EXPECT_EQ(G("成功"), "\xB3\xC9\xB9\xA6");
  EXPECT_EQ(G("\u3000"), "\xA1\xA1");
  EXPECT_EQ(G("abc"), "abc");
  EXPECT_EQ(to_utf8("\xB3\xC9\xB9\xA6"), "成功");
}

TEST(Gbk, CharactersOutsideGbkSurvive) {
  EXPECT_EQ(G("€"), "\xA2\xE3");
  EXPECT_EQ(G("𠀀"), "\x95\x32\x82\x36");
  for (const char* utf8 : {"€", "𠀀", "😀", "\u00E9", "\u2028", "\uFFFD"}) EXPECT_EQ(to_utf8(G(utf8)), utf8);
}

TEST(Gbk, EveryCharacterOutsideThePrivateUseAreaRoundTrips) {
  // (A few private-use code points of the old GB18030 mapping have no place in the current one.)
  std::string all;
  for (char32_t c = 1; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 97)) {
    if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF)) continue;
    append_utf8(all, c);
  }
  const Text text = from_utf8(all);
  EXPECT_TRUE(to_utf8(text) == all);  // (a mismatch would print megabytes)
  EXPECT_EQ(text.find('\0'), Text::npos);
}

TEST(Gbk, MalformedInputBecomesReplacementCharacters) {
  const std::string r = "\uFFFD";
  struct Row {
    std::string utf8;
    std::string want;
  };
  const Row rows[] = {
      {"\xC0\xAF", r + r},                 // overlong
      {"\xED\xA0\x80", r + r + r},         // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
      {"a\xE6\x88", "a" + r + r},          // truncated at the end
      {"\xFF" "b", r + "b"},
  };
  for (const auto& row : rows) EXPECT_EQ(to_utf8(from_utf8(row.utf8)), row.want);
  EXPECT_EQ(to_utf8("a\x81"), "a" + r);          // lone lead byte at the end
  EXPECT_EQ(to_utf8("\x81\x20z"), r + " z");     // a pair that is no character
  EXPECT_EQ(to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace lv
