// One collector pass over 200 authors with 50 articles each (10,000 articles) against the sandbox:
// articles judged per second and the peak memory of the process during the pass. Every article is
// recent, so each one costs a suggestion request (HTTPS) and a registry request (HTTP): the worst case.
// Baseline in the same process: the same pass with a reference window of 0, where every article fails
// the time rule and only the 200 author requests go out. The full pass runs twice: with certificates
// verified as configured, and with verification off, which shows what the trust set-up of each HTTPS
// request costs.
//
// Second benchmark: the already-logged rule against a collection log of 1,000 and of 1,000,000 rows
// (`ratio` = large / small), beside a plain scan of a column of the large log for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "bench_sandbox.hpp"
#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "core/gbk.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kAuthors = 200;
constexpr int kArticles = 50;

std::string big_scenario() {
  std::string authors;
  for (int a = 0; a < kAuthors; ++a) {
    std::string articles;
    for (int i = 0; i < kArticles; ++i) {
      const std::string n = std::to_string(a) + "-" + std::to_string(i);
      articles += std::string(i ? "," : "") + R"({"title": "作者)" + std::to_string(a) + "的第" + std::to_string(i) +
                  R"(篇文章", "age_minutes": 30, "paragraphs": ["第一段正文，讲了一件事。", "第二段正文，又讲了一件事。", "第三段"],
                  "images": ["p)" + n + R"(-1.png", "p)" + n + R"(-2.png"]})";
    }
    authors += std::string(a ? "," : "") + R"({"id": "author-)" + std::to_string(a) + R"(", "name": "N", "articles": [)" +
               articles + "]}";
  }
  return R"({"accounts": [], "authors": [)" + authors + "]}";
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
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
  const lv::ReportList& authors = model.list("超级列表框_大鱼号");
  while (authors.cell(kAuthors - 1, 3).empty()) std::this_thread::sleep_for(1ms);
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
