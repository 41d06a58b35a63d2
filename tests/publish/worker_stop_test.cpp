#include <gtest/gtest.h>

#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "core/gbk.hpp"
#include "publish/publisher.hpp"
#include "publish/workers_wiring.hpp"
#include "sandbox_fixture.hpp"
#include "slow_http_server.hpp"
#include "ui_state/control_names.hpp"

// Stopping a worker wherever it is: in a request, between the steps of a submission, in a wait. The stop
// ends the thread before its next request or list write, leaves no row half-written and no list locked.
namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::wait_until;

class NoBoxes : public MessageBoxes {
 public:
  void inform(const Text&) override {}
  bool ask(const Text&) override { return false; }
};

const char* const kLists[] = {ctl::超级列表框_大鱼号, ctl::超级列表框_等待发送, ctl::超级列表框_采集日志, ctl::超级列表框_发文日志};

std::vector<std::vector<Text>> snapshot(const WindowModel& model) {
  std::vector<std::vector<Text>> rows;
  for (const char* name : kLists) {
    const ReportList& list = model.list(name);
    for (int r = 0; r < list.row_count(); ++r) rows.push_back(list.row(r));
    rows.push_back({"--"});
  }
  return rows;
}

// Every row the workers wrote is whole: numbered in order, no cell missing, states from the known set.
void expect_rows_complete(const WindowModel& model, const std::string& context) {
  for (const char* name : {ctl::超级列表框_等待发送, ctl::超级列表框_采集日志, ctl::超级列表框_发文日志}) {
    const ReportList& list = model.list(name);
    for (int r = 0; r < list.row_count(); ++r) {
      const auto row = list.row(r);
      EXPECT_EQ(row[0], std::to_string(r + 1)) << name << " " << context;
      for (size_t c = 1; c < row.size(); ++c) EXPECT_FALSE(row[c].empty()) << name << " row " << r << " " << context;
    }
  }
  const ReportList& authors = model.list(ctl::超级列表框_大鱼号);
  for (int r = 0; r < authors.row_count(); ++r) {
    const Text state = authors.cell(r, 3);
    EXPECT_TRUE(state.empty() || state == G("正常") || state == G("失效")) << context;
  }
}

// After the stop returned nothing changes any more, and the lists take writes at once.
void expect_quiet_and_unlocked(WindowModel& model, const std::string& context) {
  const auto before = snapshot(model);
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(snapshot(model), before) << "a write after the stop, " << context;
  for (const char* name : kLists) {
    ReportList& list = model.list(name);
    const int row = list.append_row({"x"});
    EXPECT_GE(row, 0) << context;
    EXPECT_TRUE(list.remove_row(row)) << context;
  }
}

std::string scenario() {
  std::string authors;
  for (int a = 0; a < 4; ++a) {
    std::string articles;
    for (int i = 0; i < 8; ++i)
      articles += std::string(i ? "," : "") + R"({"title": "文章)" + std::to_string(a) + "-" + std::to_string(i) +
                  R"(", "age_minutes": 10, "paragraphs": ["一", "二"], "images": ["a.png", "b.png"]})";
    authors += std::string(a ? "," : "") + R"({"id": "author-)" + std::to_string(a) + R"(", "name": "N", "articles": [)" +
               articles + "]}";
  }
  return std::string(R"({"accounts": [)") + testing::kSandboxAccountJson + R"(], "authors": [)" + authors + "]}";
}

class WorkerStopTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    start_sandbox(scenario());
  }
  // The registry and the time source answer only after `delay`.
  void slow_plain_services(std::chrono::milliseconds delay) {
    slow_ = std::make_unique<testing::SlowHttpServer>(delay);
    ServiceConfig config = service_config();
    config.registry_base = slow_->base();
    config.time_url = slow_->base() + "/";
    set_service_config(config);
  }
  static void fill(WindowModel& model) {
    for (int a = 0; a < 4; ++a) model.list(ctl::超级列表框_大鱼号).append_numbered({"author-" + std::to_string(a), "N", ""});
    model.list(ctl::超级列表框_用户).append_numbered({"demo-user", testing::kSandboxCookie, ""});
    model.combo_add(ctl::组合框_用户, "demo-user");
    model.combo_select(ctl::组合框_用户, 0);
    model.set_text(ctl::编辑框_发文_上限, "100");
  }
  static std::chrono::milliseconds timed_stop(const std::function<void()>& stop) {
    const auto t0 = Clock::now();
    stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
  }

  std::unique_ptr<testing::SlowHttpServer> slow_;
  NoBoxes boxes_;
};

TEST_F(WorkerStopTest, CollectorStoppedAtManyPointsLeavesWholeRowsOnly) {
  if (IsSkipped()) return;
  slow_plain_services(40ms);  // every registry check waits: stops land in requests as well as between them
  for (const int after_ms : {0, 1, 3, 7, 15, 30, 60, 120, 250, 500, 900}) {
    WindowModel model;
    fill(model);
    Collector collector(model, WorkerPace{1h});
    collector.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    const auto took = timed_stop([&] { collector.stop(); });
    const std::string context = "stopped after " + std::to_string(after_ms) + " ms";
    EXPECT_LT(took, 1000ms) << context;
    EXPECT_FALSE(collector.running());
    expect_rows_complete(model, context);
    expect_quiet_and_unlocked(model, context);
    collector.start();  // it starts again after any stop
    EXPECT_TRUE(collector.running());
    collector.stop();
  }
}

TEST_F(WorkerStopTest, PublisherStoppedAtManyPointsLeavesWholeRowsOnly) {
  if (IsSkipped()) return;
  slow_plain_services(30ms);  // the registry and the time of every log row are slow to answer
  for (const int after_ms : {0, 2, 5, 10, 20, 40, 70, 110, 160, 230, 330, 480}) {
    WindowModel model;
    fill(model);
    model.set_text(ctl::编辑框_Cook, testing::kSandboxCookie);
    for (int i = 0; i < 6; ++i)
      append_article(model, {"T" + std::to_string(i), "2019-01-03T14:05:00.000", G("一*----*二"),
                             image_address("a.png") + "*----*" + image_address("b.png") + "*----*", ""});
    Collector collector(model, WorkerPace{1h});
    Publisher publisher(model, boxes_, collector, WorkerPace{20ms, 20ms});
    const int registered_before = slow_->requests_for("/get_article");
    publisher.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    const auto took = timed_stop([&] { publisher.stop(); });
    const std::string context = "stopped after " + std::to_string(after_ms) + " ms";
    EXPECT_LT(took, 1000ms) << context;
    expect_rows_complete(model, context);
    expect_quiet_and_unlocked(model, context);
    // Every post the platform accepted is recorded whole, wherever the stop fell: counted, marked,
    // logged and registered.
    int successes = 0;
    for (int r = 0; r < 6; ++r) {
      const Text state = model.list(kWaitingList).cell(r, kArticleState);
      EXPECT_TRUE(state == G("等待上传") || state == "SUCCESS") << to_utf8(state) << " " << context;
      successes += state == "SUCCESS";
    }
    EXPECT_EQ(publisher.published_count(), successes) << context;
    EXPECT_EQ(model.list(ctl::超级列表框_发文日志).row_count(), successes) << context;
    EXPECT_EQ(slow_->requests_for("/get_article") - registered_before, successes) << context;
  }
}

TEST_F(WorkerStopTest, StopInTheMiddleOfASlowRequestIsPrompt) {
  if (IsSkipped()) return;
  slow_plain_services(30s);
  WindowModel model;
  fill(model);
  Collector collector(model, WorkerPace{1h});
  collector.start();
  ASSERT_TRUE(wait_until([&] { return slow_->requests() >= 1; }));  // waiting for the registry
  EXPECT_LT(timed_stop([&] { collector.stop(); }), 500ms);

  model.set_text(ctl::编辑框_Cook, testing::kSandboxCookie);
  append_article(model, {"T", "2019-01-03T14:05:00.000", G("一"), image_address("a.png") + "*----*", ""});
  PublishSteps steps = platform_publish_steps();
  steps.register_title = [](const Text&) {};
  steps.title_known = nullptr;  // straight to the submission
  Publisher publisher(model, boxes_, collector, WorkerPace{20ms, 20ms}, steps);
  publisher.start();
  // Waiting for the network time: the one request here that is not a registry check (the collector's
  // abandoned checks may still arrive late).
  ASSERT_TRUE(wait_until([&] { return slow_->requests_for("/") > slow_->requests_for("/get_"); }));
  EXPECT_LT(timed_stop([&] { publisher.stop(); }), 500ms);
  // The post was accepted: the stop cut the time request short, and the log row has the local clock's time.
  EXPECT_EQ(model.list(kWaitingList).cell(0, kArticleState), "SUCCESS");
  ASSERT_EQ(model.list(ctl::超级列表框_发文日志).row_count(), 1);
  EXPECT_EQ(model.list(ctl::超级列表框_发文日志).cell(0, 3), "SUCCESS");
}

TEST_F(WorkerStopTest, ClosingTheWindowEndsBothWorkers) {
  if (IsSkipped()) return;
  slow_plain_services(30s);
  WindowModel model;
  fill(model);
  model.set_text(ctl::编辑框_Cook, testing::kSandboxCookie);
  append_article(model, {"T", "2019-01-03T14:05:00.000", G("一"), image_address("a.png") + "*----*", ""});
  Routes routes;
  wire_collect_and_publish(model, boxes_, routes);
  routes.start_collector();
  routes.start_publisher();
  EXPECT_TRUE(routes.collector_running() && routes.publisher_running());
  ASSERT_TRUE(wait_until([&] { return slow_->requests() >= 2; }));  // both are in slow requests
  EXPECT_LT(timed_stop(routes.stop_workers), 500ms);
  EXPECT_FALSE(routes.collector_running());
  EXPECT_FALSE(routes.publisher_running());
  expect_quiet_and_unlocked(model, "closed");
}

}  // namespace
}  // namespace lv
