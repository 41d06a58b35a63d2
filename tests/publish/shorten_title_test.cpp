#include "publish/shorten_title.hpp"

#include <gtest/gtest.h>

#include "core/gbk.hpp"

namespace lv {
namespace {

Text repeat(const Text& unit, int n) {
  Text t;
  for (int i = 0; i < n; ++i) t += unit;
  return t;
}

TEST(ShortenTitle, RemovesOnlyWhileTooLongAndInItsOrder) {
  const Text han30 = repeat(G("字"), 30);  // 60 bytes: the limit itself
  const Text spaced70 = repeat("abcdef ", 10);  // 70 bytes, only blanks removable
  const struct {
    Text title;
    bool ticked;
    Text expected;
  } cases[] = {
      // At most 60 bytes: never touched, whatever it holds.
      {G("\"一\"，。？ ") + repeat("a", 49), true, G("\"一\"，。？ ") + repeat("a", 49)},
      {han30, true, han30},
      // Quotes alone bring it down: the commas stay.
      {"\"" + repeat(G("字"), 29) + G("，") + "\"", false, repeat(G("字"), 29) + G("，")},
      // Quotes, then commas.
      {"\"" + repeat(G("字"), 29) + G("，，") + "\"", false, repeat(G("字"), 29)},
      // Full stops, and in ticked mode the blanks with them.
      {repeat(G("字"), 29) + G("。") + " a", true, repeat(G("字"), 29) + "a"},
      {repeat(G("字"), 29) + G("。") + " a", false, repeat(G("字"), 29) + " a"},
      // Question marks last.
      {repeat(G("字"), 30) + G("？"), false, han30},
      // Blanks only: shortened in ticked mode, sent at 70 bytes in random mode.
      {spaced70, true, repeat("abcdef", 10)},
      {spaced70, false, spaced70},
      // Nothing removable: sent as it is.
      {repeat(G("字"), 40), true, repeat(G("字"), 40)},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_title(c.title, c.ticked), c.expected) << to_utf8(c.title);
}

TEST(ShortenTitle, MarksAreMatchedAsWholeCharacters) {
  // "，" is A3 AC. In 埃 (B0 A3) followed by a character led by AC those bytes stand side by side but
  // belong to two characters, so the 64-byte title has nothing to remove.
  const Text tricky = Text("\xB0\xA3\xAC\xA1") + repeat(G("字"), 30);
  EXPECT_EQ(shorten_title(tricky, false), tricky);
}

}  // namespace
}  // namespace lv
