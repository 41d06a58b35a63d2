// How long a stop takes: from the stop call to the end of the worker's thread. Baseline: a bare worker
// stopped in a wait. Measured: the collector stopped while it waits for a registry that does not answer,
// and the publisher stopped while it waits for a time source that does not answer (both in the middle
// of a request on loopback). The reported time is the collector's; counters give each stop in ms and
// each ratio to the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "../tests/publish/slow_http_server.hpp"
#include "bench_sandbox.hpp"
#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "core/gbk.hpp"
#include "core/stop.hpp"
#include "core/worker_thread.hpp"
#include "publish/publisher.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class NoBoxes : public lv::MessageBoxes {
 public:
  void inform(const lv::Text&) override {}
  bool ask(const lv::Text&) override { return false; }
};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

template <typename F>
double timed(F&& stop) {
  const auto t0 = Clock::now();
  stop();
  return ms_since(t0);
}

void wait_for(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + 20s;
  while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(200us);
}

void BM_WorkerStop_InWaitVsInSlowRequest(benchmark::State& state) {
  const lv::bench::BenchSandbox sandbox(
      R"({"accounts": [{"user": "demo", "password": "pw", "screen_name": "demo-user", "session": "sandbox-session"}],
          "authors": [{"id": "author-a", "name": "A", "articles": [
            {"title": "t", "age_minutes": 5, "paragraphs": ["p"], "images": ["a.png"]}]}]})");
  lv::testing::SlowHttpServer never_answers(10min);
  lv::ServiceConfig config = lv::service_config();
  config.registry_base = never_answers.base();
  config.time_url = never_answers.base() + "/";
  lv::set_service_config(config);
  NoBoxes boxes;

  double baseline = 0, collector_ms = 0, publisher_ms = 0;
  for (auto _ : state) {
    lv::WorkerThread bare;
    bare.start([] { lv::stoppable_wait(1h); });
    std::this_thread::sleep_for(2ms);
    baseline += timed([&] { bare.stop(); });

    lv::WindowModel model;
    model.list("超级列表框_大鱼号").append_numbered({"author-a", "A", ""});
    lv::Collector collector(model, lv::WorkerPace{1h});
    const int before = never_answers.requests();
    collector.start();
    wait_for([&] { return never_answers.requests() > before; });
    std::this_thread::sleep_for(5ms);  // well inside the exchange
    const double c = timed([&] { collector.stop(); });
    collector_ms += c;
    state.SetIterationTime(c / 1000);

    model.set_text("编辑框_发文_上限", "100");
    lv::append_article(model, {"t", "2019-01-03T14:05:00.000", "p", "http://x/a.png*----*", ""});
    lv::PublishSteps steps;
    steps.submit = [](const lv::Text&, const lv::Text&, const lv::Text&, const lv::Text&, const lv::CookieWriteBack&) {
      return lv::Text("SUCCESS");
    };
    steps.register_title = [](const lv::Text&) {};
    steps.log_time = lv::platform_publish_steps().log_time;  // the network time: a request that hangs
    lv::Publisher publisher(model, boxes, collector, lv::WorkerPace{1h, 1h}, steps);
    const int before_publish = never_answers.requests();
    publisher.start();
    wait_for([&] { return never_answers.requests() > before_publish; });
    std::this_thread::sleep_for(5ms);
    publisher_ms += timed([&] { publisher.stop(); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["baseline_wait_ms"] = baseline / n;
  state.counters["collector_request_ms"] = collector_ms / n;
  state.counters["publisher_request_ms"] = publisher_ms / n;
  state.counters["collector_vs_baseline"] = collector_ms / baseline;
  state.counters["publisher_vs_baseline"] = publisher_ms / baseline;
}
BENCHMARK(BM_WorkerStop_InWaitVsInSlowRequest)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
