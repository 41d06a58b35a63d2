// Filling a document: parse, the writing operations, the backslash convention, copies and sub-documents.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/gbk.hpp"
#include "json/json_document.hpp"

namespace lv {
namespace {

// Parsing accepts only strict, non-null JSON with nothing after the value. Single quotes, bare
// keys, trailing commas, trailing text and undefined are rejected. A non-string root such as 0
// parses but reads as "" through the empty path.
TEST(JsonDocumentParse, JsonTextsAndTheirResults) {
  const struct {
    std::string text;
    bool parsed;
    const char* path;  // read as text afterwards
    std::string value;
  } cases[] = {
      {"", false, "", ""},
      {"null", false, "", ""},
      {" null ", false, "", ""},
      {"{}", true, "", ""},
      {"[]", true, "", ""},
      {"0", true, "", ""},
      {"\"text\"", true, "", "text"},
      {"{\n  \"a\": \"b\"\r\n}\n", true, "a", "b"},  // line breaks between values are whitespace
      {"{\"a\":\"x\ny\"}", true, "a", "x\ny"},       // a raw line break inside a string is kept
      {"{\"a\":\"x\r\n\ty\"}", true, "a", "x\r\n\ty"},
      {R"({"a":"x\\y"})", true, "a", "x\\y"},
      {"{'a':'b'}", false, "a", ""},                  // script, not JSON
      {"{a:1}", false, "a", ""},
      {"{\"a\":1,}", false, "a", ""},
      {"{\"a\":\"b\"} {", false, "a", ""},
      {"undefined", false, "", ""},
      {"\"unterminated", false, "", ""},
  };
  // One document serves all cases, so each parse must leave nothing from the previous case. That
  // is why every failed parse reads "".
  JsonDocument doc = create_json_document();
  for (const auto& c : cases) {
    EXPECT_EQ(doc.parse(c.text), c.parsed) << c.text;
    EXPECT_EQ(doc.get_text(c.path), c.value) << c.text;
  }
}

// A failed parse still replaces the engine. Both the old reply and variables run into the old
// engine disappear, and the root reads as null.
TEST(JsonDocumentParse, EveryParseStartsFromAnEmptyEngine) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.parse(R"({"data":[{"title":"old"}]})"));
  ASSERT_TRUE(doc.get_engine()->run("var leftover = 1"));
  EXPECT_FALSE(doc.parse("{\"data\":"));  // a cut reply
  EXPECT_EQ(doc.get_count("data"), 0);
  EXPECT_EQ(doc.get_text("data[0].title"), "");
  EXPECT_EQ(doc.get_type("data"), JsonDocument::kNull);
  EXPECT_EQ(doc.get_engine()->eval_text("typeof leftover"), "undefined");
  EXPECT_EQ(doc.to_text(), "null");
}

// set_value stores a backslash as U+2400, character code 9216. to_text and get_json hand it back
// as a single unescaped backslash. A backslash that arrives with a parsed reply is real content,
// so to_text escapes it as JSON does.
TEST(JsonDocumentWrite, BackslashesAreStoredAsU2400AndGivenBack) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.set_value("a", "x\\y"));
  EXPECT_EQ(doc.to_text(), R"({"a":"x\y"})");  // given back unescaped, as stored
  EXPECT_EQ(doc.get_text("a"), "x\\y");
  EXPECT_EQ(doc.get_json("a"), R"("x\y")");
  EXPECT_EQ(doc.get_engine()->eval_number("da.a.charCodeAt(1)"), 9216);

  // Backslashes that come with a reply are ordinary string content.
  ASSERT_TRUE(doc.parse(R"({"a":"x\\y"})"));
  EXPECT_EQ(doc.to_text(), R"({"a":"x\\y"})");
  EXPECT_EQ(doc.get_text("a"), "x\\y");
}

// The cases are quotes, CRLF, backslash sequences, and multibyte texts whose bytes include the
// backslash value. Each must round-trip unchanged, and the empty text must still be typed as a
// string.
TEST(JsonDocumentWrite, TextValuesComeBackAsGiven) {
  JsonDocument doc = create_json_document();
  const Text texts[] = {
      "it's \"quoted\"", "line\r\nbreak", "\\'", "\\\\n", G("誠乗 表"),  // 誠 and 乗 end with byte 5C
      G("中文 and ascii"), "",
  };
  for (const Text& text : texts) {
    ASSERT_TRUE(doc.set_value("v", text)) << text;
    EXPECT_EQ(doc.get_text("v"), text);
    EXPECT_EQ(doc.get_type("v"), JsonDocument::kString);
  }
}

// With as_json, an absent target is set. An existing object is merged key by key: "s" is
// overwritten to "b" and "m" is appended after the kept keys. An existing array is concatenated,
// and empty text changes nothing.
TEST(JsonDocumentWrite, JsonValuesAreSetOrMerged) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.set_value("o", R"({"k":1,"s":"a"})", true));  // missing: set
  ASSERT_TRUE(doc.set_value("o", R"({"s":"b","m":true})", true));  // present: merged
  EXPECT_EQ(doc.get_json("o"), R"({"k":1,"s":"b","m":true})");
  ASSERT_TRUE(doc.set_value("list", "[1,2]", true));
  ASSERT_TRUE(doc.set_value("list", "[3]", true));
  EXPECT_EQ(doc.get_json("list"), "[1,2,3]");
  ASSERT_TRUE(doc.set_value("o", "", true));  // merging nothing keeps what is there
  EXPECT_EQ(doc.get_count("list"), 3);
  EXPECT_EQ(doc.get_json("o"), R"({"k":1,"s":"b","m":true})");
}

// append creates an array when the target is missing, and replaces a non-array with one. With
// as_json the value is parsed, so "5" is stored as a number.
TEST(JsonDocumentWrite, ArraysNumbersAndRemoval) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.append("v", "items"));             // missing: becomes an array
  ASSERT_TRUE(doc.append("5", "items", true));
  ASSERT_TRUE(doc.append("{\"k\":1}", "items", true));
  EXPECT_EQ(doc.get_json("items"), R"(["v",5,{"k":1}])");
  ASSERT_TRUE(doc.set_value("s", "text"));
  ASSERT_TRUE(doc.append("w", "s"));                 // not an array: replaced by one
  EXPECT_EQ(doc.get_json("s"), R"(["w"])");

  ASSERT_TRUE(doc.set_element(1, "items", "z"));
  ASSERT_TRUE(doc.set_element(2, "items", "[0]", true));
  EXPECT_EQ(doc.get_json("items"), R"(["v","z",[0]])");
  // Removing index 0 shifts the remaining elements down. A missing array makes removal fail.
  ASSERT_TRUE(doc.remove_element(0, "items"));
  EXPECT_EQ(doc.get_json("items"), R"(["z",[0]])");
  EXPECT_FALSE(doc.remove_element(0, "missing"));

  for (const double number : {0.1, -2.5, 0.0, 1e300, 123456789012345.0}) {
    ASSERT_TRUE(doc.set_number("n", number));
    EXPECT_EQ(doc.get_number("n"), number);
  }
  // Infinity is accepted but serializes as null. NaN is stored and reads back as NaN.
  ASSERT_TRUE(doc.set_number("n", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(doc.get_json("n"), "null");
  ASSERT_TRUE(doc.set_number("n", std::nan("")));
  EXPECT_TRUE(std::isnan(doc.get_number("n")));

  EXPECT_TRUE(doc.remove("s"));
  EXPECT_EQ(doc.get_type("s"), JsonDocument::kNull);
  // Removing a member under a missing parent fails.
  EXPECT_FALSE(doc.remove("missing.deeper"));
  ASSERT_TRUE(doc.clear());
  EXPECT_EQ(doc.to_text(), "{}");
}

// get_object copies the value into a new document with its own engine, named "da". Writes to the
// copy stay out of the parent, and the copy outlives the parent's destroy.
TEST(JsonDocumentObjects, SubDocumentsAreIndependent) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.parse(R"({"data":[{"t":"x"},{"t":"y","n":[1,2]}]})"));
  JsonDocument second = doc.get_object("data[1]");
  EXPECT_EQ(second.name(), "da");
  EXPECT_EQ(second.get_text("t"), "y");
  EXPECT_EQ(second.get_count("n"), 2);
  EXPECT_NE(second.get_engine(), doc.get_engine());

  ASSERT_TRUE(second.set_value("t", "changed"));
  EXPECT_EQ(doc.get_text("data[1].t"), "y");
  JsonDocument first = doc.get_element_object(0, "data");
  EXPECT_EQ(first.get_text("t"), "x");
  doc.destroy();
  EXPECT_EQ(second.get_text("t"), "changed");
  EXPECT_EQ(first.get_text("t"), "x");

  EXPECT_FALSE(first.get_object("missing").get_engine()->eval_bool("da != null"));
  // Index 3 has no element in the one-character string "t", so the sub-document reads "".
  EXPECT_EQ(first.get_element_object(3, "t").get_text(""), "");
}

// copy shares the engine and the name, so writes through either document show in both. A parse
// replaces only the parsing document's engine, and the twin keeps the old one.
TEST(JsonDocumentObjects, CopiesShareTheEngineUntilTheNextParse) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.parse(R"({"a":"1"})"));
  JsonDocument twin = doc.copy();
  const auto engine = doc.get_engine();
  EXPECT_EQ(twin.get_engine(), engine);
  EXPECT_EQ(twin.name(), "da");

  ASSERT_TRUE(twin.set_value("b", "2"));
  EXPECT_EQ(doc.get_text("b"), "2");

  ASSERT_TRUE(doc.parse(R"({"a":"new"})"));  // a fresh engine for the document only
  EXPECT_NE(doc.get_engine(), engine);
  EXPECT_EQ(twin.get_text("a"), "1");
  EXPECT_EQ(engine->eval_text("da.b"), "2");
  EXPECT_EQ(doc.get_text("b"), "");
}

// After destroy, the name is empty and the engine is null. Writes fail and reads give "" or 0, the
// same as for a default-constructed document.
TEST(JsonDocumentObjects, DestroyedOrEngineLessDocumentsAnswerNothing) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.parse(R"({"a":"1"})"));
  doc.destroy();
  EXPECT_EQ(doc.name(), "");
  EXPECT_EQ(doc.get_engine(), nullptr);
  EXPECT_FALSE(doc.parse(R"({"a":"1"})"));
  EXPECT_EQ(doc.get_text("a"), "");
  EXPECT_EQ(doc.get_count("a"), 0);
  EXPECT_FALSE(doc.set_value("a", "x"));
  EXPECT_EQ(doc.to_text(), "");

  JsonDocument bare;  // never initialised
  EXPECT_FALSE(bare.parse("{}"));
  EXPECT_EQ(bare.get_object("a").get_text(""), "");
}

}  // namespace
}  // namespace lv
