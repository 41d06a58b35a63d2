// Sign-on: the login page, cookies, tickets through /pc_auth_confirm/, the
// articles page and the account check.
#include "raw_query.hpp"
#include "sandbox_fixture.hpp"

namespace lv::sandbox::testing {
namespace {

// Sent unchanged in both the start address and the posted service, so the confirm step's own query
// travels inside the service address.
constexpr const char* kRedirect = "L3Byb2ZpbGVfdjMvZ3JhcGhpYy9hcnRpY2xlcw==";

std::string start_address(const std::string& host) {
  // As the login window opens it: the service address unencoded, with its own query.
  return "/auth_index/?service=https://" + host + "/pc_auth_confirm/?redirect_url=" + kRedirect;
}

// Walks data.user.screen_name and returns "" when there is no answer, so tests compare against ""
// for a session that gets no name.
std::string screen_name(const httplib::Result& r) {
  if (!r) return {};
  const auto j = nlohmann::json::parse(r->body);
  const auto* p = &j;
  // Each step checks that the current node is an object holding the key before descending, so
  // {"data":{}} stops at "user" and yields "".
  for (const char* key : {"data", "user", "screen_name"}) {
    if (!p->is_object() || !p->contains(key)) return {};
    p = &(*p)[key];
  }
  return p->get<std::string>();
}

TEST_F(SandboxTest, LoginLeadsThroughATicketToTheArticlesPageWithSessionCookies) {
  auto login = tls_get(start_address(tls_host()));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_NE(login->body.find("用户登录"), std::string::npos);
  EXPECT_NE(login->body.find("name=\"password\""), std::string::npos);

  const auto service = "https://" + tls_host() + "/pc_auth_confirm/?redirect_url=" + kRedirect;
  // The service address carries its own '?' and '=', so it is passed through percent_encode before
  // joining the form's fields.
  const auto form = "user=writer&password=secret&service=" + lv::services::percent_encode(service);
  auto posted = tls_post("/auth_index/login", form, "");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 302);
  CookieJar jar;
  // The login answer itself sets sessionid and sid_tt; sid_guard arrives only with the confirm
  // step below.
  jar.take(*posted);
  EXPECT_FALSE(jar.value("sessionid").empty());
  EXPECT_FALSE(jar.value("sid_tt").empty());
  const auto location = posted->get_header_value("Location");
  const auto prefix = "https://" + tls_host() + "/pc_auth_confirm/?ticket=";
  // rfind with position 0 only tries a match at the start, so this is a starts-with test.
  ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;

  const auto path = location.substr(("https://" + tls_host()).size());
  auto confirmed = tls_get(path, jar.header());
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->status, 302);
  EXPECT_EQ(confirmed->get_header_value("Location"), "/profile_v3/graphic/articles");
  jar.take(*confirmed);
  EXPECT_FALSE(jar.value("sid_guard").empty());

  auto articles = tls_get("/profile_v3/graphic/articles", jar.header());
  ASSERT_TRUE(articles);
  EXPECT_EQ(articles->status, 200);
  EXPECT_EQ(articles->body.find("用户登录"), std::string::npos);
  EXPECT_EQ(articles->body.find("微信登录"), std::string::npos);

  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", jar.header())), "测试作者");
  // A ticket works once.
  auto again = tls_get(path, jar.header());
  // The second use of the ticket must set no cookies; that is how the test sees it was consumed.
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_header("Set-Cookie"));
}

// A login is the platform's, not the process's: it outlives a restart, even a
// kill, and the sessions file is the owner's only.
TEST_F(SandboxTest, SessionsOutliveARestartOfTheSandbox) {
  // An empty service field still gets a session cookie from a good login.
  const auto posted = tls_post("/auth_index/login", "user=second&password=pw2&service=", "");
  ASSERT_TRUE(posted);
  CookieJar jar;
  jar.take(*posted);
  ASSERT_FALSE(jar.value("sessionid").empty());
  ASSERT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", jar.header())), "第二个号");

  // A hard kill leaves no chance to save on the way out, so the session must already be on disk
  // for the check after start().
  sandbox_->kill_hard();
  start();
  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", jar.header())), "第二个号");
  // The scenario's fixed cookie keeps working beside the issued session, and a sessionid never
  // issued still gets no name.
  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", kFixedCookie)), "测试作者");
  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", "sessionid=never-issued")), "");
  const auto file = dir_.path() / "run" / "sandbox-sessions.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  // Masking with perms::all keeps only the nine rwx bits, which must be exactly owner read and
  // write, that is mode 0600.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Replacing the scenario drops its sessions for good, the file included.
  use_scenario(R"({"accounts": [{"user": "writer", "password": "secret", "screen_name": "测试作者", "session": "fixed-session-1"}, {"user": "second", "password": "pw2", "screen_name": "第二个号"}]})");
  start();
  // The jar from before the new scenario now gets no name.
  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", jar.header())), "");
}

TEST_F(SandboxTest, WrongPasswordStaysOnTheLoginPageWithoutCookies) {
  // A wrong password is answered with 200 and the login page instead of a redirect, and the newest
  // event the sandbox records is login_failed.
  const auto r = tls_post("/auth_index/login", "user=writer&password=wrong&service=", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("用户登录"), std::string::npos);
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  const auto events = inspect()["events"];
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["kind"], "login_failed");
}

TEST_F(SandboxTest, AccountCheckNamesTheAccountOnlyForAValidSession) {
  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", kFixedCookie)), "测试作者");
  // sessionid must be found among other pairs and past a leading space.
  EXPECT_EQ(screen_name(tls_get("/mp/agw/media/get_media_info", " a=1; sessionid=fixed-session-1; b=2")), "测试作者");
  // No cookie, an unknown id, an empty value, the bare id without a name and the id under another
  // name: each must give no screen_name field at all.
  for (const char* cookie : {"", "sessionid=unknown", "sessionid=", "fixed-session-1", "sid=fixed-session-1"}) {
    const auto r = tls_get("/mp/agw/media/get_media_info", cookie);
    ASSERT_TRUE(r);
    EXPECT_EQ(screen_name(r), "") << cookie;
    EXPECT_EQ(r->body.find("screen_name"), std::string::npos) << cookie;
  }
}

TEST_F(SandboxTest, PagesOfTheCreatorBackEndSendStrangersToTheLoginPage) {
  // A forged ticket is treated like any other page for an unknown session: a 302 to the login
  // start with a service parameter.
  for (const char* path : {"/profile_v3/graphic/articles", "/phone_verify/", "/pc_auth_confirm/?ticket=ST-forged"}) {
    const auto r = tls_get(path, "sessionid=unknown");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302) << path;
    EXPECT_EQ(r->get_header_value("Location").rfind("/auth_index/?service=", 0), 0u) << path;
  }
}

}  // namespace
}  // namespace lv::sandbox::testing
