/*
 * Checks the conversions in net/encodings against fixed expected bytes: GBK to and from UTF-8, URL
 * encoding, little-endian UTF-16, MD5 hex digests and base64.
 */
#include "net/encodings.hpp"

#include <gtest/gtest.h>

#include "core/gbk.hpp"

namespace lv {
namespace {

TEST(CodePages, Utf8ToAnsiGivesGbkBytes) {
  EXPECT_EQ(utf8_to_ansi("成功"), "\xB3\xC9\xB9\xA6");
  EXPECT_EQ(ansi_to_utf8("\xB3\xC9\xB9\xA6"), "成功");
  EXPECT_EQ(utf8_to_ansi(""), "");
  EXPECT_EQ(ansi_to_utf8(""), "");
}

TEST(CodePages, CharactersOutsideGbkSurviveTheRoundTrip) {
  for (const char* utf8 : {"𠀀", "€", "😀", "a\u2028b"}) EXPECT_EQ(ansi_to_utf8(utf8_to_ansi(utf8)), utf8);
  // A character outside the two-byte GBK range comes out as a four-byte sequence.
  EXPECT_EQ(utf8_to_ansi("𠀀"), "\x95\x32\x82\x36");
}

TEST(CodePages, TextsEndAtTheirFirstZero) {
  EXPECT_EQ(utf8_to_ansi(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(ansi_to_utf8(std::string("ab\0cd", 5)), "ab");
}

TEST(CodePages, MalformedInputBecomesReplacementCharacters) {
  // Each bad byte, here 0xFF and 0xC0, becomes the same four-byte sequence, so two bad bytes give
  // eight bytes between a and z.
  EXPECT_EQ(utf8_to_ansi("a\xFF\xC0z"), "a\x84\x31\xA4\x37\x84\x31\xA4\x37z");
  EXPECT_EQ(utf8_to_ansi("\xE6\x88"), "\x84\x31\xA4\x37\x84\x31\xA4\x37");  // truncated sequence
  EXPECT_EQ(ansi_to_utf8("a\x81"), "a\uFFFD");                            // lone lead byte at the end
}

TEST(UrlEncode, KeepsOnlyLettersDigitsDashAndDot) {
  struct Row {
    Text in;
    bool keep_safe, as_utf8;
    Text want;
  };
  // With keep_safe false every byte is encoded, letters included; as_utf8 chooses whether the GBK
  // text is turned into UTF-8 before encoding, as the two rows for 中 show.
  const Row rows[] = {
      {G("a b.中"), true, true, "a%20b.%E4%B8%AD"},
      {"A-Z_a.z~9", true, true, "A-Z%5Fa.z%7E9"},
      {"A-Z_a.z~9", false, true, "%41%2D%5A%5F%61%2E%7A%7E%39"},
      {"*/+&=?", true, true, "%2A%2F%2B%26%3D%3F"},
      {"a\r\nb", true, true, "a%0D%0Ab"},
      {G("中"), true, false, "%D6%D0"},  // the GBK bytes themselves
      {"\x01\x7F\xFF", true, false, "%01%7F%FF"},
      {"", true, true, ""},
      {"", false, false, ""},
      {std::string("a\0b", 3), true, true, "a"},
  };
  for (const auto& r : rows) EXPECT_EQ(url_encode(r.in, r.keep_safe, r.as_utf8), r.want) << r.in;
}

TEST(Utf16Bytes, LittleEndianUnitsToText) {
  struct Row {
    ByteBuffer in;
    Text want;
  };
  const Row rows[] = {
      {ByteBuffer("\x10\x62\x9F\x52", 4), G("成功")},
      {ByteBuffer("\xFF\xFE\x10\x62", 4), G("成")},          // byte-order mark skipped
      {ByteBuffer("A\0B", 3), "A"},                             // an odd last byte is no unit
      {ByteBuffer("\x3D\xD8\x00\xDE", 4), G("😀")},           // surrogate pair
      {ByteBuffer("\x3D\xD8" "A\0", 4), G("\uFFFDA")},        // lone surrogate
      {ByteBuffer("A\0\0\0B\0", 6), "A"},                       // a text ends at its first zero
      {ByteBuffer(), ""},
  };
  // Each row reads pairs of bytes as little-endian units, so the bytes 10 62 form the unit 0x6210.
  for (const auto& r : rows) EXPECT_EQ(utf16_bytes_to_text(r.in), r.want);
}

TEST(Md5Hex, DigestFormsOfKnownInputs) {
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5_hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
  // The short form is the 16 characters that follow the first 8 of the full digest.
  EXPECT_EQ(md5_hex("abc", false, true), "3cd24fb0d6963f7d");
  EXPECT_EQ(md5_hex("abc", true, true), "3CD24FB0D6963F7D");
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex(ByteBuffer("a\0b", 3)), "70350f6027bce3713f6b76473084309b");  // all bytes count
}

TEST(Base64Encode, Rfc4648Vectors) {
  // Padding follows the input length modulo 3: one leftover byte gives two '=', as for "f"; two
  // give one, as for "fo"; none give none.
  const std::pair<ByteBuffer, Text> rows[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {ByteBuffer("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(base64_encode(in), want) << in;
}

}  // namespace
}  // namespace lv
