// Hostile inputs for the text primitives, the code-page conversions and the INI reader: no crash, no
// over-read (the sanitizer build runs these), and the properties that must hold for any input.
#include <gtest/gtest.h>

#include <fstream>

#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/text.hpp"
#include "random_text.hpp"
#include "temp_dir.hpp"

namespace lv {
namespace {

using testing::RandomText;

// Unit boundaries by the plain walk: a byte of 0x80 or more and the byte after it form one unit.
std::vector<bool> boundaries(const Text& t) {
  // Marks each offset where a unit starts, plus the end. For bytes A3 B9 41, offsets 0, 2 and 3
  // are marked. A lead byte in the last position stands alone as one unit.
  std::vector<bool> at(t.size() + 1, false);
  size_t i = 0;
  while (i < t.size()) {
    at[i] = true;
    i += static_cast<unsigned char>(t[i]) >= 0x80 && i + 1 < t.size() ? 2 : 1;
  }
  at[t.size()] = true;
  return at;
}

size_t reference_find(const Text& text, const Text& needle) {
  // An empty needle is never found.
  if (needle.empty()) return npos;
  const auto at = boundaries(text);
  for (size_t i = 0; i < text.size(); ++i)
    if (at[i] && text.compare(i, needle.size(), needle) == 0) return i;
  return npos;
}

Text needle_for(RandomText& r, const Text& text) {
  // For empty text, or one time in three, the needle is fresh GBK text. Otherwise it is a 1 to 4
  // byte slice of the text that may start or end inside a character.
  if (text.empty() || r.below(3) == 0) return r.gbk(1 + r.below(2));
  const size_t from = r.below(text.size());
  return text.substr(from, 1 + r.below(4));
}

TEST(CoreTextFuzz, FindMatchesTheCharacterWalk) {
  RandomText r(11);
  for (int round = 0; round < 5000; ++round) {
    // Every fourth round uses raw bytes instead of GBK text.
    const Text text = round % 4 == 0 ? r.bytes(r.below(40)) : r.gbk(r.below(30));
    const Text needle = needle_for(r, text);
    ASSERT_EQ(find_text(text, needle), reference_find(text, needle));
    // Ignoring case equals a plain search in both texts with their letters lowered.
    ASSERT_EQ(find_text(text, needle, 0, true), find_text(to_lower_ascii(text), to_lower_ascii(needle)));
  }
}

TEST(CoreTextFuzz, SplitTrimCutAndReplaceKeepTheirPromises) {
  RandomText r(12);
  for (int round = 0; round < 5000; ++round) {
    const Text text = round % 4 == 0 ? r.bytes(r.below(40)) : r.gbk(r.below(30));
    const Text sep = needle_for(r, text);

    Text joined;
    const auto pieces = split(text, sep);
    for (size_t i = 0; i < pieces.size(); ++i) joined += (i > 0 ? sep : "") + pieces[i];
    // Split may drop a final empty piece, so the rejoined text may lack the trailing separator.
    ASSERT_TRUE(joined == text || joined + sep == text) << round;

    const Text trimmed = trim(text);
    // The trimmed text lies inside the original, and trimming it again changes nothing.
    ASSERT_NE(text.find(trimmed), Text::npos);
    ASSERT_EQ(trim(trimmed), trimmed);

    // The limit runs from 0 to one past the size. The cut must be a prefix ending on a unit
    // boundary, at most one byte short of min(limit, size), so only half of a two-byte unit may be
    // dropped.
    const size_t limit = r.below(text.size() + 2);
    const Text cut = cut_to_bytes(text, limit);
    ASSERT_LE(cut.size(), limit);
    ASSERT_EQ(text.compare(0, cut.size(), cut), 0);
    ASSERT_TRUE(boundaries(text)[cut.size()]);
    ASSERT_GE(cut.size() + 1, std::min(limit, text.size()));

    // Replacing cuts the text at the same places as splitting (which drops a final empty piece).
    Text marked;
    for (size_t i = 0; i < pieces.size(); ++i) marked += (i > 0 ? "\x01" : "") + pieces[i];
    const Text replaced = replace_all(text, sep, "\x01");
    ASSERT_TRUE(marked == replaced || marked + "\x01" == replaced) << round;

    // These results go unchecked; the calls only have to survive any input under the sanitizer.
    leading_integer(text);
    text_between(text, sep, needle_for(r, text));
    text_before(text, sep);
  }
}

TEST(CoreTextFuzz, LeadingIntegerSaturatesOnEndlessDigits) {
  RandomText r(13);
  for (int round = 0; round < 200; ++round) {
    // Runs of 20 to 219 digit pieces, a full-width nine among them, are far beyond int64; the
    // result must clamp to the maximum rather than wrap.
    const Text digits = r.from_pieces(20 + r.below(200), {"9", "0", "\xA3\xB9", "5"});
    ASSERT_EQ(leading_integer(digits), std::numeric_limits<std::int64_t>::max());
  }
}

TEST(CoreTextFuzz, ConversionsSurviveAnyBytes) {
  RandomText r(14);
  for (int round = 0; round < 3000; ++round) {
    const ByteBuffer bytes = r.bytes(r.below(64));
    // Arbitrary bytes become text once; after that a UTF-8 round trip returns the same text.
    const Text from_bytes = from_utf8(bytes);
    ASSERT_EQ(from_utf8(to_utf8(from_bytes)), from_bytes);  // whatever came in is now lossless
    to_utf8(bytes);
    const Text gbk = r.gbk(r.below(30));
    // After one round trip, GBK text reaches a fixed point that further round trips keep.
    ASSERT_EQ(from_utf8(to_utf8(from_utf8(to_utf8(gbk)))), from_utf8(to_utf8(gbk)));
  }
}

TEST(CoreTextFuzz, HugeInputsStayLinear) {
  RandomText r(15);
  // Half a million characters; these calls must finish in time, which work quadratic in the length
  // would not. The only "\x01" found is the appended one.
  const Text big = r.gbk(500'000) + ".";
  EXPECT_EQ(find_text(big + "\x01", "\x01"), big.size());
  EXPECT_EQ(replace_all(big, "\x01", "x"), big);
  EXPECT_FALSE(split(big, "a").empty());
  EXPECT_EQ(to_utf8(from_utf8(to_utf8(big))), to_utf8(big));
  EXPECT_EQ(leading_integer(Text(1'000'000, '7')), std::numeric_limits<std::int64_t>::max());
}

class IniFuzz : public testing::TempDirTest {};

TEST_F(IniFuzz, ReaderSurvivesGarbageAndWritesKeepOtherLines) {
  RandomText r(16);
  const Text file = dir() + "/fuzz.ini";
  const std::vector<std::string> pieces = {"[", "]", "=", "\r\n", "\n", "\r", "s", "k", "S", "K", " ", "\t",
                                           "\x81", "\x81\x5D", "\xA1\xA1", std::string(1, '\0'), "v", ";"};
  for (int round = 0; round < 150; ++round) {
    // Lines of garbage, each tagged so that it can be found again after a write.
    std::vector<std::string> junk;
    std::string content;
    for (size_t i = 0, n = r.below(12); i < n; ++i) {
      // A third of the lines are random syntax pieces. The rest are tagged junk lines with
      // GBK-like and invalid bytes, ended by CRLF or LF.
      if (r.below(3) == 0) {
        content += r.from_pieces(r.below(8), pieces) + "\n";
      } else {
        junk.push_back("junk" + std::to_string(i) + r.from_pieces(r.below(6), {" ", "\x81\x40", "x", "\xFF"}));
        content += junk.back() + (r.below(2) ? "\r\n" : "\n");
      }
    }
    // Sometimes raw bytes follow without a final newline.
    if (r.below(4) == 0) content += r.bytes(r.below(30));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;

    // Reads with odd sections and keys only have to survive; their results are ignored.
    ini_read(file, "s", "k", "d");
    ini_read(file, "S", "", "d");
    ini_read_whole(file, "", "k");
    ASSERT_TRUE(ini_write(file, "s", "k", "value" + std::to_string(round)));
    ASSERT_EQ(ini_read(file, "s", "k"), "value" + std::to_string(round)) << ::testing::PrintToString(content);

    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    for (const auto& line : junk) {
      // Each junk line must survive the write, in its original order, now ended by "\r\n". The
      // search starts where the previous line was found.
      pos = after.find(line + "\r\n", pos);
      ASSERT_NE(pos, std::string::npos) << ::testing::PrintToString(line);
    }
  }
}

}  // namespace
}  // namespace lv
