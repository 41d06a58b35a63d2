// Picture re-hosting and article submission, with the platform's confirmation
// demand, its phone check and its refusal for posting too often.
#include "sandbox_fixture.hpp"

namespace lv::sandbox::testing {
namespace {

constexpr const char* kPost = "/core/article/edit_article_post/?source=mp&type=article";
// Both markers are matched in the raw reply text, so the space after the colon and the escaped
// form of the second must match the sandbox's output byte for byte.
constexpr const char* kSuccess1 = "code\": 0";
constexpr const char* kSuccess2 = "\\u6210\\u529f";
// Code 2222 is the reply that demands confirmation before the article is taken.
constexpr const char* kConfirm = "code\": 2222";

// Both markers must appear; a failed request counts as not accepted.
bool accepted(const httplib::Result& r) {
  return r && r->body.find(kSuccess1) != std::string::npos && r->body.find(kSuccess2) != std::string::npos;
}

// The id is the text after "pgc-image/" up to the next quote. A failed request or a reply without
// that marker gives "", which the refusal checks compare against.
std::string picture_id(const httplib::Result& r) { return r ? text_between(r->body, "pgc-image/", "\"") : ""; }

TEST_F(SandboxTest, PicturesTheSandboxServesAreRehostedOthersAreNot) {
  const auto ours = "http://127.0.0.1:" + std::to_string(http_port()) + "/images/";
  const auto upload = [&](const std::string& address, const std::string& cookie = kFixedCookie) {
    return picture_id(tls_post("/mp/agw/article_material/photo/catch_picture", "upfile=" + address + "&version=2",
                               cookie));
  };
  const auto id = upload(ours + "p1.png");
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(upload(ours + "p1.png"), id);  // the same picture keeps its id
  // A different picture gets a different id, and the localhost name reaches the same port, so it
  // is re-hosted as well.
  EXPECT_NE(upload(ours + "p2.png"), id);
  EXPECT_FALSE(upload("http://localhost:" + std::to_string(http_port()) + "/images/p1.png").empty());

  // Refused in turn: a picture the scenario lists as broken, a path climbing out of /images/, the
  // directory itself, an unserved port, the HTTPS port, a file URL and an empty address.
  const std::string refused[] = {
      ours + "broken.png",
      ours + "../secret",
      ours,
      "http://127.0.0.1:9/images/p1.png",
      "https://127.0.0.1:" + std::to_string(https_port()) + "/images/p1.png",
      "file:///etc/passwd",
      "",
  };
  for (const auto& address : refused) EXPECT_EQ(upload(address), "") << address;
  // A session no account holds is refused even for a good picture.
  EXPECT_EQ(upload(ours + "p1.png", "sessionid=unknown"), "");

  const auto uploads = inspect()["uploads"];
  // At least the four successful uploads are logged, oldest first; the user is the account whose
  // session the fixed cookie carries.
  ASSERT_GE(uploads.size(), 4u);
  EXPECT_EQ(uploads[0]["url"], ours + "p1.png");
  EXPECT_EQ(uploads[0]["image_id"], id);
  EXPECT_EQ(uploads[0]["user"], "writer");
}

TEST_F(SandboxTest, AcceptedArticleCarriesBothMarkersAndItsFormIsRecordedRaw) {
  // A body far above the library's usual form limit, as articles with
  // several pictures are.
  std::string content;
  while (content.size() < 60000) content += "%3Cp%3E%E6%AD%A3%E6%96%87%3C%2Fp%3E%3Cbr%3E";
  // Title and content go in already percent-encoded. The log keeps the form exactly as sent and
  // the title decoded, and the empty cover list article_form posts reads back as "[]".
  const auto form = article_form("%E6%A0%87%E9%A2%98%20A", content);
  const auto r = tls_post(kPost, form, kFixedCookie);
  ASSERT_TRUE(r);
  EXPECT_TRUE(accepted(r)) << r->body;

  const auto submissions = inspect()["submissions"];
  // Each test starts its own sandbox, so this is the only submission.
  ASSERT_EQ(submissions.size(), 1u);
  EXPECT_EQ(submissions[0]["form"], form);
  EXPECT_EQ(submissions[0]["title"], "标题 A");
  EXPECT_EQ(submissions[0]["outcome"], "accepted");
  EXPECT_EQ(submissions[0]["covers"], "[]");
}

TEST_F(SandboxTest, SubmissionsThatCannotBeAcceptedNeverCarryTheSuccessMarkers) {
  struct Case {
    std::string path, form, cookie;
  };
  // In turn: a session no account holds, no cookie, an empty title, empty content, and a type
  // other than article.
  const Case cases[] = {
      {kPost, article_form("t", "c"), "sessionid=unknown"},
      {kPost, article_form("t", "c"), ""},
      {kPost, article_form("", "c"), kFixedCookie},
      {kPost, article_form("t", ""), kFixedCookie},
      {"/core/article/edit_article_post/?source=mp&type=video", article_form("t", "c"), kFixedCookie},
  };
  for (const auto& c : cases) {
    const auto r = tls_post(c.path, c.form, c.cookie);
    ASSERT_TRUE(r);
    EXPECT_FALSE(accepted(r)) << c.path << " " << c.cookie;
    // Even a refusal carries a message field.
    EXPECT_NE(r->body.find("message\": \""), std::string::npos);
  }
}

TEST_F(SandboxTest, TooManyPostsInTheWindowAreRefusedWithTheEscapedMessage) {
  // The replacement scenario keeps the writer's session, so kFixedCookie stays valid, and allows
  // two posts per 600 seconds.
  use_scenario(R"({"accounts": [{"user": "writer", "screen_name": "测试作者", "session": "fixed-session-1"}],
                   "max_posts_per_window": 2, "window_seconds": 600})");
  EXPECT_TRUE(accepted(tls_post(kPost, article_form("a", "c"), kFixedCookie)));
  EXPECT_TRUE(accepted(tls_post(kPost, article_form("b", "c"), kFixedCookie)));
  const auto refused = tls_post(kPost, article_form("c", "c"), kFixedCookie);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(accepted(refused));
  const auto message = text_between(refused->body, "message\": \"", "\"");
  EXPECT_NE(message.find("\\u8fc7\\u9ad8"), std::string::npos) << message;  // 过高
  // The same text decoded by the JSON parser must contain the characters, so the escape in the raw
  // body is well-formed.
  EXPECT_EQ(nlohmann::json::parse(refused->body)["message"].get<std::string>().find("过高") != std::string::npos,
            true);
  EXPECT_EQ(inspect()["submissions"].back()["outcome"], "too_frequent");
}

TEST_F(SandboxTest, ConfirmationDemandIsMetByTheTicketAndTheRefreshedCookie) {
  use_scenario(R"({"accounts": [{"user": "writer", "screen_name": "测试作者", "session": "fixed-session-1"}],
                   "confirm_required": true})");
  CookieJar jar(kFixedCookie);
  const auto form = article_form("t", "c");
  auto first = tls_post(kPost, form, jar.header());
  ASSERT_TRUE(first);
  EXPECT_NE(first->body.find(kConfirm), std::string::npos) << first->body;
  EXPECT_FALSE(accepted(first));

  // The confirmation start, its redirect not followed.
  const auto start = tls_get("/auth_index/?service=https://" + tls_host() + "/pc_auth_confirm/", jar.header());
  ASSERT_TRUE(start);
  EXPECT_EQ(start->status, 302);
  const auto location = start->get_header_value("Location");
  // The Location is scheme-relative: "//", the HTTPS host, then the confirmation path with its
  // ticket.
  const auto prefix = "//" + tls_host() + "/pc_auth_confirm/?ticket=";
  ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;

  // Without the cookie the confirmation sets, the demand stays.
  EXPECT_FALSE(accepted(tls_post(kPost, form, jar.header())));
  const auto confirmed = tls_get(location.substr(2 + tls_host().size()), jar.header());
  ASSERT_TRUE(confirmed);
  const std::string before = jar.header();
  // take merges the reply's Set-Cookie values into the jar, so the header must change before the
  // next post can pass.
  jar.take(*confirmed);
  EXPECT_NE(jar.header(), before);
  EXPECT_TRUE(accepted(tls_post(kPost, form, jar.header())));
  EXPECT_TRUE(accepted(tls_post(kPost, form, jar.header())));  // stays confirmed
}

TEST_F(SandboxTest, FailingPhoneCheckGivesNoTicketUntilThePhoneIsVerified) {
  use_scenario(R"({"accounts": [{"user": "writer", "screen_name": "测试作者", "session": "fixed-session-1"}],
                   "confirm_required": true, "phone_check_fails": true})");
  const auto confirm_start = "/auth_index/?service=https://" + tls_host() + "/pc_auth_confirm/";
  const auto refused = tls_get(confirm_start, kFixedCookie);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 302);
  // With the phone check failing, the confirmation start still redirects, but the Location carries
  // no ticket.
  EXPECT_EQ(refused->get_header_value("Location").find("ticket="), std::string::npos);

  const auto page = tls_get("/phone_verify/", kFixedCookie);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("手机验证"), std::string::npos);
  // Posting a code answers with a redirect that sets a cookie.
  const auto verified = tls_post("/phone_verify/", "code=246810", kFixedCookie);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->status, 302);
  EXPECT_TRUE(verified->has_header("Set-Cookie"));

  // The ticket is granted to the fixed cookie alone, without the cookie the verification set.
  const auto granted = tls_get(confirm_start, kFixedCookie);
  ASSERT_TRUE(granted);
  EXPECT_NE(granted->get_header_value("Location").find("ticket="), std::string::npos);
}

}  // namespace
}  // namespace lv::sandbox::testing
