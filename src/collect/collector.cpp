#include "collect/collector.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collect/article_store.hpp"
#include "collect/author_list.hpp"
#include "collect/collector_article.hpp"
#include "collect/collector_requests.hpp"
#include "collect/collector_rules.hpp"
#include "collect/collector_time.hpp"
#include "collect/ordered_checks.hpp"
#include "core/activity_log.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "core/stop.hpp"
#include "core/text.hpp"
#include "json/json_document.hpp"
#include "net/connection_cache.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "net/title_registry.hpp"
#include "net/web_request.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAuthorList = ctl::超级列表框_大鱼号;
constexpr int kPassWaitMinutes = 10;
constexpr char kSource[] = "采集";

// Runs `body` with a connection cache of its own in force on this thread (unless configuration turns
// keeping connections off), so that its requests to a host reuse one connection.
void with_kept_connections(const std::function<void()>& body) {
  if (!service_config().keep_connections) return body();
  ConnectionCache cache;
  const UseConnectionCache use(cache);
  body();
}

Text num(long long n) { return std::to_string(n); }
Text quoted(const Text& t) { return G("“") + t + G("”"); }

// What the activity log says of a refusal: the log row's reason, and which rule gave it.
Text refusal_words(ArticleVerdict verdict) {
  switch (verdict) {
    case ArticleVerdict::TooOld:
      return reason_outside_window() + G("（超出参考时间）");
    case ArticleVerdict::Suggested:
      return reason_outside_window() + G("（标题是搜索建议）");
    default:
      return reason_duplicate() + G("（标题已登记）");
  }
}

}  // namespace

Collector::Collector(WindowModel& model, WorkerPace pace) : model_(model), pace_(pace) { set_idle(); }

// The window model may already be gone: only the thread is ended.
Collector::~Collector() {
  std::lock_guard lock(control_);
  force_stop_thread(worker_);
}

void Collector::set_buttons(bool running) {
  model_.set_enabled(ctl::按钮_启动_监控, !running);
  model_.set_enabled(ctl::按钮_终止_监控, running);
}

void Collector::set_idle() { model_.set_text(ctl::状态栏_采集, G("采集：空闲")); }

void Collector::start() {
  std::lock_guard lock(control_);
  if (worker_.running()) return;
  set_buttons(true);
  log_event(kSource, G("采集已启动"));
  worker_.start([this] { run(); });
}

void Collector::stop() {
  std::lock_guard lock(control_);
  set_buttons(false);
  const bool was_running = worker_.running();
  force_stop_thread(worker_);
  if (was_running) log_event(kSource, G("采集已停止"));
  set_idle();
}

bool Collector::running() const {
  std::lock_guard lock(control_);
  return is_thread_running(worker_);
}

void Collector::run() {
  with_kept_connections([this] { run_passes(); });
}

void Collector::run_passes() {
  counts_ = PassCounts{};
  // One document for the worker's life, refilled for every author.
  JsonDocument doc = create_json_document();
  // The helpers live as long as the worker; with a width of 1 the articles are judged one at a time on
  // the worker itself.
  const int width = std::clamp(service_config().collector_parallel, 1, kMaxCollectorParallel);
  std::optional<OrderedChecks> helpers;
  if (width > 1) helpers.emplace(width, with_kept_connections);
  for (;;) {
    const int authors = model_.list(kAuthorList).row_count();
    counts_ = PassCounts{counts_.pass + 1, authors};
    log_event(kSource, G("第") + num(counts_.pass) + G("轮开始，作者 ") + num(authors) + G(" 个"));
    for (int row = 0; row < authors; ++row) {
      counts_.author = row + 1;
      show_pass();
      collect_author(row, doc, helpers ? &*helpers : nullptr);
    }
    log_event(kSource, G("第") + num(counts_.pass) + G("轮结束：作者 ") + num(authors) + G(" 个，已添加 ") +
                           num(counts_.added) + G(" 篇，已拒绝 ") + num(counts_.refused) + G(" 篇，跳过 ") +
                           num(counts_.skipped) + G(" 篇"));
    const auto wait = kPassWaitMinutes * pace_.minute;
    model_.set_text(ctl::状态栏_采集, G("采集：等待中，下一轮 ") + hour_minute_text(to_local(now() + wait)));
    stoppable_wait(wait);
  }
}

void Collector::show_pass() {
  model_.set_text(ctl::状态栏_采集, G("采集：第") + num(counts_.pass) + G("轮，作者 ") + num(counts_.author) + "/" +
                                        num(counts_.authors) + G("，已添加 ") + num(counts_.added) +
                                        G(" 篇，已拒绝 ") + num(counts_.refused) + G(" 篇"));
}

void Collector::report_author_failure(const Text& id, int status) {
  const Text what = status == 0 ? G("大鱼号平台连接失败") : G("大鱼号平台答复错误（") + num(status) + G("）");
  const Text text = what + G("，作者") + quoted(id) + G("的文章没有取到");
  model_.set_text(ctl::状态栏_错误, text);
  log_event(kSource, text);
}

void Collector::collect_author(int row, JsonDocument& doc, OrderedChecks* helpers) {
  ReportList& authors = model_.list(kAuthorList);
  // A row that vanished in a rebuild reads as an empty id; its request fails and writes nothing.
  const Text id = authors.cell(row, kAuthorHome);
  check_stop();
  int status = 0;
  WebRequestOptions options;
  options.status_code = &status;
  const ByteBuffer reply = web_request(author_articles_url(id, thirteen_digit_time(now())), options);
  check_stop();
  doc.parse(utf8_to_ansi(text_of(reply)));
  const int count = doc.get_count("data");
  authors.set_cell(row, kAuthorState, count == 0 ? G("失效") : G("正常"));
  if (status != 200) report_author_failure(id, status);
  else if (count == 0) log_event(kSource, G("作者") + quoted(id) + G("没有文章，标为失效"));
  if (count == 0) return;

  // Read everything the checks need while the worker holds the document: the helpers never touch it.
  std::vector<Pending> articles(count);
  for (int j = 0; j < count; ++j) {
    const Text at = "data[" + std::to_string(j) + "]";
    articles[j] = Pending{doc.get_text(at + ".title"), doc.get_text(at + "['created_at']"), ArticleVerdict::Collect};
  }
  const auto check = [&](int j) { check_article(articles[j]); };
  const auto take = [&](int j) { take_article(doc, j, articles[j]); };
  if (helpers) {
    helpers->run(count, check, take);
  } else {
    for (int j = 0; j < count; ++j) {
      check(j);
      take(j);
    }
  }
}

// The time, keyword and registry rules: what a one-at-a-time walk would decide for the article, apart
// from the list lookups, which wait for the article's turn.
void Collector::check_article(Pending& article) const {
  const ArticleChecks checks{
      [](const Text& t) { return title_is_suggested(t); },
      [](const Text& t) {
        check_stop();
        const bool known = is_title_registered(t);
        check_stop();
        return known;
      },
      [](const Text&) { return false; },
  };
  const std::int64_t now_secs = seconds_of_thirteen_digit(thirteen_digit_time(now()));
  const std::int64_t window = leading_integer(model_.text(ctl::编辑框_参考时间));
  article.verdict = judge_article(article.title, article_seconds(article.created), now_secs, window, checks);
}

// The article's turn: its log row or waiting row, in the order of the reply.
void Collector::take_article(const JsonDocument& doc, int index, const Pending& article) {
  check_stop();
  const Text& title = article.title;
  if (const Text reason = verdict_reason(article.verdict); !reason.empty()) {
    if (append_collection_log(model_, title, article_seconds_text(article.created), reason) < 0) return;
    ++counts_.refused;
    log_event(kSource, G("已拒绝") + quoted(title) + G("：") + refusal_words(article.verdict));
    show_pass();
    return;
  }
  // Already dealt with, or still waiting (unposted, or kept back by the ticks): taking it again would
  // post it twice.
  if (find_logged_title(model_, title) >= 0 || find_waiting_title(model_, title) >= 0) {
    ++counts_.skipped;
    return;
  }

  const Text at = "data[" + std::to_string(index) + "]";
  std::vector<Text> addresses(doc.get_count(at + ".body['inner_imgs']"));
  for (size_t k = 0; k < addresses.size(); ++k)
    addresses[k] = doc.get_text(at + ".body['inner_imgs'][" + std::to_string(k) + "].url");
  const CollectedArticle built = build_collected_article(doc.get_text(at + ".body.text"), addresses);
  if (built.pictures.empty() || built.content.empty()) {
    ++counts_.skipped;
    return;
  }
  if (append_article(model_, ArticleRecord{title, article.created, built.content, built.pictures, waiting_state()}) < 0)
    return;
  ++counts_.added;
  log_event(kSource, G("已采集") + quoted(title));
  show_pass();
}

}  // namespace lv
