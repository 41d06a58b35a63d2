#include "collect/collector_rules.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/gbk.hpp"

namespace lv {
namespace {

constexpr std::int64_t kNow = 1546495500;
constexpr std::int64_t kHour = 3600;

TEST(CollectorRules, ReferenceWindowEdges) {
  EXPECT_TRUE(older_than_window(kNow - 25 * kHour, kNow, 1440));
  EXPECT_FALSE(older_than_window(kNow - 23 * kHour, kNow, 1440));
  EXPECT_FALSE(older_than_window(kNow - 24 * kHour, kNow, 1440));      // exactly at the edge: kept
  EXPECT_TRUE(older_than_window(kNow - 24 * kHour - 1, kNow, 1440));  // one second beyond it
  // A window of 0 (empty or non-numeric box) keeps only articles of the current second or later.
  EXPECT_FALSE(older_than_window(kNow, kNow, 0));
  EXPECT_TRUE(older_than_window(kNow - 1, kNow, 0));
  // An unreadable creation time is far in the past; an absurdly long window does not overflow.
  EXPECT_TRUE(older_than_window(-590114880, kNow, 1440));
  EXPECT_FALSE(older_than_window(kNow - 100 * kHour, kNow, INT64_MAX));
}

// Which rule decides, and which later rules are never asked (each may cost a request).
TEST(CollectorRules, RulesApplyInOrderAndStopAtTheFirstThatHolds) {
  const struct {
    std::int64_t age;
    bool suggested, registered, logged;
    ArticleVerdict verdict;
    std::string asked;  // s = suggestion test, r = registry, l = log
  } cases[] = {
      {25 * kHour, true, true, true, ArticleVerdict::TooOld, ""},
      {kHour, true, true, true, ArticleVerdict::Suggested, "s"},
      {kHour, false, true, true, ArticleVerdict::Registered, "sr"},
      {kHour, false, false, true, ArticleVerdict::AlreadyLogged, "srl"},
      {kHour, false, false, false, ArticleVerdict::Collect, "srl"},
  };
  for (const auto& c : cases) {
    std::string asked;
    const ArticleChecks checks{
        [&](const Text&) { asked += 's'; return c.suggested; },
        [&](const Text&) { asked += 'r'; return c.registered; },
        [&](const Text&) { asked += 'l'; return c.logged; },
    };
    EXPECT_EQ(judge_article("t", kNow - c.age, kNow, 1440, checks), c.verdict) << c.asked;
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(CollectorRules, LogReasons) {
  EXPECT_EQ(verdict_reason(ArticleVerdict::TooOld), G("不符合参考时间"));
  EXPECT_EQ(verdict_reason(ArticleVerdict::Suggested), G("不符合参考时间"));
  EXPECT_EQ(verdict_reason(ArticleVerdict::Registered), G("文章重复"));
  EXPECT_EQ(verdict_reason(ArticleVerdict::AlreadyLogged), "");
  EXPECT_EQ(verdict_reason(ArticleVerdict::Collect), "");
}

}  // namespace
}  // namespace lv
