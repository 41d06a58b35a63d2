// Replies come from the network: they are data, never code, and they cannot exhaust the process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/json_document.hpp"
#include "json/script_engine.hpp"

namespace lv {
namespace {

using Clock = std::chrono::steady_clock;

TEST(JsonDocumentSafety, ScriptInRepliesDoesNotRun) {
  const char* replies[] = {
      "(function(){while(1);})()",
      "{\"a\":(function(){while(1);})()}",
      "this.x=1",
      "x=1",
      "[1,(x=1)]",
      "new Date()",
      "eval('x=1')",
      "{\"a\":1}; x=1",
      "(x=1, {\"a\":1})",
      "\"a\" + (x=1)",
  };
  for (const char* reply : replies) {
    JsonDocument doc = create_json_document();
    const auto start = Clock::now();
    EXPECT_FALSE(doc.parse(reply)) << reply;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << reply;
    EXPECT_EQ(doc.get_engine()->eval_text("typeof x"), "undefined") << reply;
    EXPECT_EQ(doc.get_text("a", true), "") << reply;
  }
}

// A reply whose text is larger than the memory limit fails before it is converted; one that fits as text
// but grows past the limit once read fails inside the engine. Either way the document stays usable.
TEST(JsonDocumentSafety, OversizedRepliesFailCleanly) {
  constexpr std::size_t kLimit = 1 << 20;
  JsonDocument doc = create_json_document(kLimit);
  std::string too_long = "[\"" + std::string(2 * kLimit, 'x') + "\"]";
  EXPECT_FALSE(doc.parse(too_long));

  std::string many_objects = "[";
  for (int i = 0; i < 100000; ++i) many_objects += "{},";
  many_objects += "{}]";
  ASSERT_LT(many_objects.size(), kLimit);
  EXPECT_FALSE(doc.parse(many_objects));
  EXPECT_LE(doc.get_engine()->memory_used(), kLimit);
  EXPECT_EQ(doc.get_count(""), 0);

  EXPECT_TRUE(doc.parse(R"({"data":[1,2]})"));
  EXPECT_EQ(doc.get_count("data"), 2);
}

TEST(JsonDocumentSafety, TheDefaultLimitBoundsAHugeReply) {
  // About 9 MB of text that would take far more than 64 MiB as engine objects.
  std::string reply = "[";
  for (int i = 0; i < 3000000; ++i) reply += "{},";
  reply += "{}]";
  JsonDocument doc = create_json_document();
  EXPECT_FALSE(doc.parse(reply));
  EXPECT_LE(doc.get_engine()->memory_used(), kDefaultScriptMemoryLimit);
  EXPECT_TRUE(doc.parse("[[]]"));
  EXPECT_EQ(doc.get_count(""), 1);
}

TEST(JsonDocumentSafety, DeepNestingFailsWithoutExhaustingTheStack) {
  JsonDocument doc = create_json_document();
  const int depth = 200000;
  EXPECT_FALSE(doc.parse(std::string(depth, '[') + std::string(depth, ']')));
  EXPECT_TRUE(doc.parse(std::string(500, '[') + std::string(500, ']')));
  EXPECT_EQ(doc.get_count(""), 1);
}

TEST(JsonDocumentSafety, ARunawayStatementStopsAtTheMemoryLimit) {
  JsonDocument doc = create_json_document(4 << 20);
  const auto engine = doc.get_engine();
  EXPECT_FALSE(engine->run("var s = 'x'; for (;;) s = s + s"));
  EXPECT_FALSE(engine->run("var a = []; for (;;) a.push({n: a.length})"));
  EXPECT_FALSE(engine->retired());
  EXPECT_TRUE(engine->run("s = null; a = null"));
  EXPECT_TRUE(doc.set_value("k", "v"));
  EXPECT_EQ(doc.get_text("k"), "v");
}

TEST(JsonDocumentSafety, AFatalEngineErrorRetiresTheEngineNotTheProcess) {
  JsonDocument doc = create_json_document();
  ASSERT_TRUE(doc.parse(R"({"a":"1"})"));
  const auto engine = doc.get_engine();
  const auto fatal = [](duk_context* ctx, void*) -> duk_ret_t {
    duk_fatal(ctx, "simulated engine failure");
    return 0;
  };
  EXPECT_FALSE(engine->call(fatal, nullptr));
  EXPECT_TRUE(engine->retired());
  EXPECT_EQ(engine->memory_used(), 0u);  // every block of the abandoned heap is freed
  EXPECT_EQ(doc.get_text("a"), "");
  EXPECT_FALSE(doc.set_value("a", "2"));

  EXPECT_TRUE(doc.parse(R"({"a":"3"})"));  // the next parse brings a new engine
  EXPECT_EQ(doc.get_text("a"), "3");
}

TEST(JsonDocumentSafety, NoEngineMeansEmptyAnswers) {
  JsonDocument doc = create_json_document(4096);  // too small for any heap
  EXPECT_EQ(doc.get_engine(), nullptr);
  EXPECT_FALSE(doc.parse(R"({"a":"1"})"));
  EXPECT_EQ(doc.get_text("a"), "");
  EXPECT_EQ(doc.get_count(""), 0);
  EXPECT_FALSE(doc.set_value("a", "1"));
  EXPECT_EQ(doc.get_object("a").get_engine(), nullptr);
}

}  // namespace
}  // namespace lv
