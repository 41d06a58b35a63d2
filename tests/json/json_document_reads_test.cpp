// Reading a parsed reply: paths, texts, counts, types, names, numbers, and GBK member names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "json/json_document.hpp"

namespace lv {
namespace {

// Every test gets its own fixture object, so each one reads a freshly parsed reply. The reply
// holds each JSON type: nested objects, an array of numbers, an empty object, an array of objects
// and an explicit null.
class ParsedReply : public testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops the test when parsing fails. Without it, every later read would report an empty
    // answer instead of the real cause.
    ASSERT_TRUE(doc_.parse(R"({"data":{"user":{"screen_name":"abc"}},"list":[1,2,3],"obj":{},"n":12.5,)"
                           R"("b":true,"s":"text","num_text":"42","arr":[{"t":"x"},{"t":"y"}],"nil":null})"));
  }
  JsonDocument doc_ = create_json_document();
};

// Strings come back as their text, and other values come back as "" unless as_json asks for
// serialized JSON. A missing path gives "" either way. A path may be bare, bracketed, or already
// begin with the document name "da".
TEST_F(ParsedReply, GetTextAnswersStringsOrJson) {
  const struct {
    const char* path;
    bool as_json;
    const char* text;
  } cases[] = {
      {"data.user['screen_name']", false, "abc"},
      {"data.user", false, ""},  // an object is no string
      {"data.user", true, R"({"screen_name":"abc"})"},
      {"da.data.user.screen_name", false, "abc"},  // already a full expression
      {"['s']", false, "text"},
      {"n", false, ""},
      {"n", true, "12.5"},
      {"list", true, "[1,2,3]"},
      {"arr[1].t", false, "y"},
      {"missing", false, ""},
      {"missing", true, ""},  // nothing to write
      {"missing.deeper", false, ""},
      {"nil", true, "null"},
      {"s(", false, ""},  // not an expression
  };
  // Printing the path and the flag identifies which row of the table failed.
  for (const auto& c : cases) EXPECT_EQ(doc_.get_text(c.path, c.as_json), c.text) << c.path << " " << c.as_json;
  // The index selects an element of the array at the path. Index 1 of "arr" is the second object,
  // and index 5 of the three-element "list" gives "".
  EXPECT_EQ(doc_.get_element_text(1, "arr", true), R"({"t":"y"})");
  EXPECT_EQ(doc_.get_element_text(0, "arr[1].t"), "y");
  EXPECT_EQ(doc_.get_element_text(5, "list", true), "");
  // get_json answers the same as get_text with as_json set.
  EXPECT_EQ(doc_.get_json("arr[0]"), R"({"t":"x"})");
}

// get_count reports the length of an array and 0 for scalars and for missing paths. get_number
// converts as it reads: "42" gives 42, true gives 1, and a non-numeric string gives 0. A missing
// path, even one below a missing parent, reports kNull.
TEST_F(ParsedReply, CountsTypesAndNumbers) {
  const struct {
    const char* path;
    int count;
    int type;
    double number;
  } cases[] = {
      {"list", 3, JsonDocument::kArray, 0},
      {"obj", 0, JsonDocument::kObject, 0},
      {"arr", 2, JsonDocument::kArray, 0},
      {"s", 0, JsonDocument::kString, 0},  // a text that is no number reads as 0
      {"num_text", 0, JsonDocument::kString, 42},
      {"n", 0, JsonDocument::kNumber, 12.5},
      {"b", 0, JsonDocument::kBoolean, 1},
      {"nil", 0, JsonDocument::kNull, 0},
      {"missing", 0, JsonDocument::kNull, 0},
      {"missing.deeper", 0, JsonDocument::kNull, 0},
      {"list[1]", 0, JsonDocument::kNumber, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc_.get_count(c.path), c.count) << c.path;
    EXPECT_EQ(doc_.get_type(c.path), c.type) << c.path;
    EXPECT_EQ(doc_.get_number(c.path), c.number) << c.path;
  }
  // set_expression stores the result of evaluating script text. A Date matches none of the JSON
  // types, so get_type answers kOtherType.
  ASSERT_TRUE(doc_.set_expression("when", "new Date(0)"));
  EXPECT_EQ(doc_.get_type("when"), JsonDocument::kOtherType);
}

// resolve_path keeps a path as written only when it already evaluates to non-null; otherwise it
// prepends the document name "da". It returns whether the final path is non-null. For example,
// "da.missing" is null as written, so it becomes "da.da.missing" and returns false. The empty path
// resolves to the root itself.
TEST_F(ParsedReply, ResolvePathRewritesInPlace) {
  const struct {
    const char* path;
    const char* resolved;
    bool not_null;
  } cases[] = {
      {"", "da", true},
      {"data.user", "da.data.user", true},         // begins with "da" but names the unknown "data"
      {"da.list", "da.list", true},
      {"da.missing", "da.da.missing", false},      // begins with the name but is null: prefixed
      {"[\"s\"]", "da[\"s\"]", true},
      {"missing", "da.missing", false},
  };
  for (const auto& c : cases) {
    // The path is rewritten through the reference, so each case works on its own copy.
    Text path = c.path;
    EXPECT_EQ(doc_.resolve_path(path), c.not_null) << c.path;
    EXPECT_EQ(path, c.resolved);
  }
}

TEST_F(ParsedReply, APathNamingAnExistingVariableIsKeptAsItIs) {
  // Defining a global "data" makes "data.user" non-null as written. resolve_path therefore leaves
  // it unprefixed, and reads return the global's value.
  ASSERT_TRUE(doc_.get_engine()->run("var data = {user: 'global'}"));
  Text path = "data.user";
  EXPECT_TRUE(doc_.resolve_path(path));
  EXPECT_EQ(path, "data.user");
  EXPECT_EQ(doc_.get_text("data.user"), "global");
  EXPECT_EQ(doc_.get_text("data.missing"), "");  // null there: prefixed, and missing in the document too
  // Indexing the global string 'global' by 'screen_name' gives undefined, so the path is prefixed
  // and read from the document instead.
  EXPECT_EQ(doc_.get_text("data.user['screen_name']"), "abc");
}

// get_member_names clears the list before filling it. Names come in document order, and the count
// is returned. The empty path lists the root's nine members.
TEST_F(ParsedReply, MemberNamesReplaceTheList) {
  std::vector<Text> names{"old"};
  EXPECT_EQ(doc_.get_member_names("data", names), 1);
  EXPECT_EQ(names, std::vector<Text>{"user"});
  EXPECT_EQ(doc_.get_member_names("arr[0]", names), 1);
  EXPECT_EQ(doc_.get_member_names("obj", names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(doc_.get_member_names("list", names), 0);  // an array has no member names
  EXPECT_EQ(doc_.get_member_names("", names), 9);
  EXPECT_EQ(names.front(), "data");
  EXPECT_EQ(names.back(), "nil");
}

// The income reply as the platform sends it (UTF-8 on the wire, GBK once converted), read with the
// income page's own paths.
TEST(JsonDocumentGbk, ChineseMemberNamesAndValuesRoundTrip) {
  const std::string reply_utf8 =
      R"({"code":0,"data":[{"lastday":1.5,"period":30.25},{"total":"20.00"},{"total":3,"settle_info":{)"
      R"("settle_time_range":{"range_start":"2024年1月1日","range_end":"2024年1月31日"},)"
      R"("settle_detail":{"图文创作收益（含税）":12.34,"视频创作收益（含税）":0},)"
      R"("settle_abstract":{"扣税额":1.1,"税前收益":"12.34","税后收益":"誠 11.24"}}}]})";
  JsonDocument doc = create_json_document();
  // The reply is converted from UTF-8 before parsing, which is the form a reply has once received.
  ASSERT_TRUE(doc.parse(from_utf8(reply_utf8)));
  const struct {
    const char* path;
    bool as_json;
    const char* text;
  } cases[] = {
      {"data[0].period", true, "30.25"},
      {"data[2]['settle_info']['settle_time_range']['range_start']", false, "2024年1月1日"},
      {"data[2]['settle_info']['settle_detail'].图文创作收益（含税）", true, "12.34"},
      {"data[2]['settle_info']['settle_detail'].视频创作收益（含税）", true, "0"},
      {"data[2]['settle_info']['settle_abstract'].扣税额", true, "1.1"},
      {"data[2]['settle_info']['settle_abstract'].税后收益", false, "誠 11.24"},
      {"data[2]['settle_info']['settle_abstract'].税后收益", true, "\"誠 11.24\""},
      {"data[2]['settle_info']['settle_detail']", true,
       R"({"图文创作收益（含税）":12.34,"视频创作收益（含税）":0})"},
  };
  // Chinese keys are reached by dot notation after bracketed segments, as well as by brackets.
  for (const auto& c : cases) EXPECT_EQ(doc.get_text(G(c.path), c.as_json), G(c.text)) << c.path;

  std::vector<Text> names;
  // A dot-only path reaches the same object as the bracketed form, and its names come back in
  // reply order.
  EXPECT_EQ(doc.get_member_names(G("data[2].settle_info.settle_abstract"), names), 3);
  EXPECT_EQ(names, (std::vector<Text>{G("扣税额"), G("税前收益"), G("税后收益")}));
}

// An escaped surrogate pair and the raw character must read back identically. A lone high
// surrogate becomes U+FFFD between its neighbours.
TEST(JsonDocumentGbk, CharactersOutsideTheBmpAndLoneSurrogates) {
  JsonDocument doc = create_json_document();
  const Text grin = from_utf8("\xF0\x9F\x98\x80");  // four GB18030 bytes
  ASSERT_TRUE(doc.parse(R"({"escaped":"\ud83d\ude00","lone":"a\ud800b","raw":")" + grin + "\"}"));
  EXPECT_EQ(doc.get_text("escaped"), grin);
  EXPECT_EQ(doc.get_text("raw"), grin);
  EXPECT_EQ(doc.get_text("lone"), "a" + from_utf8("\xEF\xBF\xBD") + "b");
  // The same character from the reply and from a statement is the same string.
  EXPECT_EQ(doc.get_number("raw.length"), 2);
  // Inside the engine, the character from a statement literal equals both the raw and the escaped
  // reply values.
  EXPECT_TRUE(doc.get_engine()->eval_bool("da.raw === '" + grin + "' && da.raw === da.escaped"));
  // The character also works as a member name, reached with a bracketed path.
  ASSERT_TRUE(doc.parse("{\"" + grin + "\":\"found\"}"));
  EXPECT_EQ(doc.get_text("['" + grin + "']"), "found");
  ASSERT_TRUE(doc.set_value("stored", "x" + grin));
  EXPECT_EQ(doc.get_text("stored"), "x" + grin);
}

}  // namespace
}  // namespace lv
