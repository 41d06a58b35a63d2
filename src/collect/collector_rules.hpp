#pragma once
#include <cstdint>
#include <functional>

#include "core/text_types.hpp"

// The four rules that decide what becomes of a platform article, in the order they are tried.
namespace lv {

enum class ArticleVerdict {
  TooOld,         // logged "不符合参考时间"
  Suggested,      // the title is a search suggestion: logged "不符合参考时间" as well
  Registered,     // another installation republished it: logged "文章重复"
  AlreadyLogged,  // skipped silently
  Collect,
};

// The rules that need the network or the log; each is asked only when the rules before it passed.
struct ArticleChecks {
  std::function<bool(const Text& title)> suggested;
  std::function<bool(const Text& title)> registered;
  std::function<bool(const Text& title)> logged;
};

// True when the article is older than the reference window reaching back from now_secs.
bool older_than_window(std::int64_t article_secs, std::int64_t now_secs, std::int64_t window_minutes);

ArticleVerdict judge_article(const Text& title, std::int64_t article_secs, std::int64_t now_secs,
                             std::int64_t window_minutes, const ArticleChecks& checks);

// The collection log's "事件原因" for a verdict; empty for the verdicts that write no log row.
Text verdict_reason(ArticleVerdict verdict);

}  // namespace lv
