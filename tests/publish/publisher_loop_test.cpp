/*
 * Drives Publisher's posting loop against a FakePlatform, whose per-test answer function decides
 * each submission's result and records every call, plus a WindowModel holding the waiting list,
 * the log list and the controls. A Collector with no authors only waits, and a shortened
 * WorkerPace makes each configured minute 20 ms. Each test ticks or adds rows, starts the
 * publisher, waits with wait_until for a visible effect, then stops it and checks rows, log rows,
 * counters, status texts and saved cookies. The covered behaviour includes the posting order,
 * duplicate titles, refusals and lost logins, the daily limit and back-off timing, cookie
 * write-back, the activity log, a stop that races an acceptance, and the hour timer.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "collect/article_store.hpp"
#include "core/activity_log.hpp"
#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "core/text.hpp"
#include "core/stop.hpp"
#include "editor/synonyms.hpp"
#include "publish/publisher.hpp"
#include "wait_until.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::wait_until;

// ask always answers no, so any question the publisher puts to the user is declined; every text is
// kept in order.
class RecordingBoxes : public MessageBoxes {
 public:
  void inform(const Text& m) override { messages.push_back(m); }
  bool ask(const Text& m) override {
    messages.push_back(m);
    return false;
  }
  std::vector<Text> messages;
};

// The platform as the loop sees it: results per title ("SUCCESS" unless told), every call recorded.
class FakePlatform {
 public:
  // One recorded call, stamped with the time it arrived so tests can measure gaps between
  // submissions.
  struct Submission {
    Text cookie, title, content, images;
    Clock::time_point at;
  };
  // Replaceable per test. It runs before the call is recorded and outside the lock, so an answer
  // may change the model or wait for a stop while count() still leaves the current call out.
  std::function<Text(const Submission&, const CookieWriteBack&)> answer = [](const Submission&, const CookieWriteBack&) {
    return Text("SUCCESS");
  };

  // The returned steps capture this object, so the FakePlatform must outlive any publisher that
  // uses them.
  PublishSteps steps() {
    PublishSteps s;
    s.submit = [this](const Text& cookie, const Text& title, const Text& content, const Text& images,
                      const CookieWriteBack& write_back) {
      // Recording happens only after answer returns, so waiting on count() also waits for the
      // answer's side effects.
      Submission sub{cookie, title, content, images, Clock::now()};
      const Text result = answer(sub, write_back);
      std::lock_guard lock(mutex_);
      submissions_.push_back(sub);
      return result;
    };
    s.register_title = [this](const Text& title) {
      std::lock_guard lock(mutex_);
      registered_.push_back(title);
    };
    // A fixed log time makes the publish log rows comparable exactly.
    s.log_time = [] { return G("2019年1月3日14时5分"); };
    return s;
  }
  // Returns a copy taken under the lock, because the publisher thread appends while tests read.
  std::vector<Submission> submissions() {
    std::lock_guard lock(mutex_);
    return submissions_;
  }
  std::vector<Text> titles() {
    std::vector<Text> t;
    for (const auto& s : submissions()) t.push_back(s.title);
    return t;
  }
  std::vector<Text> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  size_t count() { return submissions().size(); }

 private:
  std::mutex mutex_;
  std::vector<Submission> submissions_;
  std::vector<Text> registered_;
};

// A local date-time of today's calendar at the given hour, as the clock's time point.
SystemTime local_time_at(int hour, int minute) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  // A value of -1 lets mktime decide daylight saving for the chosen hour.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class PublisherLoopTest : public ::testing::Test {
 protected:
  // Defaults for every fixture test: a daily limit of 100, a back-off of 30, no pass wait, the
  // cookie field "sid=1" and the first account chosen in the combo.
  void SetUp() override {
    model_.set_text(ctl::编辑框_发文_上限, "100");
    model_.set_text(ctl::编辑框_发文_过高_延迟, "30");
    model_.set_text(ctl::编辑框_发文_处理_延迟, "");
    model_.set_text(ctl::编辑框_Cook, "sid=1");
    model_.combo_add(ctl::组合框_用户, "alice");
    model_.combo_select(ctl::组合框_用户, 0);
  }
  void TearDown() override { set_fake_now(std::nullopt); }

  // Each row gets the same collected time, a body made of the title followed by 正文, and one image
  // address ending in the separator. The returned row index lets a test tick the row and read its
  // state.
  int add_article(const Text& title, bool ticked = false, const Text& state = Text()) {
    const int row = append_article(model_, {title, "2019-01-03T14:05:00.000", title + G("正文"), "http://p/1.png*----*", state});
    model_.list(kWaitingList).set_checked(row, ticked);
    return row;
  }
  Text state(int row) const { return model_.list(kWaitingList).cell(row, kArticleState); }

  WindowModel model_;
  RecordingBoxes boxes_;
  FakePlatform platform_;
  // A "minute" of 20 ms; the idle pause shortened alike.
  WorkerPace pace_{20ms, 20ms};
  Collector collector_{model_, pace_};  // no authors: it only waits
};

TEST_F(PublisherLoopTest, TickedModePostsTickedRowsInListOrder) {
  model_.set_checked(ctl::选择框_发布被选中, true);
  add_article("A");
  add_article("B", true);
  add_article("C");
  add_article("D", true);
  add_article("E", true, "ERROR:old");  // only "等待上传" is ever posted
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_发文日志).row_count() == 2; }));
  std::this_thread::sleep_for(100ms);  // further passes find nothing more
  publisher.stop();

  EXPECT_EQ(platform_.titles(), (std::vector<Text>{"B", "D"}));
  EXPECT_EQ(platform_.submissions()[0].cookie, "sid=1");
  EXPECT_EQ(state(0), G("等待上传"));
  EXPECT_EQ(state(1), "SUCCESS");
  EXPECT_EQ(state(2), G("等待上传"));
  EXPECT_EQ(state(3), "SUCCESS");
  EXPECT_EQ(state(4), "ERROR:old");
  const ReportList& log = model_.list(ctl::超级列表框_发文日志);
  // Log rows are numbered from 1 in the order the articles were posted.
  EXPECT_EQ(log.row(0), (std::vector<Text>{"1", "B", G("2019年1月3日14时5分"), "SUCCESS"}));
  EXPECT_EQ(log.row(1), (std::vector<Text>{"2", "D", G("2019年1月3日14时5分"), "SUCCESS"}));
  EXPECT_EQ(publisher.published_count(), 2);
  EXPECT_EQ(model_.text(ctl::标签_当前已发), G("当前已发： 2 篇"));
  // Only titles that were accepted are registered.
  EXPECT_EQ(platform_.registered(), (std::vector<Text>{"B", "D"}));
}

TEST_F(PublisherLoopTest, RandomModePostsEveryWaitingRowExactlyOnce) {
  std::vector<Text> titles;
  // With 12 rows, list order is one of 12! = 479001600 possible orders, so the inequality check
  // below fails only by a very remote chance.
  for (int i = 0; i < 12; ++i) titles.push_back("T" + std::to_string(i)), add_article(titles.back());
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return platform_.count() == titles.size(); }));
  std::this_thread::sleep_for(100ms);
  publisher.stop();
  auto posted = platform_.titles();
  EXPECT_NE(posted, titles) << "random mode posted in list order";
  std::sort(posted.begin(), posted.end());
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(posted, titles);  // each once: a posted row is never drawn into a submission again
}

TEST_F(PublisherLoopTest, ATitleAlreadyPostedOrRegisteredIsNeverSubmittedAgain) {
  // A is collected twice (the second copy arrives after the first was posted), K is known to the
  // registry already. Only the first A goes out; the copies are marked and never retried.
  model_.set_checked(ctl::选择框_发布被选中, true);
  add_article("A", true);
  add_article("K", true);
  add_article("B", true);
  std::vector<Text> asked;
  PublishSteps steps = platform_.steps();
  steps.title_known = [&](const Text& title) {
    asked.push_back(title);
    // K is reported as known, so it is marked instead of being submitted.
    return title == "K";
  };
  platform_.answer = [this](const FakePlatform::Submission& s, const CookieWriteBack&) {
    // While B is being posted, a second copy of A is appended as row 3.
    if (s.title == "B") add_article("A", true);
    return Text("SUCCESS");
  };
  Publisher publisher(model_, boxes_, collector_, pace_, steps);
  publisher.start();
  // Waits until the copy of A in row 3 has been marked.
  ASSERT_TRUE(wait_until([&] { return state(3) == G("ERROR:标题已发布"); }));
  std::this_thread::sleep_for(100ms);  // further passes post nothing more
  publisher.stop();

  EXPECT_EQ(platform_.titles(), (std::vector<Text>{"A", "B"}));
  EXPECT_EQ(state(0), "SUCCESS");
  EXPECT_EQ(state(1), G("ERROR:标题已发布"));
  EXPECT_EQ(state(2), "SUCCESS");
  EXPECT_EQ(publisher.published_count(), 2);
  // The copy of A is caught by the run's own memory, before the registry is asked.
  EXPECT_EQ(asked, (std::vector<Text>{"A", "K", "B"}));
}

TEST_F(PublisherLoopTest, RefusalStaysInRowAndLogAndIsNotRetried) {
  platform_.answer = [](const FakePlatform::Submission&, const CookieWriteBack&) { return Text("ERROR:nope"); };
  add_article("A");
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 1; }));
  std::this_thread::sleep_for(100ms);
  publisher.stop();
  EXPECT_EQ(platform_.count(), 1u);
  EXPECT_EQ(state(0), "ERROR:nope");
  EXPECT_EQ(model_.list(ctl::超级列表框_发文日志).cell(0, 3), "ERROR:nope");
  EXPECT_EQ(publisher.published_count(), 0);
  EXPECT_TRUE(platform_.registered().empty());
}

TEST_F(PublisherLoopTest, ALoginThatIsGoneStopsThePublisherWithoutLosingRows) {
  // The platform refuses everything but the first post; the account request answers as given for
  // the check before the first submission and for each refusal after it.
  const AccountAnswer live{true, "alice"}, gone{true, ""}, silent{false, ""};
  const struct {
    const char* name;
    std::vector<AccountAnswer> answers;  // the last one repeats
    size_t submitted;                    // before the publisher stopped (or within the wait)
    bool stops;
    std::vector<const char*> states;
  } cases[] = {
      {"gone from the start", {gone}, 0, true, {"等待上传", "等待上传", "等待上传"}},
      {"gone after the first post", {live, gone}, 2, true, {"SUCCESS", "等待上传", "等待上传"}},
      {"live account refused", {live}, 3, false, {"SUCCESS", "ERROR:用户未登录", "ERROR:用户未登录"}},
  };
  for (const auto& c : cases) {
    WindowModel model;
    model.set_text(ctl::编辑框_发文_上限, "100");
    model.set_text(ctl::编辑框_Cook, "sid=1");
    model.list(ctl::超级列表框_用户).append_numbered({"alice", "sid=1", ""});
    model.combo_add(ctl::组合框_用户, "alice");
    model.combo_select(ctl::组合框_用户, 0);
    model.set_checked(ctl::选择框_发布被选中, true);
    for (const char* title : {"A", "B", "C"}) model.list(kWaitingList).set_checked(append_article(model, {title, "", "x", "u*----*", ""}), true);
    FakePlatform platform;
    platform.answer = [&](const FakePlatform::Submission& s, const CookieWriteBack&) {
      return s.title == "A" ? Text("SUCCESS") : G("ERROR:用户未登录");
    };
    PublishSteps steps = platform.steps();
    std::atomic<size_t> asked{0};
    steps.account_name = [&](const Text& cookie) {
      EXPECT_EQ(cookie, "sid=1");
      // Answers are taken in call order, and the index is clamped so the last answer repeats.
      return c.answers[std::min(asked++, c.answers.size() - 1)];
    };
    RecordingBoxes boxes;
    Collector collector(model, pace_);
    Publisher publisher(model, boxes, collector, pace_, steps);
    publisher.start();
    // When the login is gone, the publisher stops by itself, re-enables its start button, shows
    // one message and the error text, and clears the cookie field.
    if (c.stops) {
      ASSERT_TRUE(wait_until([&] { return !publisher.running(); })) << c.name;
      EXPECT_TRUE(model.enabled(ctl::按钮_启动_发文)) << c.name;
      EXPECT_EQ(boxes.messages.size(), 1u) << c.name;
      EXPECT_EQ(model.text(ctl::状态栏_错误), G("账号“alice”登录已失效，请重新登录")) << c.name;
      EXPECT_EQ(model.text(ctl::编辑框_Cook), "") << c.name;  // the next start takes the account's new cookie
    } else {
      ASSERT_TRUE(wait_until([&] { return platform.count() == c.submitted; })) << c.name;
      std::this_thread::sleep_for(100ms);
      EXPECT_TRUE(publisher.running()) << c.name;
      EXPECT_TRUE(boxes.messages.empty()) << c.name;
      publisher.stop();
    }
    EXPECT_EQ(platform.count(), c.submitted) << c.name;
    for (int r = 0; r < 3; ++r) EXPECT_EQ(model.list(kWaitingList).cell(r, kArticleState), G(c.states[r])) << c.name << " " << r;
    // Every submission leaves one log row, including a refused one whose article row is kept
    // waiting.
    EXPECT_EQ(model.list(ctl::超级列表框_发文日志).row_count(), static_cast<int>(c.submitted)) << c.name;
  }
}

TEST_F(PublisherLoopTest, ARefusalThatCannotBeJudgedKeepsTheRowForTheNextPass) {
  // The account request gets no answer (the network is down): nothing is marked, the loop goes on,
  // and the row is posted once the platform takes it.
  add_article("A");
  std::atomic<int> refusals{0};
  platform_.answer = [&](const FakePlatform::Submission&, const CookieWriteBack&) {
    return ++refusals <= 2 ? Text("ERROR:") : Text("SUCCESS");
  };
  PublishSteps steps = platform_.steps();
  // A default AccountAnswer is the "no answer" case. The first two submissions are refused with a
  // bare "ERROR:", the third succeeds, which makes three submissions in all.
  steps.account_name = [](const Text&) { return AccountAnswer{}; };
  Publisher publisher(model_, boxes_, collector_, pace_, steps);
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return state(0) == "SUCCESS"; }));
  publisher.stop();
  EXPECT_EQ(platform_.count(), 3u);
  EXPECT_TRUE(boxes_.messages.empty());
}

TEST_F(PublisherLoopTest, ResultGoesOnlyToTheRowThatStillHoldsThePostedArticle) {
  // While A is being posted the list is refilled (a category change) and B takes A's row. A's result
  // must not mark B, which is posted in its own turn.
  add_article("A");
  platform_.answer = [this](const FakePlatform::Submission& s, const CookieWriteBack&) {
    if (s.title != "A") return Text("ERROR:b");
    // Inside A's submission the list is emptied and B takes row 0.
    model_.list(kWaitingList).clear();
    add_article("B");
    return Text("SUCCESS");
  };
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 2; }));
  publisher.stop();
  EXPECT_EQ(platform_.titles(), (std::vector<Text>{"A", "B"}));
  // Row 0 shows B's own refusal, not A's SUCCESS.
  EXPECT_EQ(state(0), "ERROR:b");
  EXPECT_EQ(model_.list(ctl::超级列表框_发文日志).cell(0, 3), "SUCCESS");  // A's submission is still logged
}

TEST_F(PublisherLoopTest, DailyLimitStopsBothWorkers) {
  const struct {
    const char* limit;
    size_t posted;
  } cases[] = {{"", 0}, {"0", 0}, {"2", 2}, {"２", 2}};  // full-width digits count
  for (const auto& c : cases) {
    WindowModel model;
    model.set_text(ctl::编辑框_发文_上限, G(c.limit));
    model.set_text(ctl::编辑框_Cook, "sid=1");
    model.combo_add(ctl::组合框_用户, "alice");
    model.combo_select(ctl::组合框_用户, 0);
    for (int i = 0; i < 4; ++i) append_article(model, {"T" + std::to_string(i), "", "x", "u*----*", ""});
    FakePlatform platform;
    Collector collector(model, pace_);
    Publisher publisher(model, boxes_, collector, pace_, platform.steps());
    collector.start();
    publisher.start();
    // Reaching the limit ends both workers, and their buttons return to the idle state.
    ASSERT_TRUE(wait_until([&] { return !publisher.running(); })) << c.limit;
    ASSERT_TRUE(wait_until([&] { return !collector.running(); })) << c.limit;
    EXPECT_EQ(platform.count(), c.posted) << c.limit;
    EXPECT_TRUE(model.enabled(ctl::按钮_启动_发文));
    EXPECT_FALSE(model.enabled(ctl::按钮_终止_发文));
    EXPECT_TRUE(model.enabled(ctl::按钮_启动_监控));
    EXPECT_FALSE(model.enabled(ctl::按钮_终止_监控));
  }
}

TEST_F(PublisherLoopTest, ALimitLoweredBelowTheDaysCountLetsTheLoopGoOn) {
  // Two posted today; the user then lowers the limit to 1. The limit is met only by equality, so the
  // loop never meets it again until the count is reset, and goes on posting.
  model_.set_checked(ctl::选择框_发布被选中, true);
  add_article("A", true);
  add_article("B", true);
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  collector_.start();
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return publisher.published_count() == 2; }));
  // The day's count is already 2, above the new limit of 1, so the equality check can never hold.
  model_.set_text(ctl::编辑框_发文_上限, "1");
  add_article("C", true);
  add_article("D", true);
  ASSERT_TRUE(wait_until([&] { return publisher.published_count() == 4; }));
  EXPECT_TRUE(publisher.running());
  EXPECT_TRUE(collector_.running());
  publisher.stop();
  collector_.stop();
  EXPECT_EQ(platform_.titles(), (std::vector<Text>{"A", "B", "C", "D"}));
}

TEST_F(PublisherLoopTest, TooFrequentRefusalBacksOffEveryTurnUntilTheNextSubmission) {
  // Back-off of 5 "minutes" = 100 ms. X and Y are done; A is refused for posting too often; B arrives
  // meanwhile. After A the turn waits; the next pass waits at X, Y and A again (the last result still
  // says "过高"), and only then reaches B.
  model_.set_checked(ctl::选择框_发布被选中, true);
  model_.set_text(ctl::编辑框_发文_过高_延迟, "5");
  add_article("X", true, "SUCCESS");
  add_article("Y", true, "SUCCESS");
  add_article("A", true);
  platform_.answer = [this](const FakePlatform::Submission& s, const CookieWriteBack&) {
    if (s.title != "A") return Text("SUCCESS");
    add_article("B", true);
    return G("ERROR:发文频率过高，请稍后再试");
  };
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 2; }));
  publisher.stop();
  const auto subs = platform_.submissions();
  // The gap between A's submission and B's spans four back-offs of 100 ms: one after A, then one
  // each at X, Y and A in the next pass, 400 ms in all. The 10 ms margin allows for timer slack.
  const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(subs[1].at - subs[0].at);
  EXPECT_GE(gap.count(), 4 * 100 - 10) << "one back-off after A, then one per row of the next pass";
  EXPECT_LT(gap.count(), 4 * 100 + 1500);
  EXPECT_EQ(state(2), G("ERROR:发文频率过高，请稍后再试"));
}

TEST_F(PublisherLoopTest, TheStatusBarTellsWhatThePublisherDoesAndWaitsFor) {
  // The clock stands at 14:00: a back-off of 30 minutes ends at 14:30, a pass wait of 5 at 14:05.
  set_fake_now(local_time_at(14, 0));
  model_.set_checked(ctl::选择框_发布被选中, true);
  model_.set_text(ctl::编辑框_发文_过高_延迟, "30");
  model_.set_text(ctl::编辑框_发文_处理_延迟, "5");
  add_article("A", true);
  add_article("B", true);
  platform_.answer = [](const FakePlatform::Submission& s, const CookieWriteBack&) {
    return s.title == "A" ? Text("SUCCESS") : G("ERROR:发文频率过高，请稍后再试");
  };
  const auto status = [&] { return model_.text(ctl::状态栏_发文); };
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  EXPECT_EQ(status(), G("发文：空闲"));
  collector_.start();
  publisher.start();
  // B is refused for "过高", so the status shows the pause ending at 14:00 plus 30 minutes.
  ASSERT_TRUE(wait_until([&] { return status() == G("发文：因“过高”暂停，14:30 继续"); })) << to_utf8(status());
  EXPECT_EQ(model_.text(ctl::状态栏_错误), G("文章“B”发布失败：发文频率过高，请稍后再试"));
  // After the back-off, which takes 30 × 20 ms of real time, the status shows the count and the
  // next pass at 14:00 plus 5.
  ASSERT_TRUE(wait_until([&] { return status() == G("发文：今日已发 1/100，下一篇 14:05"); })) << to_utf8(status());
  // The count is 1, so a limit of 1 is met and the publisher stops itself.
  model_.set_text(ctl::编辑框_发文_上限, "1");
  ASSERT_TRUE(wait_until([&] { return !publisher.running(); }));
  EXPECT_EQ(status(), G("发文：已达每日上限 1，7:00 重新开始"));
  publisher.stop();  // closing the window later: the limit is still what the status tells
  EXPECT_EQ(status(), G("发文：已达每日上限 1，7:00 重新开始"));

  model_.set_text(ctl::编辑框_发文_上限, "100");
  // Starting again with a higher limit shows the count carried over from the day, 1/100.
  publisher.start();
  EXPECT_TRUE(publisher.running());
  EXPECT_TRUE(contains(status(), G("发文：今日已发 1/100"))) << to_utf8(status());
  publisher.stop();
  EXPECT_EQ(status(), G("发文：空闲"));
}

// An idle publisher says once that it waits for articles; headless prints every change, so a status that
// flips at each idle pause would fill its output.
TEST_F(PublisherLoopTest, AnIdlePublisherSaysOnceThatItWaitsForArticles) {
  std::atomic<int> changes{0};
  model_.set_listener([&](const std::string& name) { changes += name == ctl::状态栏_发文; });
  // A pace of its own, independent of the fixture's.
  Publisher publisher(model_, boxes_, collector_, WorkerPace{20ms, 20ms}, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return model_.text(ctl::状态栏_发文) == G("发文：今日已发 0/100，等待新文章"); }))
      << to_utf8(model_.text(ctl::状态栏_发文));
  std::this_thread::sleep_for(300ms);  // some fifteen idle passes
  publisher.stop();
  model_.set_listener(nullptr);
  EXPECT_LE(changes.load(), 4);  // started, waiting, (stopped)
}

TEST_F(PublisherLoopTest, NothingToPostWithoutPassWaitPausesBeforeTheNextPass) {
  model_.set_checked(ctl::选择框_发布被选中, true);
  // A 300 ms idle pause and no pass wait: an empty pass must wait this long before looking again.
  const WorkerPace pace{20ms, 300ms};
  Publisher publisher(model_, boxes_, collector_, pace, platform_.steps());
  const auto started = Clock::now();
  publisher.start();
  std::this_thread::sleep_for(50ms);
  add_article("A", true);
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 1; }));
  publisher.stop();
  EXPECT_GE(platform_.submissions()[0].at - started, 280ms);  // the empty pass paused before looking again
}

TEST_F(PublisherLoopTest, TitleAndTextAreRewrittenButTheLogKeepsTheCollectedTitle) {
  // The synonym table maps 标题 to 题目 and 正文 to 内容, one pair per line.
  load_synonym_table(G("标题|题目\r\n正文|内容"));
  model_.set_checked(ctl::选择框_发布被选中, true);
  Text long_title = G("\"标题\"");
  // The title is 1 + 4 + 1 bytes of quoted 标题 plus 28 × 2 bytes, which is 62. Dropping the two
  // quotes brings it to 60.
  for (int i = 0; i < 28; ++i) long_title += G("字");  // 62 bytes: the quotes go
  add_article(long_title, true);
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_发文日志).row_count() == 1; }));
  publisher.stop();
  load_synonym_table("");
  const auto sub = platform_.submissions().at(0);
  // substr(6) skips the quote, 标题 and the closing quote. The posted title is the synonym followed
  // by the unchanged rest.
  EXPECT_EQ(sub.title, G("题目") + long_title.substr(6));
  EXPECT_EQ(sub.title.size(), 60u);
  // The body starts with the original title, so its quotes stay while both words are replaced.
  EXPECT_EQ(sub.content, G("\"题目\"") + long_title.substr(6) + G("内容"));
  EXPECT_EQ(sub.images, "http://p/1.png*----*");
  // The log and the registry keep the title as collected, not as posted.
  EXPECT_EQ(model_.list(ctl::超级列表框_发文日志).cell(0, 1), long_title);
  EXPECT_EQ(platform_.registered(), std::vector<Text>{long_title});
}

TEST_F(PublisherLoopTest, StartTakesTheChosenAccountsCookieOnceAndIgnoresASecondStart) {
  model_.set_text(ctl::编辑框_Cook, "");
  model_.combo_clear(ctl::组合框_用户);
  ReportList& accounts = model_.list(ctl::超级列表框_用户);
  accounts.append_numbered({"alice", "c-a", ""});
  accounts.append_numbered({"bob", "c-b", ""});
  model_.combo_add(ctl::组合框_用户, "alice");
  model_.combo_add(ctl::组合框_用户, "bob");
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();  // no account chosen: told so, and the first one is taken
  EXPECT_EQ(boxes_.messages, std::vector<Text>{G("请选择需要发布文章的用户，然后再次操作！")});
  EXPECT_EQ(model_.combo_text(ctl::组合框_用户), "alice");
  EXPECT_EQ(model_.text(ctl::编辑框_Cook), "c-a");
  EXPECT_FALSE(model_.enabled(ctl::按钮_启动_发文));
  EXPECT_TRUE(model_.enabled(ctl::按钮_终止_发文));
  publisher.stop();

  model_.combo_select(ctl::组合框_用户, 1);
  publisher.start();  // the field is filled: the account of the first start stays
  EXPECT_EQ(model_.text(ctl::编辑框_Cook), "c-a");
  // A second start while running is ignored and adds no message.
  publisher.start();
  EXPECT_EQ(boxes_.messages.size(), 1u);
  EXPECT_TRUE(publisher.running());
  publisher.stop();
  EXPECT_FALSE(publisher.running());
}

// Uses a fresh temporary program directory with a user folder, so saved accounts land in files
// that the tests can read. The folder is deleted after each test.
class CookieWriteBackTest : public PublisherLoopTest {
 protected:
  void SetUp() override {
    PublisherLoopTest::SetUp();
    // mkdtemp fills in the XXXXXX part and creates the directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvarra-publisher-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "user");
    set_program_dir(dir_.string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    PublisherLoopTest::TearDown();
  }
  // Reads the cookie saved for the account in user/<name>.ini.
  Text stored_cookie(const char* name) {
    return ini_read(dir_.string() + "/user/" + name + ".ini", G("用户信息"), G("用户cook"));
  }
  std::filesystem::path dir_;
};

TEST_F(CookieWriteBackTest, ConfirmedCookieGoesToThePublishingAccountEvenWhenAnotherIsSelected) {
  // With the field empty, start takes the cookie of the account chosen in the combo, which is the
  // first row, c-a.
  model_.set_text(ctl::编辑框_Cook, "");
  ReportList& accounts = model_.list(ctl::超级列表框_用户);
  accounts.append_numbered({"alice", "c-a", ""});
  accounts.append_numbered({"bob", "c-b", ""});
  model_.combo_add(ctl::组合框_用户, "bob");
  add_article("A");
  platform_.answer = [&](const FakePlatform::Submission&, const CookieWriteBack& write_back) {
    accounts.set_selection(1);  // meanwhile the user clicked bob
    write_back("c-a; sid_guard=2");
    return Text("SUCCESS");
  };
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 1; }));
  publisher.stop();
  EXPECT_EQ(model_.text(ctl::编辑框_Cook), "c-a; sid_guard=2");
  EXPECT_EQ(accounts.cell(0, 2), "c-a; sid_guard=2");
  EXPECT_EQ(accounts.cell(1, 2), "c-b");
  EXPECT_EQ(stored_cookie("alice"), "c-a; sid_guard=2");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "user" / "bob.ini"));
}

TEST_F(CookieWriteBackTest, WithoutAKnownAccountTheRowHoldingTheSentCookieIsUsed) {
  ReportList& accounts = model_.list(ctl::超级列表框_用户);
  accounts.append_numbered({"alice", "c-a", ""});
  // The sent cookie is "sid=1", which the second row holds. That row and its file get the new
  // cookie, while the selected first row stays unchanged.
  accounts.append_numbered({"bob", "sid=1", ""});  // the field's cookie, set by someone else
  accounts.set_selection(0);
  add_article("A");
  platform_.answer = [&](const FakePlatform::Submission&, const CookieWriteBack& write_back) {
    write_back("sid=2");
    return Text("SUCCESS");
  };
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 1; }));
  publisher.stop();
  EXPECT_EQ(accounts.cell(1, 2), "sid=2");
  EXPECT_EQ(accounts.cell(0, 2), "c-a");
  EXPECT_EQ(stored_cookie("bob"), "sid=2");
}

TEST_F(CookieWriteBackTest, TheActivityLogTellsEverySubmissionButNeverACookie) {
  ASSERT_TRUE(ActivityLog::instance().open((dir_ / "logs").string()));
  const Text secret = "sessionid=SECRET-COOKIE-7f3a", refreshed = secret + "; sid_guard=REFRESHED-TOKEN-91c2";
  model_.set_text(ctl::编辑框_Cook, "");
  model_.list(ctl::超级列表框_用户).append_numbered({"alice", secret, ""});
  model_.set_checked(ctl::选择框_发布被选中, true);
  // The second A is skipped as a title already posted.
  for (const char* title : {"A", "B", "A", "C"}) add_article(title, true);
  platform_.answer = [&](const FakePlatform::Submission& s, const CookieWriteBack& write_back) {
    if (s.title == "A") {
      write_back(refreshed);
      return Text("SUCCESS");
    }
    return s.title == "B" ? G("ERROR:标题不合规") : G("ERROR:用户未登录");
  };
  PublishSteps steps = platform_.steps();
  steps.account_name = [&](const Text&) {
    // The account answers with a name until three submissions (A, B and C) are recorded, then as
    // gone, so the refusal of C stops the publisher.
    return AccountAnswer{true, platform_.count() < 3 ? Text("alice") : Text()};  // gone once C was refused
  };
  Publisher publisher(model_, boxes_, collector_, pace_, steps);
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return !publisher.running(); }));
  ActivityLog::instance().close();

  std::ifstream in(dir_ / "logs" / "lumvarra.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* event : {"[发文] 启动，账号“alice”，今日已发 0/100", "[发文] 发布“A”", "[发文] “A”：SUCCESS",
                            "[发文] 账号“alice”确认登录身份后，登录凭据已更新", "[发文] “B”：ERROR:标题不合规\n",
                            "[发文] 跳过“A”：标题已发布过", "[发文] “C”：ERROR:用户未登录（登录已失效，保留待发）",
                            "[发文] 账号“alice”登录已失效，停止发文"}) {
    EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
  }
  // No part of either cookie, not even the cookie names, may reach the log.
  for (const char* secret_part : {"SECRET-COOKIE", "REFRESHED-TOKEN", "sessionid", "sid_guard"})
    EXPECT_EQ(log.find(secret_part), std::string::npos) << secret_part << "\n" << log;
}

TEST_F(CookieWriteBackTest, AStopRightAfterTheAcceptanceStillRecordsIt) {
  // The stop arrives between the platform's acceptance and the publisher's first record of it, with
  // and without a confirmed (refreshed) cookie to write back.
  for (const bool confirmed : {false, true}) {
    WindowModel model;
    model.set_text(ctl::编辑框_发文_上限, "100");
    model.list(ctl::超级列表框_用户).append_numbered({"alice", "c-a", ""});
    model.combo_add(ctl::组合框_用户, "alice");
    model.combo_select(ctl::组合框_用户, 0);
    append_article(model, {"A", "", "x", "u*----*", ""});
    append_article(model, {"B", "", "x", "u*----*", ""});
    FakePlatform platform;
    Collector collector(model, pace_);
    std::unique_ptr<Publisher> publisher;
    std::thread stopper;
    platform.answer = [&](const FakePlatform::Submission&, const CookieWriteBack& write_back) {
      // The answer runs on the publisher's thread. It starts a thread that calls stop, then spins
      // until the stop is requested, so the stop is under way before the acceptance returns.
      stopper = std::thread([&] { publisher->stop(); });
      while (!stop_requested()) std::this_thread::yield();
      if (confirmed) write_back("c-a; sid_guard=2");
      return Text("SUCCESS");
    };
    publisher = std::make_unique<Publisher>(model, boxes_, collector, pace_, platform.steps());
    publisher->start();
    ASSERT_TRUE(wait_until([&] { return platform.count() == 1; }));
    stopper.join();
    const std::string context = confirmed ? "confirmed" : "plain";
    EXPECT_FALSE(publisher->running()) << context;
    EXPECT_EQ(platform.count(), 1u) << context;  // the stop took effect after the record
    const ReportList& waiting = model.list(kWaitingList);
    // The box is not ticked, so random mode may have posted either row; the test finds the one
    // that was.
    const int posted = waiting.cell(0, kArticleState) == "SUCCESS" ? 0 : 1;
    EXPECT_EQ(waiting.cell(posted, kArticleState), "SUCCESS") << context;
    EXPECT_EQ(waiting.cell(1 - posted, kArticleState), G("等待上传")) << context;
    EXPECT_EQ(publisher->published_count(), 1) << context;
    EXPECT_EQ(model.text(ctl::标签_当前已发), G("当前已发： 1 篇")) << context;
    EXPECT_EQ(platform.registered(), std::vector<Text>{waiting.cell(posted, kArticleTitle)}) << context;
    const ReportList& log = model.list(ctl::超级列表框_发文日志);
    ASSERT_EQ(log.row_count(), 1) << context;
    EXPECT_EQ(log.row(0), (std::vector<Text>{"1", waiting.cell(posted, kArticleTitle), G("2019年1月3日14时5分"), "SUCCESS"}))
        << context;
    const Text cookie = confirmed ? "c-a; sid_guard=2" : "c-a";
    EXPECT_EQ(model.text(ctl::编辑框_Cook), cookie) << context;
    EXPECT_EQ(model.list(ctl::超级列表框_用户).cell(0, 2), cookie) << context;
    if (confirmed) {
      EXPECT_EQ(stored_cookie("alice"), cookie);
    }
  }
}

TEST_F(PublisherLoopTest, HourTimerStartsANewDayAtSevenOnly) {
  model_.set_text(ctl::编辑框_发文_上限, "1");
  add_article("A");
  add_article("B");
  Publisher publisher(model_, boxes_, collector_, pace_, platform_.steps());
  publisher.start();
  // With a limit of 1, one post ends the day and stops both workers.
  ASSERT_TRUE(wait_until([&] { return !publisher.running(); }));  // the limit of 1 ended the day
  EXPECT_EQ(platform_.count(), 1u);

  // At half past 6, 8 and 19 the timer neither restarts anything nor resets the count.
  for (const int hour : {6, 8, 19}) {
    set_fake_now(local_time_at(hour, 30));
    publisher.hour_timer();
    EXPECT_FALSE(publisher.running()) << hour;
    EXPECT_FALSE(collector_.running()) << hour;
    EXPECT_EQ(publisher.published_count(), 1) << hour;
  }

  // At 7:10 the timer resets the count and starts both workers. B is posted, the limit of 1 is met
  // again, and the count ends at 1.
  set_fake_now(local_time_at(7, 10));
  publisher.hour_timer();
  // The count starts again from 0, so the day's limit allows the second article.
  ASSERT_TRUE(wait_until([&] { return platform_.count() == 2; }));
  ASSERT_TRUE(wait_until([&] { return !publisher.running() && !collector_.running(); }));
  EXPECT_EQ(publisher.published_count(), 1);
  EXPECT_EQ(model_.text(ctl::标签_当前已发), G("当前已发： 1 篇"));
}

}  // namespace
}  // namespace lv
