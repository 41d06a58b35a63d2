// The status bar on screen while the real workers run: a collector pass against the sandbox, then a
// publisher that meets "过高" and the daily limit.
#include <QLabel>
#include <QTabWidget>

#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "feature_fixture.hpp"
#include "publish/publisher.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

using namespace std::chrono_literals;

const std::string kAuthorsScenario = std::string(R"json({"accounts": [
    {"user": "writer", "password": "secret", "screen_name": "测试作者", "session": "fixed-writer"}],
  "authors": [
    {"id": "author-a", "name": "A", "articles": [
      {"title": "新文章", "age_minutes": 60, "paragraphs": ["第一段"], "images": ["p0.png"]},
      {"title": "旧文章", "age_minutes": 3000, "paragraphs": ["x"], "images": ["p.png"]}]}]})json");

// Today at the given local hour: the calendar of now with another time of day, moved by the zone's offset.
SystemTime today_at(int hour, int minute) {
  const SystemTime real_now = std::chrono::system_clock::now();
  LocalDateTime t = to_local(real_now);
  const std::int64_t offset =
      calendar_seconds(t) - std::chrono::duration_cast<std::chrono::seconds>(real_now.time_since_epoch()).count();
  t.hour = hour;
  t.minute = minute;
  t.second = 0;
  return SystemTime(std::chrono::seconds(calendar_seconds(t) - offset));
}

class StatusBarWorkersTest : public testing::FeatureWindowTest {
 protected:
  void TearDown() override {
    set_fake_now(std::nullopt);
    sandbox().use_scenario(testing::kSandboxScenario);
    FeatureWindowTest::TearDown();
  }
  QString shown(const char* field) { return app_->window().status_field(field)->text(); }
  // Runs the event loop until the field shows `text`; notes every text it showed on the way.
  bool shows(const char* field, const QString& text, int ms = 15000) {
    return testing::wait_until(
        [&] {
          const QString now = shown(field);
          if (seen_.isEmpty() || seen_.back() != now) seen_ << now;
          return now == text || (text.endsWith(QLatin1Char('*')) && now.startsWith(text.chopped(1)));
        },
        ms);
  }
  QStringList seen_;
};

TEST_F(StatusBarWorkersTest, ThePassTheBackOffAndTheDailyLimitShowInTheStatusBar) {
  sandbox().use_scenario(kAuthorsScenario);
  model().list(ctl::超级列表框_大鱼号).append_numbered({"author-a", "", ""});
  model().set_text(ctl::编辑框_参考时间, "1440");
  EXPECT_EQ(shown(ctl::状态栏_采集), "采集：空闲");
  EXPECT_EQ(shown(ctl::状态栏_发文), "发文：空闲");

  Collector collector(model(), WorkerPace{1h});
  collector.start();
  ASSERT_TRUE(shows(ctl::状态栏_采集, "采集：等待中，下一轮 *")) << seen_.join(" | ").toStdString();
  app_->window().show();
  app_->window().tabs()->setCurrentIndex(2);
  snap(app_->window(), "status-bar-collector.png");
  EXPECT_EQ(model().list(ctl::超级列表框_等待发送).row_count(), 1);
  collector.stop();
  ASSERT_TRUE(shows(ctl::状态栏_采集, "采集：空闲"));

  // The publisher at 14:00: A goes out, B is refused for posting too often (a back-off of 30 minutes),
  // then the limit is lowered to what was posted today.
  set_fake_now(today_at(14, 0));
  model().list(ctl::超级列表框_等待发送).clear();
  for (const char* title : {"A", "B"}) {
    const int row = append_article(model(), {title, "2026-12-13T14:00:00.000+08:00", "c", "http://p/1.png*----*", ""});
    model().list(ctl::超级列表框_等待发送).set_checked(row, true);
  }
  model().set_checked(ctl::选择框_发布被选中, true);
  model().set_text(ctl::编辑框_发文_上限, "100");
  model().set_text(ctl::编辑框_发文_过高_延迟, "30");
  model().set_text(ctl::编辑框_发文_处理_延迟, "5");
  model().set_text(ctl::编辑框_Cook, "sessionid=fixed-writer");
  PublishSteps steps;
  steps.submit = [](const Text&, const Text& title, const Text&, const Text&, const CookieWriteBack&) {
    return title == "A" ? Text("SUCCESS") : G("ERROR:发文频率过高，请稍后再试");
  };
  steps.register_title = [](const Text&) {};
  steps.log_time = [] { return G("2026年12月13日14时0分"); };
  Publisher publisher(model(), *boxes_, collector, WorkerPace{20ms, 20ms}, steps);
  publisher.start();
  ASSERT_TRUE(shows(ctl::状态栏_发文, "发文：因“过高”暂停，14:30 继续")) << seen_.join(" | ").toStdString();
  EXPECT_EQ(shown(ctl::状态栏_错误), "文章“B”发布失败：发文频率过高，请稍后再试");
  app_->window().tabs()->setCurrentIndex(4);
  snap(app_->window(), "status-bar-publisher.png");
  ASSERT_TRUE(shows(ctl::状态栏_发文, "发文：今日已发 1/100，下一篇 14:05")) << seen_.join(" | ").toStdString();

  model().set_text(ctl::编辑框_发文_上限, "1");
  ASSERT_TRUE(shows(ctl::状态栏_发文, "发文：已达每日上限 1，7:00 重新开始")) << seen_.join(" | ").toStdString();
  EXPECT_FALSE(publisher.running());
  publisher.stop();
  collector.stop();
}

}  // namespace
}  // namespace lv
