#include "collect/collector.hpp"

#include <string>
#include <vector>

#include "collect/article_store.hpp"
#include "collect/author_list.hpp"
#include "collect/collector_article.hpp"
#include "collect/collector_requests.hpp"
#include "collect/collector_rules.hpp"
#include "collect/collector_time.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "core/stop.hpp"
#include "core/text.hpp"
#include "json/json_document.hpp"
#include "net/encodings.hpp"
#include "net/web_request.hpp"
#include "net/title_registry.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAuthorList = ctl::超级列表框_大鱼号;
constexpr int kPassWaitMinutes = 10;

}  // namespace

Collector::Collector(WindowModel& model, WorkerPace pace) : model_(model), pace_(pace) {}

// The window model may already be gone: only the thread is ended.
Collector::~Collector() {
  std::lock_guard lock(control_);
  force_stop_thread(worker_);
}

void Collector::set_buttons(bool running) {
  model_.set_enabled(ctl::按钮_启动_监控, !running);
  model_.set_enabled(ctl::按钮_终止_监控, running);
}

void Collector::start() {
  std::lock_guard lock(control_);
  if (worker_.running()) return;
  set_buttons(true);
  worker_.start([this] { run(); });
}

void Collector::stop() {
  std::lock_guard lock(control_);
  set_buttons(false);
  force_stop_thread(worker_);
}

bool Collector::running() const {
  std::lock_guard lock(control_);
  return is_thread_running(worker_);
}

void Collector::run() {
  // One document for the worker's life, refilled for every author.
  JsonDocument doc = create_json_document();
  for (;;) {
    const int authors = model_.list(kAuthorList).row_count();
    for (int row = 0; row < authors; ++row) collect_author(row, doc);
    stoppable_wait(kPassWaitMinutes * pace_.minute);
  }
}

void Collector::collect_author(int row, JsonDocument& doc) {
  ReportList& authors = model_.list(kAuthorList);
  // A row that vanished in a rebuild reads as an empty id; its request fails and writes nothing.
  const Text id = authors.cell(row, kAuthorHome);
  check_stop();
  const ByteBuffer reply = web_request(author_articles_url(id, thirteen_digit_time(local_now())));
  check_stop();
  doc.parse(utf8_to_ansi(text_of(reply)));
  const int articles = doc.get_count("data");
  authors.set_cell(row, kAuthorState, articles == 0 ? G("失效") : G("正常"));
  for (int j = 0; j < articles; ++j) judge(doc, j);
}

void Collector::judge(const JsonDocument& doc, int index) {
  const Text at = "data[" + std::to_string(index) + "]";
  const Text created = doc.get_text(at + "['created_at']");
  const Text title = doc.get_text(at + ".title");

  const ArticleChecks checks{
      [](const Text& t) { return title_is_suggested(t); },
      [](const Text& t) {
        check_stop();
        const bool known = is_title_registered(t);
        check_stop();
        return known;
      },
      [this](const Text& t) { return find_logged_title(model_, t) >= 0; },
  };
  const std::int64_t now_secs = seconds_of_thirteen_digit(thirteen_digit_time(local_now()));
  const std::int64_t window = leading_integer(model_.text(ctl::编辑框_参考时间));
  const ArticleVerdict verdict = judge_article(title, article_seconds(created), now_secs, window, checks);

  check_stop();
  if (const Text reason = verdict_reason(verdict); !reason.empty()) {
    append_collection_log(model_, title, article_seconds_text(created), reason);
    return;
  }
  if (verdict != ArticleVerdict::Collect) return;

  std::vector<Text> addresses(doc.get_count(at + ".body['inner_imgs']"));
  for (size_t k = 0; k < addresses.size(); ++k)
    addresses[k] = doc.get_text(at + ".body['inner_imgs'][" + std::to_string(k) + "].url");
  const CollectedArticle article = build_collected_article(doc.get_text(at + ".body.text"), addresses);
  if (article.pictures.empty() || article.content.empty()) return;
  append_article(model_, ArticleRecord{title, created, article.content, article.pictures, waiting_state()});
}

}  // namespace lv
