// The native tree against the engine: every read the consumers make and a generated set of paths over
// many generated replies must give the same results both ways.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "json/json_document.hpp"
#include "json/native_json.hpp"

namespace lv {
namespace {

// A document that answers everything through its engine.
JsonDocument engine_document(const Text& reply) {
  JsonDocument doc = create_json_document();
  doc.parse(reply);
  doc.get_engine();
  return doc;
}

// Compares the reads of one path on both documents. The engine's sub-document is read by its own engine
// when `engine_object` is set (an engine each: slow), natively otherwise.
void expect_same_reads(const JsonDocument& native, const JsonDocument& engine, const Text& path, const Text& reply,
                       bool engine_object = true) {
  SCOPED_TRACE(to_utf8("path " + path + "\nreply " + reply));
  EXPECT_EQ(native.get_text(path), engine.get_text(path));
  EXPECT_EQ(native.get_text(path, true), engine.get_text(path, true));
  EXPECT_EQ(native.get_count(path), engine.get_count(path));
  JsonDocument object = engine.get_object(path);
  if (engine_object) object.get_engine();
  EXPECT_EQ(native.get_object(path).to_text(), object.to_text());
}

// ---------------------------------------------------------------------------------------------------
// Replies shaped like the platforms', read with the consumers' own paths.

struct ConsumerReads {
  std::vector<std::string> counts;  // get_count
  std::vector<std::string> texts;   // get_text
  std::vector<std::string> jsons;   // get_text as JSON
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(below(static_cast<int>(items.size())))];
  }

  // JSON string content (UTF-8, escapes as written in the reply).
  std::string string_content(int max_pieces = 6) {
    static const std::vector<std::string> pieces = {
        "abc", "Title 1", "中文标题", "收益（含税）", "誠", "😀", "␀", "\xE2\x80\xA8", "é", "€", "ｱ", "\xEE\x80\x80",
        "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0001", "\\u001f", "\\u007f", "\\u00e9",
        "\\u4e2d", "\\u2028", "\\u2400", "\\ud83d\\ude00", "\\ud800", "\\udc00x", "\\u0041", "\t", "\n", "\x7f",
        " ", "'", "<p class=\\\"x\\\">", "https:\\/\\/image.uc.cn\\/a.jpg", "0", "12"};
    std::string s;
    const int n = below(max_pieces + 1);
    for (int k = 0; k < n; ++k) s += pick(pieces);
    return s;
  }

  std::string number() {
    static const std::vector<std::string> fixed = {
        "0", "-0", "0.0", "1", "-1", "12.5", "30.25", "1.1", "0.1", "100", "1e2", "1E+2", "1e-2", "1.5e300",
        "1e21", "1e20", "123e18", "1e-7", "1.25e-6", "1.25e-7", "0.000001", "123456789012345", "1715241600000",
        "9007199254740993", "7234567890123456789", "123456789012345678901", "1e999", "-1e999", "1e-400",
        "5e-324", "1.7976931348623157e308", "0.30000000000000004", "2.5", "-12.340"};
    if (chance(40)) return pick(fixed);
    // Random digits and exponents, mostly in the range the engine shares with us.
    std::string s = chance(30) ? "-" : "";
    const int int_digits = 1 + below(8);
    for (int k = 0; k < int_digits; ++k) s += static_cast<char>('0' + (k == 0 ? 1 + below(9) : below(10)));
    if (chance(60)) {
      s += '.';
      const int frac = 1 + below(9);
      for (int k = 0; k < frac; ++k) s += static_cast<char>('0' + below(10));
    }
    if (chance(30)) s += "e" + std::string(chance(50) ? "-" : "") + std::to_string(below(30));
    return s;
  }

  std::string member_name() {
    static const std::vector<std::string> names = {
        "data", "title", "a", "b", "list", "user", "名称", "图文创作收益（含税）", "扣税额", "\\u4e2d\\u6587", "中文",
        "0", "1", "10", "2", "01", "-1", "4294967295", "4294967294", "length", "constructor", "toString", "x y",
        "it's", "emoji😀", "\\u0061", "", "表", "ab\\\"c"};
    return pick(names);
  }

  std::string value(int depth) {
    const int kind = depth > 3 ? below(5) : below(8);
    switch (kind) {
      case 0: return "null";
      case 1: return chance(50) ? "true" : "false";
      case 2: return number();
      case 3:
      case 4: return "\"" + string_content() + "\"";
      case 5:
      case 6: {
        std::string s = "{";
        const int n = below(6);
        for (int k = 0; k < n; ++k) {
          if (k) s += chance(20) ? " , " : ",";
          s += "\"" + member_name() + "\"" + (chance(20) ? " : " : ":") + value(depth + 1);
        }
        return s + "}";
      }
      default: {
        std::string s = "[";
        const int n = below(5);
        for (int k = 0; k < n; ++k) s += (k ? "," : "") + value(depth + 1);
        return s + "]";
      }
    }
  }

  // A Dayu author reply and the collector's reads of it.
  std::string author_reply(ConsumerReads& reads) {
    std::string data = "[";
    const int articles = below(6);
    reads.counts.push_back("data");
    for (int j = 0; j < articles; ++j) {
      const std::string at = "data[" + std::to_string(j) + "]";
      std::string images = "[";
      const int pictures = below(4);
      for (int k = 0; k < pictures; ++k)
        images += std::string(k ? "," : "") + "{\"url\":\"https:\\/\\/image.uc.cn\\/" + string_content(2) + ".jpg\",\"w\":" +
                  number() + "}";
      images += "]";
      data += std::string(j ? "," : "") + "{\"_id\":\"a" + std::to_string(j) + "\",\"created_at\":\"2024-05-1" +
              std::to_string(j % 10) + "T08:30:00.000Z\",\"title\":\"" + string_content() + "\",\"body\":{\"text\":\"" +
              string_content(12) + "\",\"inner_imgs\":" + images + "},\"extra\":" + value(2) + "}";
      reads.texts.push_back(at + "['created_at']");
      reads.texts.push_back(at + ".title");
      reads.texts.push_back(at + ".body.text");
      reads.counts.push_back(at + ".body['inner_imgs']");
      for (int k = 0; k <= pictures; ++k) reads.texts.push_back(at + ".body['inner_imgs'][" + std::to_string(k) + "].url");
    }
    return "{\"data\":" + data + "],\"metadata\":{\"total\":" + std::to_string(articles) + "}}";
  }

  // A search suggestion reply and the suggestion check's reads.
  std::string suggestion_reply(ConsumerReads& reads) {
    std::string data = "[";
    const int n = below(5);
    reads.counts.push_back("data");
    for (int i = 0; i < n; ++i) {
      data += std::string(i ? "," : "") + "{\"keyword\":\"" + string_content() + "\"}";
      reads.texts.push_back("data[" + std::to_string(i) + "].keyword");
    }
    return "{\"data\":" + data + "],\"message\":\"success\"}";
  }

  // An account check reply and the login's read.
  std::string account_reply(ConsumerReads& reads) {
    reads.texts.push_back("data.user['screen_name']");
    if (chance(20)) return "{\"data\":{},\"message\":\"error\"}";
    return "{\"data\":{\"user\":{\"screen_name\":\"" + string_content() + "\",\"id\":" + number() + "}}}";
  }

  // Rows of dated figures as the statistics and income detail replies hold them, with the pages' reads:
  // each figure's path goes to `figure_reads`.
  std::string dated_rows(const std::string& list_path, const char* date_member,
                         std::initializer_list<const char*> members, ConsumerReads& reads,
                         std::vector<std::string>& figure_reads) {
    std::string rows = "[";
    const int n = below(5);
    reads.counts.push_back(list_path);
    for (int i = 0; i < n; ++i) {
      const std::string base = list_path + "[" + std::to_string(i) + "]";
      rows += std::string(i ? "," : "") + "{\"" + date_member + "\":\"2024-05-0" + std::to_string(i + 1) + "\"";
      for (const std::string member : members) {
        if (!chance(10)) rows += ",\"" + member + "\":" + (chance(60) ? number() : chance(50) ? "\"" + number() + "\"" : value(3));
        figure_reads.push_back(base + (member == "total" ? ".total" : "['" + member + "']"));
      }
      rows += "}";
      reads.texts.push_back(base + "." + date_member);
    }
    return rows + "]";
  }

  // A content statistics reply and the statistics page's reads.
  std::string statistics_reply(ConsumerReads& reads) {
    return "{\"code\":0,\"data\":{\"data_list\":" +
           dated_rows("data['data_list']", "date",
                      {"impression_count", "go_detail_count", "surbscribe_go_detail_count", "comment_count",
                       "share_count", "repin_count"},
                      reads, reads.jsons) +
           "}}";
  }

  // The income replies and the income page's reads.
  std::string income_reply(ConsumerReads& reads) {
    for (const char* p : {"data[0].lastday", "data[0].period", "data[1].total", "data[2].total"}) reads.jsons.push_back(p);
    const std::string settle = "data[2]['settle_info']";
    reads.texts.push_back(settle + "['settle_time_range']['range_start']");
    reads.texts.push_back(settle + "['settle_time_range']['range_end']");
    for (const char* member : {"['settle_detail'].图文创作收益（含税）", "['settle_detail'].视频创作收益（含税）",
                               "['settle_abstract'].扣税额", "['settle_abstract'].税前收益", "['settle_abstract'].税后收益"})
      reads.jsons.push_back(settle + member);
    reads.counts.push_back("data.detail");
    return "{\"code\":0,\"data\":[{\"lastday\":" + number() + ",\"period\":" + number() + "},{\"total\":\"" +
           string_content(2) + "\"},{\"total\":" + number() +
           ",\"settle_info\":{\"settle_time_range\":{\"range_start\":\"2024年1月1日\",\"range_end\":\"" +
           string_content(3) + "\"},\"settle_detail\":{\"图文创作收益（含税）\":" + number() + ",\"视频创作收益（含税）\":" +
           value(3) + "},\"settle_abstract\":{\"扣税额\":" + number() + ",\"税前收益\":\"12.34\",\"税后收益\":\"" +
           string_content(2) + "\"}}}]}";
  }

  // An income detail reply and the income page's reads.
  std::string detail_reply(ConsumerReads& reads) {
    return "{\"code\":0,\"data\":{\"detail\":" +
           dated_rows("data.detail", "day",
                      {"total", "toutiao_ad", "video_income", "praise_income", "wei_toutiao_income", "wenda_income",
                       "other_income"},
                      reads, reads.texts) +
           "}}";
  }

 private:
  std::mt19937 rng_;
};

TEST(JsonDocumentNative, EveryConsumerReadIsAnsweredNativelyAsTheEngineAnswersIt) {
  Generator gen(20240513);
  using Shape = std::string (Generator::*)(ConsumerReads&);
  const Shape shapes[] = {&Generator::author_reply, &Generator::suggestion_reply, &Generator::account_reply,
                          &Generator::statistics_reply, &Generator::income_reply, &Generator::detail_reply};
  int reads_compared = 0;
  for (int round = 0; round < 40; ++round) {
    for (const Shape shape : shapes) {
      ConsumerReads reads;
      const Text reply = from_utf8((gen.*shape)(reads));
      const std::optional<NativeJson> tree = NativeJson::read(reply, kDefaultScriptMemoryLimit);
      ASSERT_TRUE(tree.has_value()) << to_utf8(reply);
      JsonDocument native = create_json_document();
      JsonDocument engine = engine_document(reply);
      EXPECT_EQ(native.parse(reply), engine.get_engine()->eval_bool("da != null"));
      EXPECT_EQ(native.to_text(), engine.to_text()) << to_utf8(reply);
      for (const std::string& utf8_path : reads.counts) {
        const Text path = from_utf8(utf8_path);
        EXPECT_TRUE(tree->count_at(path, "da").has_value()) << utf8_path;
        EXPECT_EQ(native.get_count(path), engine.get_count(path)) << utf8_path << "\n" << to_utf8(reply);
        ++reads_compared;
      }
      for (const std::string& utf8_path : reads.texts) {
        const Text path = from_utf8(utf8_path);
        EXPECT_TRUE(tree->string_at(path, "da").has_value()) << utf8_path;
        EXPECT_EQ(native.get_text(path), engine.get_text(path)) << utf8_path << "\n" << to_utf8(reply);
        ++reads_compared;
      }
      for (const std::string& utf8_path : reads.jsons) {
        const Text path = from_utf8(utf8_path);
        EXPECT_EQ(native.get_text(path, true), engine.get_text(path, true)) << utf8_path << "\n" << to_utf8(reply);
        ++reads_compared;
      }
    }
  }
  EXPECT_GT(reads_compared, 1000);
}

// ---------------------------------------------------------------------------------------------------
// Generated replies and generated paths, including paths the native tree leaves to the engine.

// Paths to every value of the reply in several spellings, and paths around them that do not exist or
// are not plain member paths.
void collect_paths(const JsonDocument& doc, const Text& path, int depth, std::vector<Text>& out) {
  if (depth > 4 || out.size() > 80) return;
  const Text dot = path.empty() ? "" : path + ".";
  const int count = doc.get_count(path);
  for (int i = 0; i < count && i < 4; ++i) {
    const Text sub = path + "[" + std::to_string(i) + "]";
    out.push_back(sub);
    out.push_back(path + "['" + std::to_string(i) + "']");
    collect_paths(doc, sub, depth + 1, out);
  }
  out.push_back(path + "[" + std::to_string(count) + "]");
  std::vector<Text> names;
  doc.get_member_names(path, names);
  for (const Text& name : names) {
    out.push_back(path + "['" + name + "']");
    out.push_back(path + "[\"" + name + "\"]");
    out.push_back(dot + name);
    collect_paths(doc, path + "['" + name + "']", depth + 1, out);
  }
  for (const char* odd : {".missing", ".missing.deeper", ".length", "[0]", ".constructor", "['toString']", "[01]",
                          "[ 0 ]", "(", ".a..b", "['x\\'y']", ".__proto__", "[4294967295]", "['']"}) {
    out.push_back(path.empty() && odd[0] == '.' ? Text(odd + 1) : path + odd);
  }
}

TEST(JsonDocumentNative, GeneratedRepliesAndPathsReadAlikeBothWays) {
  Generator gen(7);
  int paths_compared = 0, answered_natively = 0;
  for (int round = 0; round < 60; ++round) {
    const Text reply = from_utf8(gen.value(0));
    const std::optional<NativeJson> tree = NativeJson::read(reply, kDefaultScriptMemoryLimit);
    JsonDocument native = create_json_document();
    JsonDocument engine = engine_document(reply);
    native.parse(reply);
    EXPECT_EQ(native.to_text(), engine.to_text()) << to_utf8(reply);
    std::vector<Text> paths = {"", "da", "da.a", "data", "dat", "[0]", G("['名称']"), G("名称"), G("a.名称"), G("中文")};
    collect_paths(engine, "", 0, paths);
    for (size_t k = 0; k < paths.size(); ++k) {
      const Text& path = paths[k];
      expect_same_reads(native, engine, path, reply, k % 8 == 0);
      if (tree && tree->string_at(path, "da") && tree->count_at(path, "da")) ++answered_natively;
    }
    paths_compared += static_cast<int>(paths.size());
  }
  EXPECT_GT(paths_compared, 1500);
  // Many of them without the engine, or the comparison would prove little.
  EXPECT_GT(answered_natively, paths_compared / 4);
}

// Texts at the edges of JSON and of the code page: invalid byte sequences, characters whose second
// byte is an ASCII bracket or backslash, raw line breaks, texts the engine rejects.
TEST(JsonDocumentNative, EdgeTextsReadAlikeBothWays) {
  const Text bracket_char = "\xDD\x5D";   // a two-byte character whose second byte is "]"
  const Text backslash_char = "\xDD\x5C";  // ... whose second byte is a backslash
  const std::vector<Text> replies = {
      "",
      "   ",
      "null",
      "0",
      "\"text\"",
      "{\"a\":\"" + bracket_char + "\",\"" + bracket_char + "\":{\"" + backslash_char + "\":\"" + backslash_char + "\"}}",
      "{\"a\":\"x\x80y\"}",          // a byte that begins no character
      "{\"a\":\"x\xFE\"}",           // a character cut off by the quote
      "{\"a\":\"\x81\x30\x81\x30\"}",  // a four-byte character
      "{\"a\":\"\x84\x31\xA4\x37\"}",  // U+FFFD
      "{\"a\":\"\xFE\x39\xFE\x39\"}",  // four bytes that are no character
      "{\"a\":1,}",
      "{'a':1}",
      "{\"a\":01}",
      "{\"a\":.5}",
      "{\"a\":\"\\x\"}",
      "{\"a\":\"\\u12\"}",
      "[1,2]x",
      "{\"a\"\n:\r\n[1,\t2]}",
      "{\"__proto__\":{\"x\":1},\"y\":2}",
      "{\"b\":1,\"2\":2,\"a\":3,\"1\":4,\"b\":5}",
      std::string(80, '[') + std::string(80, ']'),
      "{\"a\":\"line\nbreak\ttab\x01\"}",
  };
  for (const Text& reply : replies) {
    JsonDocument native = create_json_document();
    JsonDocument engine = engine_document(reply);
    EXPECT_EQ(native.parse(reply), engine.get_engine()->eval_bool("da != null")) << to_utf8(reply);
    EXPECT_EQ(native.to_text(), engine.to_text()) << to_utf8(reply);
    for (const Text& path : {Text(""), Text("a"), Text("a.x"), Text("['" + bracket_char + "']"), Text(bracket_char),
                             Text(bracket_char + "." + backslash_char), Text("[0]"), Text("[1]"), Text("y"), Text("b")})
      expect_same_reads(native, engine, path, reply);
  }
}

// Replies with one byte damaged: both ways accept the same texts and read them alike.
TEST(JsonDocumentNative, DamagedRepliesReadAlikeBothWays) {
  Generator gen(99);
  const std::string bytes = "\"\\,:]}[{0e-.+ \n\x01\x81\x5C\xA1\x30tu";
  int accepted = 0;
  for (int round = 0; round < 150; ++round) {
    Text reply = from_utf8(gen.value(0));
    if (reply.empty()) continue;
    const auto at = static_cast<size_t>(gen.below(static_cast<int>(reply.size())));
    const char byte = bytes[static_cast<size_t>(gen.below(static_cast<int>(bytes.size())))];
    switch (gen.below(3)) {
      case 0: reply[at] = byte; break;
      case 1: reply.insert(at, 1, byte); break;
      default: reply.erase(at, 1); break;
    }
    JsonDocument native = create_json_document();
    JsonDocument engine = engine_document(reply);
    const bool parsed = native.parse(reply);
    accepted += parsed;
    EXPECT_EQ(parsed, engine.get_engine()->eval_bool("da != null")) << to_utf8(reply);
    EXPECT_EQ(native.to_text(), engine.to_text()) << to_utf8(reply);
    EXPECT_EQ(native.get_count(""), engine.get_count(""));
    EXPECT_EQ(native.get_text("[0]", true), engine.get_text("[0]", true));
  }
  EXPECT_GT(accepted, 10);  // not every damage breaks the text
}

// A read through an expression can change the document; later reads see the change.
TEST(JsonDocumentNative, ReadsAfterAnExpressionThatChangesTheDocumentSeeTheChange) {
  const Text reply = R"({"a":"1","list":[1]})";
  JsonDocument native = create_json_document();
  ASSERT_TRUE(native.parse(reply));
  JsonDocument engine = engine_document(reply);
  for (JsonDocument* doc : {&native, &engine}) {
    doc->get_number("list.push(2)");
    doc->get_type("a = 'x'");
  }
  EXPECT_EQ(engine.get_count("list"), 3);  // the path is evaluated twice
  EXPECT_EQ(native.get_count("list"), engine.get_count("list"));
  EXPECT_EQ(native.get_text("a", true), engine.get_text("a", true));
  EXPECT_EQ(native.to_text(), engine.to_text());
}

}  // namespace
}  // namespace lv
