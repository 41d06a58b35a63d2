#include "net/cookies.hpp"

#include <gtest/gtest.h>

#include "core/gbk.hpp"

namespace lv {
namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(HeaderLine, NameAndValueSplitAtFirstColonAndTrim) {
  struct Row {
    Text line, name, value;
  };
  const Row rows[] = {
      {"Host: a:b", "Host", "a:b"},
      {"  Content-Type :  text/html  ", "Content-Type", "text/html"},
      {"no colon here", "", ""},
      {"", "", ""},
      {":", "", ""},
      {"X:\t v\r", "X", "\t v\r"},  // only spaces are trimmed
      {G("\u3000名称\u3000:\u3000值\u3000"), G("名称"), G("值")},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(header_name(r.line), r.name) << r.line;
    EXPECT_EQ(header_value(r.line), r.value) << r.line;
  }
}

TEST(HeaderLine, ColonInsideTwoByteCharacterIsNoSeparator) {
  // 0x81 0x3A would be a colon if read byte by byte; as a character it is not one.
  const Text line = "A\x81\x3A" "B: v";
  EXPECT_EQ(header_name(line), "A\x81\x3A" "B");
  EXPECT_EQ(header_value(line), "v");
}

TEST(CapitalizeHeaderNames, RaisesFirstLetterOfEveryNameWord) {
  const Case cases[] = {
      {"content-type: a\r\nx-requested-with: b", "Content-Type: a\r\nX-Requested-With: b"},
      {"accept: */*", "Accept: */*"},
      {"link: a:b-c", "Link: a:b-c"},              // the value after the first ":" is untouched
      {"user-AGENT: x", "User-AGENT: x"},          // only first letters are raised
      {"\r\nhost: h\r\n\r\nabc\r\nx-a:1\r\n", "Host: h\r\nX-A:1"},  // lines without ":" are dropped
      {"abc", ""},
      {"", ""},
      {"1st-2nd: v", "1st-2nd: v"},
      {"a--b: v", "A--B: v"},
      {"-x: v", "-X: v"},
      {"x-: v", "X-: v"},  // a trailing "-" stays part of the name
      {"\xC3\xFB-b: v", "\xC3\xFB-B: v"},  // a two-byte first character stays
  };
  for (const auto& c : cases) EXPECT_EQ(capitalize_header_names(c.in), c.want) << c.in;
}

TEST(SetCookieValues, CollectsLeadingItemOfEachSetCookieLine) {
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/; HttpOnly\r\nServer: x\r\nSet-Cookie: uid=7\r\n",
       "sid=abc; uid=7"},
      {"Content-Type: text/html\r\n", ""},
      {"", ""},
      {"set-cookie: x=1\r\nSET-COOKIE: y=2", ""},  // the name test is case-sensitive
      {"Set-Cookie:x=1", ""},                      // and needs ": "
      {"Set-Cookie: a=1;\r\nSet-Cookie:  b=2 ", "a=1; b=2"},
      {"Set-Cookie: tok=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT", "tok=deleted"},
      {"Set-Cookie: v=Set-Cookie:x", "v=x"},  // without ";" every "Set-Cookie:" is removed
  };
  for (const auto& c : cases) EXPECT_EQ(set_cookie_values(c.in), c.want) << c.in;
}

TEST(CookieName, TextBeforeFirstEqualsTrimmed) {
  const Case cases[] = {
      {" sid =abc=d", "sid"}, {"flag", "flag"}, {"  flag  ", "flag"}, {"=v", ""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cookie_name(c.in), c.want) << c.in;
}

TEST(DedupeItems, KeepsFirstOccurrenceOfEqualItems) {
  EXPECT_EQ(dedupe_items("a=1; b=2; a=1; A=1; b=3", "; "), "a=1; b=2; A=1; b=3");
  EXPECT_EQ(dedupe_items("x|x|y|", "|"), "x|y");
  EXPECT_EQ(dedupe_items("; ; a", "; "), "; a");  // one empty item survives
  EXPECT_EQ(dedupe_items("", "; "), "");
}

TEST(MergeCookies, NewItemsFirstThenOldItemsWithOtherNames) {
  struct Row {
    const char* old_text;
    const char* new_text;
    const char* merged;
  };
  const Row rows[] = {
      {"uid=1; sid=2; tok=3", "sid=9; lang=4; tok=deleted", "sid=9; lang=4; uid=1"},
      {" a=1; b=2; ", "", "a=1; b=2"},
      {"", "a=1; gone=deleted; b=2", "a=1; b=2"},
      {"a=1; a=2", "b=3", "b=3; a=1"},        // the first old item of a name wins
      {"x=0", "a=1; a=2", "a=1; a=2; x=0"},   // two new items of one name both stay
      {"", "a=1; a=1", "a=1"},                // identical items collapse
      {"a=1; ; b=2", "", "a=1; ; b=2"},       // an empty item between separators survives
      {"SID=1", "sid=2", "sid=2; SID=1"},     // names compare case-sensitively
      {"a=1;", "b=2;", "b=2; a=1"},           // a bare final ";" still separates
      {"", "", ""},
      {"old=deleted; k=1", "", "k=1"},
      {"k=1", "k=2; k=deleted", "k=2"},
      // "=deleted" removes an item only at its end; inside an item it is data
      {"", "a=x=deleted=y; b=2", "a=x=deleted=y; b=2"},
      {"k=1; m=3", "k=deleted1", "k=deleted1; m=3"},
      {"note=deleted by user; s=1", "s=2", "s=2; note=deleted by user"},
  };
  for (const auto& r : rows) {
    Text old_text = r.old_text;
    Text new_text = r.new_text;
    EXPECT_EQ(merge_cookies(old_text, new_text), r.merged) << r.old_text << " + " << r.new_text;
    EXPECT_EQ(old_text, r.merged);
  }
}

TEST(MergeCookies, NormalisesBothVariablesInPlace) {
  Text old_text = "\xA1\xA1 a=1;";
  Text new_text = "  b=2;  ";
  merge_cookies(old_text, new_text);
  EXPECT_EQ(new_text, "b=2; ");
  EXPECT_EQ(old_text, "b=2; a=1");
}

TEST(MergeCookies, DeletedMarkerMustEndTheItemAsCharacters) {
  // "\x81=" is one two-byte character, so this item does not end with "=deleted".
  Text old_text;
  Text new_text = "k\x81=deleted";
  EXPECT_EQ(merge_cookies(old_text, new_text), "k\x81=deleted");
  Text old2 = "k=1";
  Text new2 = "k=\xB0\xA1=deleted";  // here the marker starts on a character boundary
  EXPECT_EQ(merge_cookies(old2, new2), "");
}

}  // namespace
}  // namespace lv
