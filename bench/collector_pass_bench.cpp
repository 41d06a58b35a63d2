// One collector pass over 200 authors with 50 articles each (10,000 articles) against the sandbox:
// articles judged per second and the peak memory of the process during the pass. Every article is
// recent, so each one costs a suggestion request (HTTPS) and a registry request (HTTP): the worst case.
// Baseline in the same process: the same pass with a reference window of 0, where every article fails
// the time rule and only the 200 author requests go out. The full pass runs twice: with certificates
// verified as configured, and with verification off, which shows what the trust set-up of each HTTPS
// request costs.
//
// Peak memory: the same pass in a fresh child process each, once the way requests were carried before
// (a new connection for every request, one article at a time) and once as configured by default
// (kept connections, collector_parallel 4); `peak_ratio` = default / before.
//
// Pass speed-up: 10 authors x 20 fresh articles against a sandbox playing a 40 ms link (and again at
// 0 ms): `pass_speedup` = time with a new connection per request and collector_parallel=1, over the
// time with kept connections and collector_parallel=4. Both must leave the same rows.
//
// Last benchmark: the already-logged rule against a collection log of 1,000 and of 1,000,000 rows
// (`ratio` = large / small), beside a plain scan of a column of the large log for comparison.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench_sandbox.hpp"
#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "net/title_registry.hpp"
#include "core/gbk.hpp"
#include "ui_state/control_names.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kAuthors = 200;
constexpr int kArticles = 50;

// `authors` authors ("<id_prefix>0", ...) with `articles` articles each, written by article(a, i).
std::string scenario(int authors, int articles, const std::string& id_prefix,
                     const std::function<std::string(int a, int i)>& article) {
  std::string list;
  for (int a = 0; a < authors; ++a) {
    std::string items;
    for (int i = 0; i < articles; ++i) items += (i ? "," : "") + article(a, i);
    list += std::string(a ? "," : "") + R"({"id": ")" + id_prefix + std::to_string(a) + R"(", "name": "N", "articles": [)" +
            items + "]}";
  }
  return R"({"accounts": [], "authors": [)" + list + "]}";
}

std::string big_scenario() {
  return scenario(kAuthors, kArticles, "author-", [](int a, int i) {
    const std::string n = std::to_string(a) + "-" + std::to_string(i);
    return R"({"title": "作者)" + std::to_string(a) + "的第" + std::to_string(i) +
           R"(篇文章", "age_minutes": 30, "paragraphs": ["第一段正文，讲了一件事。", "第二段正文，又讲了一件事。", "第三段"],
           "images": ["p)" + n + R"(-1.png", "p)" + n + R"(-2.png"]})";
  });
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Whether the collector has finished its pass and waits for the next one.
bool pass_over(const lv::WindowModel& model) {
  return model.text(lv::ctl::状态栏_采集).rfind(lv::G("采集：等待中"), 0) == 0;
}

// How the worker carries its requests for the passes that follow.
void carry_requests(bool keep_connections, int parallel) {
  lv::ServiceConfig config = lv::service_config();
  config.keep_connections = keep_connections;
  config.collector_parallel = parallel;
  lv::set_service_config(config);
}

struct PassResult {
  double seconds = 0;
  long peak_kb = 0;
  long start_kb = 0;
};

// One pass from start to the last author's state, sampling the resident memory meanwhile.
PassResult one_pass(const lv::Text& window_minutes) {
  lv::WindowModel model;
  for (int a = 0; a < kAuthors; ++a) model.list("超级列表框_大鱼号").append_numbered({"author-" + std::to_string(a), "N", ""});
  model.set_text("编辑框_参考时间", window_minutes);
  PassResult r;
  r.start_kb = r.peak_kb = rss_kb();
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      r.peak_kb = std::max(r.peak_kb, rss_kb());
      std::this_thread::sleep_for(5ms);
    }
  });
  lv::Collector collector(model, lv::WorkerPace{1h});
  const auto t0 = Clock::now();
  collector.start();
  while (!pass_over(model)) std::this_thread::sleep_for(1ms);
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  collector.stop();
  sampling = false;
  sampler.join();
  return r;
}

void BM_CollectorPass_200x50(benchmark::State& state) {
  const lv::bench::BenchSandbox sandbox(big_scenario());
  constexpr double kTotal = kAuthors * kArticles;
  for (auto _ : state) {
    const double baseline_s = one_pass("0").seconds;
    const PassResult full = one_pass("1440");
    lv::ServiceConfig config = lv::service_config();
    config.tls_verify = false;
    lv::set_service_config(config);
    const PassResult unverified = one_pass("1440");
    state.SetIterationTime(full.seconds);
    state.counters["articles_per_s"] = kTotal / full.seconds;
    state.counters["articles_per_s_no_verify"] = kTotal / unverified.seconds;
    state.counters["baseline_articles_per_s"] = kTotal / baseline_s;
    state.counters["full_vs_baseline_time"] = full.seconds / baseline_s;
    state.counters["peak_rss_MB"] = std::max(full.peak_kb, unverified.peak_kb) / 1024.0;
    state.counters["rss_growth_MB"] = (full.peak_kb - full.start_kb) / 1024.0;
  }
}
BENCHMARK(BM_CollectorPass_200x50)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// `measure` in a child process of its own, so that each pass starts from the same memory.
template <class Measure>
PassResult in_child(Measure measure) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const PassResult r = measure();
    [[maybe_unused]] const auto written = ::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  PassResult r;
  if (pid < 0 || ::read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = {};
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return r;
}

void BM_CollectorPassMemory_200x50(benchmark::State& state) {
  const lv::bench::BenchSandbox sandbox(big_scenario());
  for (auto _ : state) {
    carry_requests(false, 1);
    const PassResult before = in_child([] { return one_pass("1440"); });
    carry_requests(true, 4);
    const PassResult now = in_child([] { return one_pass("1440"); });
    state.SetIterationTime(now.seconds);
    state.counters["peak_growth_MB_before"] = (before.peak_kb - before.start_kb) / 1024.0;
    state.counters["peak_growth_MB"] = (now.peak_kb - now.start_kb) / 1024.0;
    state.counters["peak_rss_MB_before"] = before.peak_kb / 1024.0;
    state.counters["peak_rss_MB"] = now.peak_kb / 1024.0;
    state.counters["peak_ratio"] = static_cast<double>(now.peak_kb) / std::max(1L, before.peak_kb);
    state.counters["pass_s_before"] = before.seconds;
    state.counters["pass_s"] = now.seconds;
  }
}
BENCHMARK(BM_CollectorPassMemory_200x50)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

constexpr int kSpeedAuthors = 10;
constexpr int kSpeedFresh = 20;

// Per author: 20 fresh articles (two of them already registered) and two that are too old.
std::string speed_scenario() {
  return scenario(kSpeedAuthors, kSpeedFresh + 2, "speed-", [](int a, int i) {
    const std::string n = std::to_string(a) + "-" + std::to_string(i);
    return R"({"title": "速度)" + n + R"(", "age_minutes": )" + (i < kSpeedFresh ? "30" : "3000") +
           R"(, "paragraphs": ["第一段。", "第二段。"], "images": ["s)" + n + R"(.png", "t)" + n + R"(.png"]})";
  });
}

struct SpeedPass {
  double seconds = 0;
  std::vector<std::vector<lv::Text>> rows;  // waiting rows, then log rows, without their time cells
};

SpeedPass speed_pass(bool keep_connections, int parallel) {
  carry_requests(keep_connections, parallel);
  lv::WindowModel model;
  for (int a = 0; a < kSpeedAuthors; ++a)
    model.list("超级列表框_大鱼号").append_numbered({"speed-" + std::to_string(a), "N", ""});
  lv::Collector collector(model, lv::WorkerPace{1h});
  const auto t0 = Clock::now();
  collector.start();
  while (!pass_over(model)) std::this_thread::sleep_for(1ms);
  SpeedPass r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  collector.stop();
  for (const char* name : {"超级列表框_等待发送", "超级列表框_采集日志"}) {
    const lv::ReportList& list = model.list(name);
    for (int row = 0; row < list.row_count(); ++row) {
      std::vector<lv::Text> cells = list.row(row);
      cells.erase(cells.begin() + 2);  // the creation time, which the platform writes from its clock
      r.rows.push_back(std::move(cells));
    }
  }
  return r;
}

void BM_CollectorPassSpeedup_10x20(benchmark::State& state) {
  const int latency_ms = static_cast<int>(state.range(0));
  const lv::bench::BenchSandbox sandbox(speed_scenario(), latency_ms);
  for (int a = 0; a < kSpeedAuthors; ++a)
    for (int i = 0; i < 2; ++i) lv::register_title(lv::G("速度" + std::to_string(a) + "-" + std::to_string(i)));
  for (auto _ : state) {
    const SpeedPass before = speed_pass(false, 1);
    const SpeedPass now = speed_pass(true, 4);
    state.SetIterationTime(now.seconds);
    state.counters["pass_s_before"] = before.seconds;
    state.counters["pass_s"] = now.seconds;
    state.counters["pass_speedup"] = before.seconds / now.seconds;
    state.counters["rows"] = static_cast<double>(now.rows.size());
    if (now.rows != before.rows || now.rows.size() != kSpeedAuthors * (kSpeedFresh + 2))
      state.SkipWithError("the two passes left different rows");
  }
}
BENCHMARK(BM_CollectorPassSpeedup_10x20)->Arg(40)->Arg(0)->ArgName("latency_ms")->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kSecond);

// The rule that skips titles already in the log, with a small and a huge log.
void BM_AlreadyLoggedRule_1kVs1M(benchmark::State& state) {
  lv::WindowModel small, large;
  for (int i = 0; i < 1000; ++i) lv::append_collection_log(small, "t" + std::to_string(i), "1546495500", "r");
  for (int i = 0; i < 1000000; ++i) lv::append_collection_log(large, "t" + std::to_string(i), "1546495500", "r");
  constexpr int kLookups = 10000;
  double small_s = 0, large_s = 0;
  long found = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kLookups; ++i) found += lv::find_logged_title(small, "t" + std::to_string(i % 2000)) >= 0;
    small_s += std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    for (int i = 0; i < kLookups; ++i) found += lv::find_logged_title(large, "t" + std::to_string(i * 97 % 2000000)) >= 0;
    const double l = std::chrono::duration<double>(Clock::now() - t0).count();
    large_s += l;
    state.SetIterationTime(l);
  }
  // The same question answered by walking a column that has no hash (a missing value: every row read).
  constexpr int kScans = 5;
  const auto t0 = Clock::now();
  for (int i = 0; i < kScans; ++i) found += large.list("超级列表框_采集日志").find(2, "none") >= 0;
  const double scan_s = std::chrono::duration<double>(Clock::now() - t0).count();
  state.counters["scan_ns_per_lookup"] = scan_s / kScans * 1e9;
  benchmark::DoNotOptimize(found);
  const double lookups = static_cast<double>(state.iterations()) * kLookups;
  state.counters["small_ns_per_lookup"] = small_s / lookups * 1e9;
  state.counters["large_ns_per_lookup"] = large_s / lookups * 1e9;
  state.counters["ratio"] = large_s / small_s;
}
BENCHMARK(BM_AlreadyLoggedRule_1kVs1M)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
