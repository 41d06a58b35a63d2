#pragma once
#include <chrono>
#include <mutex>

#include "core/worker_thread.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

class JsonDocument;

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
  void run();
  void collect_author(int row, JsonDocument& doc);
  void judge(const JsonDocument& doc, int index);
  void set_buttons(bool running);

  WindowModel& model_;
  const WorkerPace pace_;
  mutable std::mutex control_;  // start and stop may come from the GUI thread and the publisher
  WorkerThread worker_;
};

}  // namespace lv
