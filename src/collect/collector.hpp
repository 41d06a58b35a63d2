#pragma once
#include <chrono>
#include <mutex>
#include <vector>

#include "collect/collector_rules.hpp"
#include "core/worker_thread.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

class JsonDocument;
class OrderedChecks;

// How long the workers' minutes last. Production waits real minutes; tests shorten them.
struct WorkerPace {
  std::chrono::milliseconds minute{60'000};
  // The publisher's pause before its next pass when nothing qualified and the pass wait is 0.
  std::chrono::milliseconds idle_pause{1'000};
};

// The collector worker: passes over ctl::超级列表框_大鱼号 for ever, 10 minutes apart. Each author's newest
// articles are judged by the four rules; rejected ones are logged in ctl::超级列表框_采集日志, new ones become
// rows of ctl::超级列表框_等待发送, and the author's "状态" reads "正常" or "失效".
//
// Within one author, the network checks of up to collector_parallel articles (service configuration) run
// at once; rows still reach both lists in the article order, judged against what the lists held at that
// point of a one-at-a-time walk.
//
// What it is doing shows in ctl::状态栏_采集 (failures in ctl::状态栏_错误) and in the activity log.
//
// At most one collector runs: a start while it runs is ignored (the 7 o'clock timer starts it without
// asking). Stop ends it wherever it is, before its next request or list write.
class Collector {
 public:
  explicit Collector(WindowModel& model, WorkerPace pace = {});
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // ctl::按钮_启动_监控 and the daily restart.
  void start();
  // ctl::按钮_终止_监控, the daily limit and the window's close.
  void stop();
  bool running() const;

 private:
  // One article of the author in hand, as read from the reply, and the verdict of the first three rules.
  struct Pending {
    Text title;
    Text created;
    ArticleVerdict verdict;
  };
  // The pass in hand, for the status bar and the log.
  struct PassCounts {
    int pass = 0;
    int authors = 0;
    int author = 0;  // 1-based while an author is in hand
    int added = 0;
    int refused = 0;
    int skipped = 0;
  };

  void run();
  void run_passes();
  void collect_author(int row, JsonDocument& doc, OrderedChecks* helpers);
  void check_article(Pending& article) const;
  void take_article(const JsonDocument& doc, int index, const Pending& article);
  void report_author_failure(const Text& id, int status);
  void show_pass();
  void set_idle();
  void set_buttons(bool running);

  WindowModel& model_;
  const WorkerPace pace_;
  mutable std::mutex control_;  // start and stop may come from the GUI thread and the publisher
  WorkerThread worker_;
  PassCounts counts_;  // the worker's own
};

}  // namespace lv
