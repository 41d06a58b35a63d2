#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../publish/wait_until.hpp"
#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "core/gbk.hpp"
#include "core/text.hpp"
#include "loopback_server.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "test_certificates.hpp"
#include "ui_state/control_names.hpp"

// The collector's checks running side by side: the lists must come out as the one-at-a-time walk writes
// them, and a stop must still end everything at once. The platform and the registry are servers of the
// test's own (no sandbox process), so this also runs under ThreadSanitizer.
namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::wait_until;

struct Article {
  std::string title;
  int age_minutes = 30;
  bool pictures = true;
};

// Per author, in the platform's order. Besides plain fresh articles: the rejections of each rule, and
// repeated titles whose fate depends on the rows the walk wrote before them.
const std::map<std::string, std::vector<Article>> kAuthors = {
    {"a1",
     {{"甲一"}, {"旧的", 3000}, {"建议标题"}, {"甲二"}, {"已登记标题"}, {"无图", 30, false}, {"甲三"}, {"甲一"},
      {"旧的"}, {"甲四"}, {"重复旧新", 3000}, {"重复旧新"}, {"甲五"}}},
    {"a2", {{"乙一"}, {"甲二"}, {"乙二", 5000}, {"乙三"}, {"建议标题"}, {"乙四"}, {"乙五"}, {"乙二"}}},
    {"a3", {}},
    {"a4", {{"丁一"}, {"丁二"}, {"丁三"}, {"丁四"}, {"丁五"}, {"丁六"}, {"丁七"}, {"丁八"}, {"丁九"}}},
};

// The created text as the platform writes it: UTC+8 with its offset.
std::string created_text(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t) + 8h;
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(secs)};
  const std::chrono::hh_mm_ss hms{secs - std::chrono::floor<std::chrono::days>(secs)};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.000+08:00", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return buf;
}

class CollectorParallelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    certs_ = test::make_test_certificates(dir_.path(), "Lumvarra Collector Test CA", "IP:127.0.0.1");
    platform_ = std::make_unique<test::LoopbackServer>(certs_.cert_file, certs_.key_file);
    const auto made = std::chrono::system_clock::now();
    platform_->route(R"(/contents/author/(\w+))", [this, made](const httplib::Request& req, httplib::Response& res) {
      const auto it = kAuthors.find(req.matches[1].str());
      if (it == kAuthors.end()) return res.set_content(R"({"code": 404})", "application/json");
      auto data = nlohmann::json::array();
      for (const Article& a : it->second) {
        auto images = nlohmann::json::array();
        if (a.pictures) images.push_back({{"url", "http://img.test/" + a.title + ".png"}});
        data.push_back({{"title", a.title},
                        {"created_at", created_text(made - std::chrono::minutes(a.age_minutes))},
                        {"body", {{"text", "<p>" + a.title + R"(</p><p class="imgbox"><!--{img:0}--></p><p>尾</p>)"},
                                  {"inner_imgs", images}}}});
      }
      res.set_content(nlohmann::json{{"data", data}}.dump(), "application/json");
    });
    platform_->route("/2/article/search_sug/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"data": [{"keyword": "别的"}, {"keyword": "建议标题"}]})", "application/json");
    });
    platform_->start();

    registry_.route("/get_verification", [this](const httplib::Request& req, httplib::Response& res) {
      const int now_in = ++in_flight_;
      for (int seen = max_in_flight_; now_in > seen && !max_in_flight_.compare_exchange_weak(seen, now_in);) {
      }
      ++requests_;
      const std::string key = req.get_param_value("title");
      // Answers come back out of order: each title is held a little differently.
      const auto hold = registry_delay_.load() + std::chrono::milliseconds(key[0] % 4);
      for (const auto until = Clock::now() + hold; Clock::now() < until && !closing_;)
        std::this_thread::sleep_for(1ms);
      --in_flight_;
      const std::string known = md5_hex(G("已登记标题"));
      res.set_content(key == known ? "存在" : "不存在", "text/plain; charset=utf-8");
    });
    registry_.start();
  }

  void TearDown() override {
    closing_ = true;
    set_service_config(ServiceConfig{});
  }

  void configure(int parallel) {
    ServiceConfig c;
    c.dayu_host = c.search_host = "127.0.0.1:" + std::to_string(platform_->port());
    c.registry_base = registry_.url("");
    c.ca_file = certs_.ca_file;
    c.collector_parallel = parallel;
    set_service_config(c);
  }

  static void fill(WindowModel& model) {
    for (const auto& [id, articles] : kAuthors) model.list(ctl::超级列表框_大鱼号).append_numbered({id, "N", ""});
  }

  static std::vector<std::vector<Text>> rows(const WindowModel& model, const char* list_name) {
    std::vector<std::vector<Text>> out;
    const ReportList& list = model.list(list_name);
    for (int r = 0; r < list.row_count(); ++r) out.push_back(list.row(r));
    return out;
  }

  // One whole pass at the given width: both lists as it left them.
  std::pair<std::vector<std::vector<Text>>, std::vector<std::vector<Text>>> one_pass(int parallel) {
    configure(parallel);
    WindowModel model;
    fill(model);
    Collector collector(model, WorkerPace{1h});
    collector.start();
    // The pass is over when the collector starts its wait.
    EXPECT_TRUE(wait_until([&] { return model.text(ctl::状态栏_采集).rfind(G("采集：等待中"), 0) == 0; }));
    collector.stop();
    return {rows(model, ctl::超级列表框_等待发送), rows(model, ctl::超级列表框_采集日志)};
  }

  test::TempDir dir_;
  test::TestCertificates certs_;
  std::unique_ptr<test::LoopbackServer> platform_;
  test::LoopbackServer registry_;
  std::atomic<std::chrono::milliseconds> registry_delay_{0ms};
  std::atomic<int> in_flight_{0}, max_in_flight_{0}, requests_{0};
  std::atomic<bool> closing_{false};
};

// Titles (and reasons of log rows) joined in one line, readable in a failure message.
std::string titles_of(const std::vector<std::vector<Text>>& rows) {
  std::string out;
  for (const auto& r : rows) out += (out.empty() ? "" : ", ") + to_utf8(r[1]) + (r.size() == 4 ? " " + to_utf8(r[3]) : "");
  return out;
}

TEST_F(CollectorParallelTest, EveryWidthWritesTheRowsOfTheOneAtATimeWalk) {
  registry_delay_ = 3ms;
  const auto [waiting, log] = one_pass(1);
  // The walk itself: repeated titles are judged against the rows written before them.
  EXPECT_EQ(titles_of(waiting), "甲一, 甲二, 甲三, 甲四, 甲五, 乙一, 乙三, 乙四, 乙五, 丁一, 丁二, 丁三, 丁四, 丁五, 丁六, 丁七, 丁八, 丁九");
  EXPECT_EQ(titles_of(log), "旧的 不符合参考时间, 建议标题 不符合参考时间, 已登记标题 文章重复, 重复旧新 不符合参考时间, "
                            "乙二 不符合参考时间, 建议标题 不符合参考时间");
  for (const int parallel : {2, 4}) {
    max_in_flight_ = 0;
    const auto [w, l] = one_pass(parallel);
    EXPECT_EQ(w, waiting) << parallel;
    EXPECT_EQ(l, log) << parallel;
    EXPECT_GT(max_in_flight_, 1) << parallel;  // the checks did overlap
    EXPECT_LE(max_in_flight_, parallel);
  }
}

class CollectorStopTest : public CollectorParallelTest, public ::testing::WithParamInterface<int> {};

TEST_P(CollectorStopTest, ChecksInFlightAreAbandonedAtOnce) {
  const int parallel = GetParam();
  registry_delay_ = 20s;
  configure(parallel);
  WindowModel model;
  fill(model);
  Collector collector(model, WorkerPace{1h});
  collector.start();
  ASSERT_TRUE(wait_until([&] { return in_flight_ == parallel; }));  // a1's fresh articles, `parallel` at once
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(max_in_flight_, parallel);
  const auto t0 = Clock::now();
  collector.stop();
  EXPECT_LT(Clock::now() - t0, 500ms);
  EXPECT_FALSE(collector.running());
  // The first fresh article was still being checked: nothing of a1 reached the waiting list.
  EXPECT_EQ(model.list(kWaitingList).row_count(), 0);
  EXPECT_EQ(titles_of(rows(model, ctl::超级列表框_采集日志)), "");
  EXPECT_EQ(model.text(ctl::状态栏_采集), G("采集：空闲"));
}

TEST_P(CollectorStopTest, StoppedAtAnyPointLeavesAPrefixOfTheWalksRows) {
  const int parallel = GetParam();
  registry_delay_ = 4ms;
  const auto [waiting, log] = one_pass(1);
  configure(parallel);
  for (const int after_ms : {0, 2, 5, 10, 20, 40, 80, 160}) {
    WindowModel model;
    fill(model);
    Collector collector(model, WorkerPace{1h});
    collector.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    collector.stop();
    const std::string context = "parallel " + std::to_string(parallel) + ", stopped after " + std::to_string(after_ms);
    const auto w = rows(model, ctl::超级列表框_等待发送);
    const auto l = rows(model, ctl::超级列表框_采集日志);
    ASSERT_LE(w.size(), waiting.size()) << context;
    ASSERT_LE(l.size(), log.size()) << context;
    EXPECT_TRUE(std::equal(w.begin(), w.end(), waiting.begin())) << context;
    EXPECT_TRUE(std::equal(l.begin(), l.end(), log.begin())) << context;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rows(model, ctl::超级列表框_等待发送), w) << "written after the stop, " << context;
    EXPECT_EQ(rows(model, ctl::超级列表框_采集日志), l) << "written after the stop, " << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, CollectorStopTest, ::testing::Values(1, 4));

}  // namespace
}  // namespace lv
