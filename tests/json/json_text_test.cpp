// The texts around the engine: what comes out of it, what a reply may hold, and member paths.
#include <gtest/gtest.h>

#include <string>

#include "core/gbk.hpp"
#include "json/engine_text.hpp"
#include "json/path_members.hpp"
#include "json/reply_json.hpp"

namespace lv {
namespace {

TEST(EngineText, SurrogatesFromTheEngineBecomeUtf8OrReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string cesu;
    std::string utf8;
  } cases[] = {
      {"plain \xE4\xB8\xAD", "plain \xE4\xB8\xAD"},                     // no surrogate: copied
      {"\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},                 // pair D83D DE00 -> U+1F600
      {"a\xED\xA0\x80" "b", "a" + fffd + "b"},                          // lone high
      {"a\xED\xB0\x80" "b", "a" + fffd + "b"},                          // lone low
      {"\xED\xB8\x80\xED\xA0\xBD", fffd + fffd},                        // low then high: no pair
      {"\xED\xA0\xBD", fffd},                                           // high at the end
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                                 // U+D7FF is no surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(cesu8_to_utf8(c.cesu), c.utf8) << c.cesu;
  EXPECT_EQ(from_engine_text("\xED\xA0\xBD\xED\xB8\x80"), from_utf8("\xF0\x9F\x98\x80"));
}

TEST(EngineText, CharactersAboveTheBmpGoInAsSurrogatePairs) {
  EXPECT_EQ(utf8_to_cesu8("a\xF0\x9F\x98\x80" "b\xE4\xB8\xAD"), "a\xED\xA0\xBD\xED\xB8\x80" "b\xE4\xB8\xAD");
  EXPECT_EQ(utf8_to_cesu8("\xF4\x8F\xBF\xBF"), "\xED\xAF\xBF\xED\xBF\xBF");  // U+10FFFF
  EXPECT_EQ(utf8_to_cesu8("plain"), "plain");
  const Text text = from_utf8("x\xF0\x9F\x98\x80\xE4\xB8\xAD");
  EXPECT_EQ(from_engine_text(to_engine_text(text)), text);
}

TEST(ReplyJson, ControlCharactersAreEscapedOnlyInsideStrings) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"{\"a\":1}", "{\"a\":1}"},
      {"{\n\t\"a\" :\r\n 1}", "{\n\t\"a\" :\r\n 1}"},               // whitespace between values stays
      {"{\"a\":\"x\ny\"}", "{\"a\":\"x\\ny\"}"},
      {"{\"a\":\"x\r\ny\"}", "{\"a\":\"x\\r\\ny\"}"},
      {"[\"\t\x01\"]", "[\"\\t\\u0001\"]"},
      {"[\"q\\\"\n\", \"\n\"]", "[\"q\\\"\\n\", \"\\n\"]"},         // an escaped quote does not end the string
      {"[\"\\\\\", \n\"\"]", "[\"\\\\\", \n\"\"]"},                 // an escaped backslash does not escape the quote
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls_in_strings(c.in), c.out) << c.in;
}

TEST(PathMembers, NonAsciiDottedMembersTakeTheBracketForm) {
  const struct {
    std::string path;
    std::string quoted;
  } cases[] = {
      {"data[2]['settle_info']['settle_detail'].图文创作收益（含税）",
       "data[2]['settle_info']['settle_detail']['图文创作收益（含税）']"},
      {"data[2]['settle_info']['settle_abstract'].扣税额", "data[2]['settle_info']['settle_abstract']['扣税额']"},
      {"名称.x", "['名称'].x"},
      {"a.名称[0].b", "a['名称'][0].b"},
      {"a['名.称'].b", "a['名.称'].b"},            // inside brackets: untouched
      {"a['\\誠'].名", "a['\\誠']['名']"},        // an escape inside a literal takes a whole character
      {"data[0].period", "data[0].period"},        // ASCII paths are left byte for byte
      {"da.data.user['screen_name']", "da.data.user['screen_name']"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_non_ascii_members(G(c.path)), G(c.quoted)) << c.path;
}

TEST(PathMembers, TrailBytesThatLookLikeSyntaxAreNotSyntax) {
  // 誠 is D5 5C in GBK: its trail byte is a backslash; 乗 (81 5C) likewise.
  const Text path = "a." + G("誠乗") + ".b";
  EXPECT_EQ(quote_non_ascii_members(path), "a['" + G("誠乗") + "'].b");
}

TEST(PathMembers, LeadingIdentifier) {
  const struct {
    const char* path;
    const char* identifier;
  } cases[] = {
      {"data[0].title", "data"}, {"data.user", "data"}, {"data", "data"}, {"da", "da"},
      {"$x.y", "$x"},            {"data (1)", ""},      {"data=1", ""},   {"data:1", ""},
      {"this.x", ""},            {"[0]", ""},           {"0.5", ""},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_identifier(c.path), c.identifier) << c.path;
}

}  // namespace
}  // namespace lv
