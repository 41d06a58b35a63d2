#include "collect/collector_rules.hpp"

#include <algorithm>
#include <cstdint>

#include "collect/article_store.hpp"

namespace lv {

bool older_than_window(std::int64_t article_secs, std::int64_t now_secs, std::int64_t window_minutes) {
  // A window typed with absurdly many digits still counts as "everything is recent", without overflow.
  const std::int64_t window_secs = std::min<std::int64_t>(window_minutes, INT64_MAX / 240) * 60;
  // Whole seconds on both sides: "more than 0.0000001 apart" is "at least one second older".
  return (now_secs - window_secs) - article_secs > 0;
}

ArticleVerdict judge_article(const Text& title, std::int64_t article_secs, std::int64_t now_secs,
                             std::int64_t window_minutes, const ArticleChecks& checks) {
  if (older_than_window(article_secs, now_secs, window_minutes)) return ArticleVerdict::TooOld;
  if (checks.suggested(title)) return ArticleVerdict::Suggested;
  if (checks.registered(title)) return ArticleVerdict::Registered;
  if (checks.logged(title)) return ArticleVerdict::AlreadyLogged;
  return ArticleVerdict::Collect;
}

Text verdict_reason(ArticleVerdict verdict) {
  switch (verdict) {
    case ArticleVerdict::TooOld:
    case ArticleVerdict::Suggested:
      return reason_outside_window();
    case ArticleVerdict::Registered:
      return reason_duplicate();
    default:
      return Text();
  }
}

}  // namespace lv
