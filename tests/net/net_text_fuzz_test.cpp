// Hostile inputs for the cookie, header and unescape texts: no crash, no over-read (the sanitizer
// build runs these), and the properties that must hold for any input.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "../core/random_text.hpp"
#include "core/gbk.hpp"
#include "core/text.hpp"
#include "net/cookies.hpp"
#include "net/encodings.hpp"

namespace lv {
namespace {

using testing::RandomText;

// Random texts are drawn from these pieces, which sit close to each format's separators: cookie
// "=" and "; ", header colons and every kind of line break, script escape prefixes, hex digits and
// quotes, together with high bytes alone or in pairs.
const std::vector<std::string> kCookiePieces = {"a", "b", "=", "; ", ";", " ", "\xA1\xA1", "=deleted",
                                                "\xB0\xA1", "\x81", "x=1", "\r\n", ""};
const std::vector<std::string> kHeaderPieces = {"content", "-", ":", " ", "\r\n", "\r", "\n", "Set-Cookie: ",
                                                "set-cookie:", ";", "a=b", "\xB0\x3A", "\x81", "x"};
const std::vector<std::string> kScriptPieces = {"\\", "u", "x", "%", "%u", "4", "1", "D83D", "DE00", "'",
                                                "\r", "\n", "\r\n", "{$}", "\xA1\xAF", "\xB3\xC9", "\x81\x5C",
                                                "0", "7", "v", "a", "F"};

TEST(NetTextFuzz, MergeCookiesGivesDistinctItems) {
  RandomText r(1);
  for (int round = 0; round < 3000; ++round) {
    // Every third round the old cookie text is raw bytes, and every fifth round the new one comes
    // from r.gbk; the other rounds use the cookie pieces, so separators and "=deleted" meet often.
    Text old_text = round % 3 == 0 ? r.bytes(r.below(40)) : r.from_pieces(r.below(30), kCookiePieces);
    Text new_text = round % 5 == 0 ? r.gbk(r.below(20)) : r.from_pieces(r.below(30), kCookiePieces);
    const Text merged = merge_cookies(old_text, new_text);
    // The merged result must also be what old_text holds after the call.
    ASSERT_EQ(old_text, merged);
    const std::vector<Text> items = split(merged, "; ");
    // No item may appear twice: putting the "; "-separated items into a set must not shrink their
    // count.
    ASSERT_EQ(std::set<Text>(items.begin(), items.end()).size(), items.size()) << merged;
  }
}

TEST(NetTextFuzz, CapitalizeHeaderNamesOnlyChangesLetterCase) {
  RandomText r(2);
  for (int round = 0; round < 3000; ++round) {
    const Text headers = round % 4 == 0 ? r.bytes(r.below(60)) : r.from_pieces(r.below(25), kHeaderPieces);
    const Text once = capitalize_header_names(headers);
    // Capitalizing a second time changes nothing.
    ASSERT_EQ(capitalize_header_names(once), once);
    // Lowering the input first must give the same result up to letter case, so the input's case
    // never changes which bytes are kept.
    ASSERT_EQ(to_lower_ascii(once), to_lower_ascii(capitalize_header_names(to_lower_ascii(headers))));
    // The output may drop bytes but never grows.
    ASSERT_LE(once.size(), headers.size());
    // The header readers below run only to show they survive the same text; their results are not
    // checked.
    set_cookie_values(headers);
    header_name(headers);
    header_value(headers);
  }
}

TEST(NetTextFuzz, JsUnescapeSurvivesAnyBytes) {
  RandomText r(3);
  for (int round = 0; round < 3000; ++round) {
    const Text text = round % 2 ? r.bytes(r.below(50)) : r.from_pieces(r.below(30), kScriptPieces);
    const Text out = js_unescape(text);
    // Whatever code points the escapes name, the output must hold no NUL byte.
    ASSERT_EQ(out.find('\0'), Text::npos);
  }
}

TEST(NetTextFuzz, JsUnescapeLeavesPlainGbkTextAlone) {
  // Texts without any escape, quote, line break or marker come back byte for byte.
  RandomText r(4);
  const std::vector<std::string> plain = {"a", "Z", "9", " ", "-", ".", "\xB3\xC9", "\xB9\xA6", "\xA1\xA1",
                                          "\xA3\xB0", "\x81\x40", "\xFE\x4F"};
  for (int round = 0; round < 500; ++round) {
    const Text text = r.from_pieces(1 + r.below(40), plain);
    ASSERT_EQ(js_unescape(text), text);
  }
}

TEST(NetTextFuzz, JsUnescapeDecodesEveryBmpCharacterItsEscapesName) {
  RandomText r(5);
  for (int round = 0; round < 500; ++round) {
    std::u32string chars;
    Text escaped;
    for (size_t n = 1 + r.below(12); chars.size() < n;) {
      // below(0xFFFD) plus one gives code points 1 to 0xFFFD. Surrogates, the apostrophe, U+2019
      // and "{" are drawn again, so n counts only kept characters.
      const auto c = static_cast<char32_t>(1 + r.below(0xFFFD));
      if ((c >= 0xD800 && c <= 0xDFFF) || c == '\'' || c == 0x2019 || c == '{') continue;
      chars.push_back(c);
      char hex[8];
      snprintf(hex, sizeof hex, r.below(2) ? "\\u%04X" : "%%u%04x", static_cast<unsigned>(c));
      escaped += hex;
    }
    std::string utf8;
    // Hand-made UTF-8 for the BMP: one byte below 0x80, two below 0x800, otherwise three, e.g.
    // 0x4E2D becomes E4 B8 AD.
    for (char32_t c : chars) {
      if (c < 0x80) utf8 += static_cast<char>(c);
      else if (c < 0x800) utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
    }
    // The expected text is that UTF-8 passed through from_utf8, so js_unescape must agree with it
    // character for character.
    ASSERT_EQ(js_unescape(escaped), from_utf8(utf8)) << escaped;
  }
}

TEST(NetTextFuzz, HugeInputsStayLinear) {
  RandomText r(6);
  const Text big = r.from_pieces(200000, kCookiePieces);
  Text old_text = big;
  Text new_text = r.from_pieces(200000, kCookiePieces);
  merge_cookies(old_text, new_text);
  EXPECT_FALSE(capitalize_header_names(r.from_pieces(200000, kHeaderPieces)).empty());
  EXPECT_FALSE(js_unescape(r.from_pieces(200000, kScriptPieces)).empty());
  // url_encode leaves plain letters unchanged, so 300000 'a' come back as they went in.
  EXPECT_EQ(url_encode(Text(300000, 'a')), Text(300000, 'a'));
  // Base64 turns each 3 bytes into 4 characters: 300000 / 3 * 4 = 400000, with no padding since
  // 300000 divides by 3.
  EXPECT_EQ(base64_encode(ByteBuffer(300000, '\0')).size(), 400000u);
}

}  // namespace
}  // namespace lv
