#include <gtest/gtest.h>

#include "../publish/sandbox_fixture.hpp"
#include <fstream>
#include <mutex>
#include <sstream>

#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "collect/collector_time.hpp"
#include "core/activity_log.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "net/title_registry.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

using testing::wait_until;

const std::string kScenario = std::string(R"({"accounts": [)") + testing::kSandboxAccountJson + R"(],
  "authors": [
    {"id": "author-a", "name": "A", "articles": [
      {"title": "新文章", "age_minutes": 60, "paragraphs": ["第一段", "第二段"], "images": ["p0.png", "p1.png"]},
      {"title": "旧文章", "age_minutes": 1500, "paragraphs": ["x"], "images": ["p.png"]},
      {"title": "建议文章", "age_minutes": 30, "suggested": true, "paragraphs": ["x"], "images": ["p.png"]},
      {"title": "已登记文章", "age_minutes": 30, "paragraphs": ["x"], "images": ["p.png"]},
      {"title": "无图文章", "age_minutes": 30, "paragraphs": ["x"]},
      {"title": "空正文", "age_minutes": 30, "body": "<p></p><!--{img:0}-->", "images": ["p.png"]}
    ]},
    {"id": "author-empty", "name": "E", "articles": []}
  ]})";

class CollectorSandboxTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    start_sandbox(kScenario);
    if (IsSkipped() || HasFatalFailure()) return;
    register_title(G("已登记文章"));
    ReportList& authors = model_.list(ctl::超级列表框_大鱼号);
    for (const char* id : {"author-a", "author-missing", "author-empty"}) authors.append_numbered({id, "", ""});
  }

  // The pass is over once the last author has its state.
  bool first_pass_done() const { return !model_.list(ctl::超级列表框_大鱼号).cell(2, 3).empty(); }

  WindowModel model_;
};

TEST_F(CollectorSandboxTest, OnePassAppliesEveryRuleInOrder) {
  Collector collector(model_, WorkerPace{std::chrono::hours(1)});
  collector.start();
  ASSERT_TRUE(wait_until([&] { return first_pass_done(); }));
  collector.stop();

  const ReportList& authors = model_.list(ctl::超级列表框_大鱼号);
  EXPECT_EQ(authors.cell(0, 3), G("正常"));
  EXPECT_EQ(authors.cell(1, 3), G("失效"));  // unknown to the platform
  EXPECT_EQ(authors.cell(2, 3), G("失效"));  // no articles

  // Rejections, in the platform's order, with their reasons; the article without pictures and the one
  // whose body is empty once cleaned leave no trace; nothing is logged for the collected one.
  const ReportList& log = model_.list(ctl::超级列表框_采集日志);
  ASSERT_EQ(log.row_count(), 3);
  const std::int64_t now_secs = seconds_of_thirteen_digit(thirteen_digit_time(now()));
  const struct {
    const char* title;
    const char* reason;
    int age_minutes;
  } logged[] = {{"旧文章", "不符合参考时间", 1500}, {"建议文章", "不符合参考时间", 30}, {"已登记文章", "文章重复", 30}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(log.cell(r, 0), std::to_string(r + 1));
    EXPECT_EQ(log.cell(r, 1), G(logged[r].title));
    EXPECT_EQ(log.cell(r, 3), G(logged[r].reason));
    EXPECT_EQ(log.cell(r, 2).size(), 10u);
    EXPECT_NEAR(std::stoll(log.cell(r, 2)), now_secs - logged[r].age_minutes * 60, 10);
  }

  const ReportList& waiting = model_.list(ctl::超级列表框_等待发送);
  ASSERT_EQ(waiting.row_count(), 1);
  const auto row = waiting.row(0);
  EXPECT_EQ(row[0], "1");
  EXPECT_EQ(row[1], G("新文章"));
  EXPECT_NEAR(article_seconds(row[2]), now_secs - 60 * 60, 10);  // the creation time as the platform sent it
  EXPECT_NE(row[2].find('T'), std::string::npos);
  EXPECT_EQ(row[3], G("第一段*----*第二段"));  // the second picture is a text image: no mark
  EXPECT_EQ(row[4], image_address("p0.png") + "*----*" + image_address("p1.png") + "*----*");
  EXPECT_EQ(row[5], G("等待上传"));
  EXPECT_FALSE(waiting.checked(0));
}

TEST_F(CollectorSandboxTest, EveryPassLogsRejectionsAgainAndAWaitingTitleIsNotTakenTwice) {
  // Ten "minutes" of 5 ms between passes.
  Collector collector(model_, WorkerPace{std::chrono::milliseconds(5)});
  collector.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_采集日志).row_count() >= 6; }));
  collector.stop();
  const ReportList& log = model_.list(ctl::超级列表框_采集日志);
  for (int r = 3; r < 6; ++r) EXPECT_EQ(log.cell(r, 1), log.cell(r - 3, 1));
  // A collected article is not logged, but the next passes see it waiting and leave it at one row.
  ASSERT_EQ(model_.list(ctl::超级列表框_等待发送).row_count(), 1);
  EXPECT_EQ(model_.list(ctl::超级列表框_等待发送).cell(0, 1), G("新文章"));
}

TEST_F(CollectorSandboxTest, ReferenceWindowIsReadForEveryArticle) {
  model_.set_text(ctl::编辑框_参考时间, "abc");  // not a number: 0 minutes, only the current second passes
  Collector collector(model_, WorkerPace{std::chrono::hours(1)});
  collector.start();
  ASSERT_TRUE(wait_until([&] { return first_pass_done(); }));
  collector.stop();
  const ReportList& log = model_.list(ctl::超级列表框_采集日志);
  ASSERT_EQ(log.row_count(), 6);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(log.cell(r, 3), G("不符合参考时间")) << r;
  EXPECT_EQ(model_.list(ctl::超级列表框_等待发送).row_count(), 0);
}

TEST_F(CollectorSandboxTest, ButtonsFollowTheWorkerAndASecondStartIsIgnored) {
  Collector collector(model_, WorkerPace{std::chrono::hours(1)});
  EXPECT_TRUE(model_.enabled(ctl::按钮_启动_监控));
  EXPECT_FALSE(model_.enabled(ctl::按钮_终止_监控));
  collector.start();
  EXPECT_FALSE(model_.enabled(ctl::按钮_启动_监控));
  EXPECT_TRUE(model_.enabled(ctl::按钮_终止_监控));
  ASSERT_TRUE(wait_until([&] { return first_pass_done(); }));
  collector.start();  // the 7 o'clock start while it runs: no second worker, no new pass
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(model_.list(ctl::超级列表框_采集日志).row_count(), 3);
  EXPECT_TRUE(collector.running());
  collector.stop();
  EXPECT_FALSE(collector.running());
  EXPECT_TRUE(model_.enabled(ctl::按钮_启动_监控));
  EXPECT_FALSE(model_.enabled(ctl::按钮_终止_监控));
}

TEST_F(CollectorSandboxTest, StatusBarAndActivityLogFollowThePass) {
  ActivityLog::instance().open((dir_ / "logs").string());
  std::mutex mutex;
  std::vector<std::string> shown;  // every status text the collector set, in order (UTF-8)
  model_.set_listener([&](const std::string& name) {
    if (name != ctl::状态栏_采集 && name != ctl::状态栏_错误) return;
    std::lock_guard lock(mutex);
    shown.push_back((name == ctl::状态栏_错误 ? "error " : "") + to_utf8(model_.text(name)));
  });
  Collector collector(model_, WorkerPace{std::chrono::hours(1)});
  EXPECT_EQ(model_.text(ctl::状态栏_采集), G("采集：空闲"));
  // The next pass is ten "minutes" of an hour after the end of this one.
  const auto next_pass = [] {
    const LocalDateTime next = to_local(now() + std::chrono::hours(10));
    char text[64];
    std::snprintf(text, sizeof text, "采集：等待中，下一轮 %02d:%02d", next.hour, next.minute);
    return std::string(text);
  };
  const std::string next_early = next_pass();
  collector.start();
  ASSERT_TRUE(wait_until([&] { return model_.text(ctl::状态栏_采集).rfind(G("采集：等待中"), 0) == 0; }));
  const std::string next_late = next_pass();
  collector.stop();
  model_.set_listener(nullptr);
  ActivityLog::instance().close();

  const std::vector<std::string> expected = {
      "采集：空闲",
      "采集：第1轮，作者 1/3，已添加 0 篇，已拒绝 0 篇",
      "采集：第1轮，作者 1/3，已添加 1 篇，已拒绝 0 篇",  // 新文章
      "采集：第1轮，作者 1/3，已添加 1 篇，已拒绝 1 篇",  // 旧文章
      "采集：第1轮，作者 1/3，已添加 1 篇，已拒绝 2 篇",  // 建议文章
      "采集：第1轮，作者 1/3，已添加 1 篇，已拒绝 3 篇",  // 已登记文章
      "采集：第1轮，作者 2/3，已添加 1 篇，已拒绝 3 篇",
      "error 大鱼号平台答复错误（404），作者“author-missing”的文章没有取到",
      "采集：第1轮，作者 3/3，已添加 1 篇，已拒绝 3 篇",
      "next pass",
      "采集：空闲",
  };
  std::lock_guard lock(mutex);
  ASSERT_EQ(shown.size(), expected.size());
  EXPECT_TRUE(shown[9] == next_early || shown[9] == next_late) << shown[9];
  shown[9] = "next pass";  // the minute may have turned in between
  EXPECT_EQ(shown, expected);

  // One line per event, after the time stamp.
  std::ifstream file(dir_ / "logs" / "lumvarra.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line.substr(std::min<size_t>(line.size(), 20)));
  const std::vector<std::string> events = {
      "[采集] 采集已启动",
      "[采集] 第1轮开始，作者 3 个",
      "[采集] 已采集“新文章”",
      "[采集] 已拒绝“旧文章”：不符合参考时间（超出参考时间）",
      "[采集] 已拒绝“建议文章”：不符合参考时间（标题是搜索建议）",
      "[采集] 已拒绝“已登记文章”：文章重复（标题已登记）",
      "[采集] 大鱼号平台答复错误（404），作者“author-missing”的文章没有取到",
      "[采集] 作者“author-empty”没有文章，标为失效",
      "[采集] 第1轮结束：作者 3 个，已添加 1 篇，已拒绝 3 篇，跳过 2 篇",  // no pictures, empty body
      "[采集] 采集已停止",
  };
  EXPECT_EQ(lines, events);
}

}  // namespace
}  // namespace lv
