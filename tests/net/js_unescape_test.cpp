/*
 * Tests js_unescape, which masks apostrophes and line breaks, decodes %, %u and backslash escapes
 * the way script unescape and string literals would, and reads the masked bytes as UTF-16LE when
 * the literal is rejected. Each case carries a reason that is printed when it fails.
 */
#include <gtest/gtest.h>

#include "core/gbk.hpp"
#include "net/encodings.hpp"

namespace lv {
namespace {

// why names the rule a row checks and is streamed into the failure message.
struct Case {
  Text in;
  Text want;
  const char* why;
};

TEST(JsUnescape, DecodesEscapesAndKeepsMaskedCharacters) {
  const Case cases[] = {
      {"\\u6210\\u529f", G("成功"), "backslash-u escapes"},
      {"\\u6210\\u529F", G("成功"), "upper-case hex"},
      {"it\\'s", "it's", "escaped apostrophe survives masking"},
      {"it's", "it's", "plain apostrophe"},
      {"a\r\nb", "a\r\nb", "CR LF kept"},
      {G("’"), "'", "right quotation mark comes back as an apostrophe"},
      {"x{$}y", "x\r\ny", "the marker text becomes a line break"},
      {"\rab", "ab", "a leading CR is dropped"},
      {"\r\r\nab", "\r\nab", "only the first byte, after CR LF masking"},
      {"", "", "empty"},
      {G("成功了 ok"), G("成功了 ok"), "plain text unchanged"},
      {"\x81\x5Cu6210", "\x81\x5Cu6210", "a trail byte 0x5C is no backslash"},
      {"\\\\u6210", G("成"), "every \\u becomes %u before the literal is read"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_unescape(c.in), c.want) << c.why;
}

// %XX gives one code point from U+0000 to U+00FF and %uXXXX one UTF-16 unit; incomplete forms are
// copied as they are.
TEST(JsUnescape, PercentEscapesAsScriptUnescape) {
  const Case cases[] = {
      {"%41%u0042", "AB", "both forms"},
      {"100%25", "100%", "percent sign"},
      {"%uD83D%uDE00", G("😀"), "surrogate pair combines"},
      {"\\uD83D\\uDE00", G("😀"), "surrogate pair from backslash-u"},
      {"%uD83Dx", G("\uFFFDx"), "lone surrogate"},
      {"%zz%u12%4%", "%zz%u12%4%", "incomplete escapes stay"},
      {"%U0041", "%U0041", "only a lower-case u introduces four digits"},
      {"%E4%B8%AD", G("\u00E4\u00B8\u00AD"), "two digits give U+0000 to U+00FF, not UTF-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_unescape(c.in), c.want) << c.why;
}

// A legacy octal escape stops before a digit that would take it past 0o377, so \477 reads as \47,
// an apostrophe, followed by 7.
TEST(JsUnescape, ScriptLiteralEscapes) {
  const Case cases[] = {
      {"a\\tb\\nc\\rd", "a\tb\nc\rd", "control escapes"},
      {"\\b\\f", "\b\f", "backspace and form feed"},
      {"\\\\ \\/ \\\"", "\\ / \"", "backslash, slash, double quote"},
      {"\\x41\\x4a", "AJ", "hex escape"},
      {"\\xZ1\\x4", "xZ1x4", "malformed hex escape gives the letter"},
      {"\\v", "v", "the classic engine reads \\v as v"},
      {"\\101\\60\\7z\\477", "A0\az'7", "legacy octal escapes"},
      {"\\q\\8", "q8", "any other escaped character is itself"},
      {"x\\0y", "x", "a NUL ends the text"},
      {"a\\\nb", "ab", "line continuation"},
      {G("a\u2028b"), G("a\u2028b"), "U+2028 is an ordinary character to the engine"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_unescape(c.in), c.want) << c.why;
}

TEST(JsUnescape, RejectedLiteralFallsBackToUtf16Reading) {
  // The masked text's own bytes read as UTF-16LE: "ab\ncd" gives the units 0x6261 and 0x630A.
  const Case cases[] = {
      {"ab\ncd", G("\u6261\u630A"), "lone line feed"},
      {"ab\rcd", G("\u6261\u630D"), "lone carriage return"},
      {"abc\\", G("\u6261\u5C63"), "a final backslash escapes the closing quote"},
      {"\\0abc", G("\u305C\u6261"), "a script result that is empty as a text"},
      {"a'\n", G("\uA161\u0AAF"), "masking happens before the fallback reading"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_unescape(c.in), c.want) << c.why;
}

}  // namespace
}  // namespace lv
