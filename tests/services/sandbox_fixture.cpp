/*
 * Gives every sandbox test its own running lumvarra-sandbox. SetUp writes kScenario into a
 * temporary directory, and start launches the binary on ports it picks, read back through
 * sandbox_. Requests go over TLS, verified against the CA the sandbox writes into the run
 * directory, or over plain HTTP. inspect reads the sandbox's log, and use_scenario swaps its
 * scenario at run time. CookieJar carries Set-Cookie replies into later requests. The port
 * accessors and all request helpers need start to have run.
 */
#include "sandbox_fixture.hpp"

#include <fstream>

namespace lv::sandbox::testing {

// Only the writer account has a session, the one kFixedCookie carries; the other test files check
// against author-a's two articles, broken.png and the update values.
const char* const kScenario = R"json({
  "accounts": [
    {"user": "writer", "password": "secret", "screen_name": "测试作者", "session": "fixed-session-1"},
    {"user": "second", "password": "pw2", "screen_name": "第二个号"}
  ],
  "authors": [
    {"id": "author-a", "name": "甲", "articles": [
      {"title": "新鲜文章", "age_minutes": 30, "paragraphs": ["第一段", "第二段"], "images": ["p1.png", "p2.png"]},
      {"title": "建议标题", "age_minutes": 1500, "suggested": true, "body": "<p>x</p>",
       "images": ["http://127.0.0.1:9/outside.png"]}
    ]},
    {"id": "author-empty", "name": "乙", "articles": []}
  ],
  "broken_images": ["broken.png"],
  "update": {"version": "1.1", "url": "http://127.0.0.1:9/pkg"}
})json";

CookieJar::CookieJar(std::string initial) {
  std::size_t pos = 0;
  // Splits on ';', trims leading spaces and cuts each item at its first '=', so "a=1; b=x=y" gives
  // a=1 and b=x=y. Items without '=' are dropped, and a repeated name keeps its last value.
  while (pos < initial.size()) {
    auto end = initial.find(';', pos);
    if (end == std::string::npos) end = initial.size();
    auto item = initial.substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    const auto eq = item.find('=');
    if (eq != std::string::npos) items_[item.substr(0, eq)] = item.substr(eq + 1);
    pos = end + 1;
  }
}

void CookieJar::take(const httplib::Response& r) {
  const auto n = r.get_header_value_count("Set-Cookie");
  for (std::size_t i = 0; i < n; ++i) {
    const auto line = r.get_header_value("Set-Cookie", i);
    // Only the name=value before the first ';' counts; attributes such as Path are dropped, and a
    // known name is overwritten.
    const auto item = line.substr(0, line.find(';'));
    const auto eq = item.find('=');
    if (eq != std::string::npos) items_[item.substr(0, eq)] = item.substr(eq + 1);
  }
}

std::string CookieJar::header() const {
  std::string out;
  // The map orders names, so the header lists cookies sorted by name and joined by "; ", whatever
  // order they came in.
  for (const auto& [k, v] : items_) out += (out.empty() ? "" : "; ") + k + "=" + v;
  return out;
}

std::string CookieJar::value(const std::string& name) const {
  const auto it = items_.find(name);
  // A missing cookie and an empty one both give an empty string.
  return it == items_.end() ? std::string() : it->second;
}

std::string text_between(const std::string& text, const std::string& from, const std::string& to) {
  const auto a = text.find(from);
  if (a == std::string::npos) return {};
  // The search for `to` begins after `from`, so text "a=1；b" with "a=" and "；" gives "1".
  const auto b = text.find(to, a + from.size());
  if (b == std::string::npos) return {};
  return text.substr(a + from.size(), b - a - from.size());
}

void SandboxTest::SetUp() {
  // The scenario file must exist before start passes its path to the binary.
  std::ofstream(dir_.path() / "scenario.json") << kScenario;
  start();
}

void SandboxTest::start(const std::vector<std::string>& extra_args) {
  // The old process goes first, so a restart never runs two sandboxes on the same directory; "0"
  // ports let the sandbox pick free ones.
  sandbox_.reset();
  std::vector<std::string> args{"--dir", (dir_.path() / "run").string(), "--scenario",
                                (dir_.path() / "scenario.json").string(), "--https-port", "0", "--http-port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  sandbox_ = std::make_unique<lv::services::testing::ServiceProcess>(LUMVARRA_SANDBOX_BIN, args);
}

std::unique_ptr<httplib::SSLClient> SandboxTest::tls_client() const {
  // A new client per call means each tls_get or tls_post opens its own connection.
  auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", https_port());
  c->set_ca_cert_path((dir_.path() / "run" / "sandbox-ca.pem").c_str());
  c->enable_server_certificate_verification(true);
  return c;
}

httplib::Result SandboxTest::tls_get(const std::string& path, const std::string& cookie) const {
  httplib::Headers h;
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  return tls_client()->Get(path, h);
}

httplib::Result SandboxTest::tls_post(const std::string& path, const std::string& body,
                                      const std::string& cookie) const {
  httplib::Headers h;
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  return tls_client()->Post(path, h, body, "application/x-www-form-urlencoded");
}

httplib::Result SandboxTest::plain_get(const std::string& path) const {
  return httplib::Client("127.0.0.1", http_port()).Get(path);
}

nlohmann::json SandboxTest::inspect() const {
  const auto r = plain_get("/_sandbox/log");
  EXPECT_TRUE(r && r->status == 200);
  // On failure the check is recorded, and an empty object comes back instead of a parse.
  return r ? nlohmann::json::parse(r->body) : nlohmann::json::object();
}

void SandboxTest::use_scenario(const std::string& json) const {
  const auto r = httplib::Client("127.0.0.1", http_port()).Post("/_sandbox/scenario", json, "application/json");
  // ASSERT here only leaves this helper; the calling test keeps running after a failed swap.
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
}

std::string SandboxTest::article_form(const std::string& encoded_title, const std::string& encoded_content) {
  return "article_type=0&title=" + encoded_title + "&content=" + encoded_content +
         "&activity_tag=0&title_id=0981949732083_7143842145992688&claim_origin=0&article_ad_type=3"
         "&add_third_title=0&recommend_auto_analyse=0&tag=&article_label=&is_fans_article=0&quote_hot_spot=0"
         "&govern_forward=0&push_status=0&push_android_title=&push_android_summary=&push_ios_summary="
         "&timer_status=0&timer_time=&column_chosen=0&pgc_id=0&qy_self_recommendation=0"
         "&pgc_feed_covers=%5B%5D&need_pay=0&from_diagnosis=0&save=1";
}

}  // namespace lv::sandbox::testing
