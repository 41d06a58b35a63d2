/*
 * Runs the collector and the publisher against a sandbox platform and checks each step of posting
 * an article. The fixture starts the sandbox from a JSON scenario: one account, and one author
 * with one three-picture article, plus extra settings. It then fills the window model with one
 * user, that user's cookie and a posting limit. Most tests start worker threads on the shared
 * model, poll with wait_until until a list reaches the expected row count, and stop the threads.
 * They then compare model cells with the uploads and submissions the sandbox recorded. A few tests
 * call submit_article directly to check single outcomes.
 */
#include <gtest/gtest.h>

#include "collect/article_store.hpp"
#include "collect/collector.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/text.hpp"
#include "net/web_request.hpp"
#include "editor/synonyms.hpp"
#include "net/encodings.hpp"
#include "publish/article_submission.hpp"
#include "publish/publisher.hpp"
#include "net/title_registry.hpp"
#include "sandbox_fixture.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// Shows nothing and answers every question with false, so the publisher never waits on a user.
class NoBoxes : public MessageBoxes {
 public:
  void inform(const Text&) override {}
  bool ask(const Text&) override { return false; }
};

// The settings text is spliced in after the authors array and before the closing brace, so it must
// begin with a comma, as in `, "confirm_required": true`; the default empty string leaves only
// accounts and authors.
std::string scenario(const std::string& settings) {
  return std::string(R"({"accounts": [)") + testing::kSandboxAccountJson + R"(],
    "authors": [{"id": "author-a", "name": "A", "articles": [
      {"title": "冬天的营养", "age_minutes": 30, "paragraphs": ["第一段", "第二段"],
       "images": ["a.png", "b.png", "c.png"]}]}])" +
         settings + "}";
}

class SubmissionSandboxTest : public testing::SandboxTest {
 protected:
  // Returns early when the sandbox is skipped or failed, so each test must check IsSkipped itself.
  // Cell 2 of the user row holds the cookie, and combo index 0 selects that user.
  void start(const std::string& settings = "") {
    start_sandbox(scenario(settings));
    if (IsSkipped() || HasFatalFailure()) return;
    model_.list(ctl::超级列表框_用户).append_numbered({"demo-user", testing::kSandboxCookie, ""});
    model_.combo_add(ctl::组合框_用户, "demo-user");
    model_.combo_select(ctl::组合框_用户, 0);
    model_.set_text(ctl::编辑框_发文_上限, "100");
    model_.set_text(ctl::编辑框_发文_过高_延迟, "1");
  }
  // An article as the collector would hold it, with the sandbox's pictures.
  void add_article(const Text& title, bool ticked = true) {
    // Cells use the "*----*" separator with a trailing separator after the last item, the same
    // shape the collector stores. The returned row index is used for the tick.
    const int row = append_article(model_, {title, "", G("第一段*----*第二段*----*"),
                                            image_address("a.png") + "*----*" + image_address("b.png") + "*----*", ""});
    model_.list(kWaitingList).set_checked(row, ticked);
  }
  // Keyed by source address; a picture uploaded twice keeps the id of its later upload.
  std::map<std::string, std::string> uploaded_ids() const {
    std::map<std::string, std::string> ids;
    const auto log = sandbox_log();  // kept alive: the loop walks a part of it
    for (const auto& u : log["uploads"]) ids[u["url"]] = u["image_id"];
    return ids;
  }

  WindowModel model_;
  NoBoxes boxes_;
  const WorkerPace pace_{20ms, 50ms};
};

// One article goes through collecting, synonym rewriting, picture re-hosting, posting, logging and
// registration. The synonym table is cleared at the end so that later tests post unchanged text.
TEST_F(SubmissionSandboxTest, AnArticlesWholeRoad) {
  start();
  if (IsSkipped()) return;
  load_synonym_table(G("营养|养分\r\n第一段|首段"));
  model_.list(ctl::超级列表框_大鱼号).append_numbered({"author-a", "A", ""});
  // A one-hour pace gives a single collecting pass within the test.
  Collector collector(model_, WorkerPace{1h});
  Publisher publisher(model_, boxes_, collector, pace_);
  collector.start();
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_发文日志).row_count() == 1; }));
  publisher.stop();
  collector.stop();
  load_synonym_table("");

  // Collected with its cells; posted and marked.
  const auto row = model_.list(kWaitingList).row(0);
  EXPECT_EQ(row[1], G("冬天的营养"));
  EXPECT_EQ(row[3], G("第一段*----*第二段*----*"));  // picture 1 is a text image: removed, no mark
  EXPECT_EQ(row[5], "SUCCESS");
  const auto log = model_.list(ctl::超级列表框_发文日志).row(0);
  EXPECT_EQ(log[0], "1");
  EXPECT_EQ(log[1], G("冬天的营养"));
  EXPECT_TRUE(contains(log[2], G("年")) && contains(log[2], G("日"))) << to_utf8(log[2]);
  EXPECT_EQ(log[3], "SUCCESS");
  EXPECT_EQ(publisher.published_count(), 1);

  // Every picture re-hosted: once for the body, once more for the covers (three or more pictures).
  const auto sandbox = sandbox_log();
  // Three pictures each uploaded twice gives 6.
  ASSERT_EQ(sandbox["uploads"].size(), 6u);
  const auto ids = uploaded_ids();
  const std::string a = ids.at(image_address("a.png")), b = ids.at(image_address("b.png")),
                    c = ids.at(image_address("c.png"));
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());

  // The form, byte for byte, in its field order, with the rewritten title and text.
  const ServiceConfig& config = service_config();
  // Builds the exact body markup for one re-hosted image id; any change in attribute order breaks
  // the byte comparison.
  const auto picture = [&](const std::string& id) {
    return "<p><br></p><div class=\"pgc-img\"><img class=\"\" src=\"http://" + config.image_host_body +
           "/large/pgc-image/" + id +
           "\" data-ic=\"false\" data-ic-uri=\"\" data-height=\"411\" data-width=\"557\" image_type=\"1\" web_uri=\"pgc-image/" +
           id + "\" img_width=\"557\" img_height=\"411\"><p class=\"pgc-img-caption\"></p></div>";
  };
  const auto cover = [&](int n, const std::string& id) {
    return "{\"id\":" + std::to_string(n) + ",\"url\":\"https://" + config.image_host_cover + "/list/pgc-image/" + id +
           "\",\"uri\":\"pgc-image/" + id + "\",\"origin_uri\":\"pgc-image/" + id +
           "\",\"ic_uri\":\"\",\"thumb_width\":1024,\"thumb_height\":714}";
  };
  // Each paragraph is followed by its picture. The third picture has no paragraph and ends the
  // body. Only the first paragraph shows the synonym swap.
  const Text body = G("<p>首段</p><br>") + picture(a) + G("<p>第二段</p><br>") + picture(b) + picture(c);
  // Cover ids run 1 to 3 in the order of the pictures.
  const Text covers = "[" + cover(1, a) + "," + cover(2, b) + "," + cover(3, c) + "]";
  // The whole form is compared as one string, so the field order and every empty field are part of
  // what is checked.
  const std::string expected_form =
      "article_type=0&title=" + url_encode(G("冬天的养分")) + "&content=" + url_encode(body) +
      "&activity_tag=0&title_id=0981949732083_7143842145992688&claim_origin=0&article_ad_type=3"
      "&add_third_title=0&recommend_auto_analyse=0&tag=&article_label=&is_fans_article=0&quote_hot_spot=0"
      "&govern_forward=0&push_status=0&push_android_title=&push_android_summary=&push_ios_summary="
      "&timer_status=0&timer_time=&column_chosen=0&pgc_id=0&qy_self_recommendation=0&pgc_feed_covers=" +
      url_encode(covers) + "&need_pay=0&from_diagnosis=0&save=1";
  ASSERT_EQ(sandbox["submissions"].size(), 1u);
  EXPECT_EQ(sandbox["submissions"][0]["form"], expected_form);
  EXPECT_EQ(sandbox["submissions"][0]["outcome"], "accepted");

  // The registry knows the collected title, so nobody collects it again.
  EXPECT_TRUE(is_title_registered(G("冬天的营养")));
  // A fresh collector finds the title in the registry. It adds no waiting row and writes one
  // collect-log row marked as a duplicate. The time cell is read back from the row itself because
  // it cannot be known in advance.
  Collector again(model_, WorkerPace{1h});
  again.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_采集日志).row_count() == 1; }));
  again.stop();
  EXPECT_EQ(model_.list(kWaitingList).row_count(), 1);
  EXPECT_EQ(model_.list(ctl::超级列表框_采集日志).row(0),
            (std::vector<Text>{"1", G("冬天的营养"), model_.list(ctl::超级列表框_采集日志).cell(0, 2), G("文章重复")}));
}

// The publisher thread calls these methods, so each message is recorded under the mutex. ask also
// records its message and always answers false.
class CountingBoxes : public MessageBoxes {
 public:
  void inform(const Text& m) override {
    std::lock_guard lock(mutex);
    shown.push_back(m);
  }
  bool ask(const Text& m) override {
    inform(m);
    return false;
  }
  std::mutex mutex;
  std::vector<Text> shown;
};

TEST_F(SubmissionSandboxTest, AnExpiredLoginStopsThePublisherWithOneMessageAndLosesNoRow) {
  start();
  if (IsSkipped()) return;
  model_.set_checked(ctl::选择框_发布被选中, true);
  for (const char* title : {"标题一", "标题二", "标题三"}) add_article(G(title));
  Collector collector(model_, WorkerPace{1h});
  // Reads the state column of the three waiting rows.
  const auto states = [&] {
    std::vector<Text> s;
    for (int r = 0; r < 3; ++r) s.push_back(model_.list(kWaitingList).cell(r, kArticleState));
    return s;
  };
  const Text waiting = G("等待上传");

  // The account's cookie is stale from the start: found out before anything is posted.
  const Text stale = "sessionid=expired-long-ago";
  model_.set_text(ctl::编辑框_Cook, stale);
  model_.list(ctl::超级列表框_用户).set_cell(0, 2, stale);
  CountingBoxes boxes;
  {
    // The inner scope destroys the publisher before the checks run, so its thread can no longer
    // write.
    Publisher publisher(model_, boxes, collector, pace_);
    publisher.start();
    ASSERT_TRUE(wait_until([&] { return !publisher.running(); }));
  }
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(model_.text(ctl::状态栏_错误), G("账号“demo-user”登录已失效，请重新登录"));
  EXPECT_EQ(states(), (std::vector<Text>{waiting, waiting, waiting}));
  EXPECT_TRUE(sandbox_log()["submissions"].empty());

  // The user logs the account in again (its row gets a live cookie); the next start takes it. The
  // platform ends that session after the first post (its sessions are dropped, the account keeps none).
  EXPECT_EQ(model_.text(ctl::编辑框_Cook), "");
  model_.list(ctl::超级列表框_用户).set_cell(0, 2, testing::kSandboxCookie);
  PublishSteps steps = platform_publish_steps();
  // Wraps the real submission. Afterwards it posts a new scenario to the sandbox control address,
  // so the next post meets an account with no live session.
  steps.submit = [this](const Text& cookie, const Text& title, const Text& content, const Text& images,
                        const CookieWriteBack& write_back) {
    const Text result = submit_article(cookie, title, content, images, write_back);
    WebRequestOptions o;
    o.method = 1;
    o.body = R"({"accounts": [{"user": "demo", "password": "pw", "screen_name": "demo-user"}], "authors": []})";
    Text headers = "Content-Type: application/json";
    // The headers pointer refers to a local that lives until web_request returns.
    o.headers = &headers;
    web_request("http://127.0.0.1:" + std::to_string(sandbox_->http_port()) + "/_sandbox/scenario", o);
    return result;
  };
  boxes.shown.clear();
  Publisher publisher(model_, boxes, collector, pace_, steps);
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return !publisher.running(); }));
  // Still one message: the refusal of the second article stops the publisher. The other two rows
  // stay waiting.
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(states(), (std::vector<Text>{"SUCCESS", waiting, waiting}));
  EXPECT_EQ(publisher.published_count(), 1);
  const auto submissions = sandbox_log()["submissions"];
  EXPECT_EQ(submissions.size(), 1u);  // the refusal came before the form was read
  EXPECT_FALSE(publisher.running());
}

TEST_F(SubmissionSandboxTest, ConfirmationOnceThenTheRefreshedCookieIsWrittenBack) {
  // The sandbox answers the first post with a confirmation demand. The same form is posted once
  // more and accepted.
  start(R"(, "confirm_required": true)");
  if (IsSkipped()) return;
  add_article(G("标题一"));
  Collector collector(model_, pace_);
  Publisher publisher(model_, boxes_, collector, pace_);
  model_.set_checked(ctl::选择框_发布被选中, true);
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_发文日志).row_count() == 1; }));
  publisher.stop();

  EXPECT_EQ(model_.list(kWaitingList).cell(0, kArticleState), "SUCCESS");
  const Text cookie = model_.text(ctl::编辑框_Cook);
  // The written-back cookie carries both the refreshed sid_guard value and the original cookie
  // text.
  EXPECT_TRUE(contains(cookie, "sid_guard=")) << cookie;
  EXPECT_TRUE(contains(cookie, testing::kSandboxCookie)) << cookie;
  EXPECT_EQ(model_.list(ctl::超级列表框_用户).cell(0, 2), cookie);
  // The user's ini file under dir_/user/<name>.ini holds the same cookie as the edit box and the
  // list cell.
  EXPECT_EQ(ini_read((dir_ / "user" / "demo-user.ini").string(), G("用户信息"), G("用户cook")), cookie);
  const auto submissions = sandbox_log()["submissions"];
  ASSERT_EQ(submissions.size(), 2u);
  EXPECT_EQ(submissions[0]["outcome"], "confirm_required");
  EXPECT_EQ(submissions[1]["outcome"], "accepted");
  EXPECT_EQ(submissions[0]["form"], submissions[1]["form"]);  // the same form, posted again
}

TEST_F(SubmissionSandboxTest, ConfirmationWithoutTicketIsAFailedPhoneCheck) {
  start(R"(, "confirm_required": true, "phone_check_fails": true)");
  if (IsSkipped()) return;
  // The write-back callback flags any call, which shows that a failed phone check writes no
  // cookie.
  bool written = false;
  const Text result = submit_article(testing::kSandboxCookie, "t", "p", image_address("a.png") + "*----*",
                                     [&](const Text&) { written = true; });
  EXPECT_EQ(result, G("ERROR:手机验证失败"));
  EXPECT_FALSE(written);
  EXPECT_EQ(sandbox_log()["submissions"].size(), 1u);  // not posted again
}

TEST_F(SubmissionSandboxTest, PlatformRefusalsArePassedOnAndTooFrequentBacksOff) {
  // Allows one post per 60-second window, so the second article is refused.
  start(R"(, "max_posts_per_window": 1, "window_seconds": 60)");
  if (IsSkipped()) return;
  add_article(G("标题一"));
  add_article(G("标题二"));
  Collector collector(model_, pace_);
  Publisher publisher(model_, boxes_, collector, pace_);
  model_.set_checked(ctl::选择框_发布被选中, true);
  publisher.start();
  ASSERT_TRUE(wait_until([&] { return model_.list(ctl::超级列表框_发文日志).row_count() == 2; }));
  publisher.stop();
  EXPECT_EQ(model_.list(kWaitingList).cell(0, kArticleState), "SUCCESS");
  const Text refusal = model_.list(kWaitingList).cell(1, kArticleState);
  // The platform's refusal text is copied unchanged into the state cell and into column 3 of the
  // publish log. The refused article is not counted and its title is not registered.
  EXPECT_EQ(refusal, G("ERROR:发文频率过高，请稍后再试"));
  EXPECT_EQ(model_.list(ctl::超级列表框_发文日志).cell(1, 3), refusal);
  EXPECT_EQ(publisher.published_count(), 1);
  EXPECT_FALSE(is_title_registered(G("标题二")));
}

TEST_F(SubmissionSandboxTest, AnArticleWithoutPicturesIsRefusedBeforeAnyRequest) {
  start();
  if (IsSkipped()) return;
  // Strings made only of separators count as no pictures, the same as an empty string.
  for (const char* images : {"", "*----*", "*----**----*"})
    EXPECT_EQ(submit_article(testing::kSandboxCookie, "t", "p", images), G("ERROR:文章没有图片")) << images;
  const auto sandbox = sandbox_log();
  EXPECT_TRUE(sandbox["uploads"].empty());
  EXPECT_TRUE(sandbox["submissions"].empty());
}

TEST_F(SubmissionSandboxTest, FailedUploadsLeaveNoTraceAndAnExpiredCookieIsRefused) {
  start();
  if (IsSkipped()) return;
  // The sandbox cannot fetch an address of another host: that picture is left out.
  EXPECT_EQ(submit_article(testing::kSandboxCookie, "t", "p", "http://127.0.0.1:9/none.png*----*" +
                                                                     image_address("a.png") + "*----*"),
            "SUCCESS");
  const auto submission = sandbox_log()["submissions"][0];
  const std::string content = submission["content"];
  const std::string a = uploaded_ids().at(image_address("a.png"));
  EXPECT_EQ(submission["covers"], "[]");  // the single cover comes from the first picture, which failed
  size_t pictures = 0;
  // Counts the picture blocks; `++at` moves the search past each match.
  for (size_t at = 0; (at = content.find("<div class=\"pgc-img\">", at)) != std::string::npos; ++at) ++pictures;
  EXPECT_EQ(pictures, 1u);
  EXPECT_NE(content.find("web_uri=\"pgc-image/" + a + "\""), std::string::npos);

  // An unknown session gets the not-logged-in error rather than a submission.
  EXPECT_EQ(submit_article("sessionid=unknown", "t", "p", image_address("a.png") + "*----*"),
            G("ERROR:用户未登录"));
}

}  // namespace
}  // namespace lv
