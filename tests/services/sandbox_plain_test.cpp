// The plain-HTTP port: update document, time source, registry and feedback,
// and the inspection endpoints.
#include <ctime>

#include "sandbox_fixture.hpp"

namespace lv::sandbox::testing {
namespace {

TEST_F(SandboxTest, UpdateDocumentCarriesBothMarkersFromTheScenario) {
  const auto r = plain_get("/update-doc");
  ASSERT_TRUE(r);
  // Each value sits between its key's "=" and a full-width "；".
  EXPECT_EQ(text_between(r->body, "软件版本=", "；"), "1.1");
  EXPECT_EQ(text_between(r->body, "更新网址=", "；"), "http://127.0.0.1:9/pkg");
}

TEST_F(SandboxTest, TimeSourceSendsTheCurrentDateForGetAndHead) {
  httplib::Client c("127.0.0.1", http_port());
  // Both methods must carry exactly one Date header in GMT, within 5 seconds of the test's clock.
  for (const auto& r : {c.Get("/"), c.Head("/")}) {
    ASSERT_TRUE(r);
    ASSERT_EQ(r->get_header_value_count("Date"), 1u);
    std::tm tm{};
    const auto date = r->get_header_value("Date");
    ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr) << date;
    EXPECT_NEAR(static_cast<double>(timegm(&tm)), static_cast<double>(std::time(nullptr)), 5);
  }
}

TEST_F(SandboxTest, RegistryAndFeedbackOnThePlainPortShowInTheLog) {
  const std::string key = "00112233445566778899aabbccddeeff";
  // Only get_article registers a key: the check answers otherwise before it and "存在" after, and
  // the log holds one entry.
  EXPECT_NE(plain_get("/get_verification?title=" + key)->body, "存在");
  EXPECT_EQ(plain_get("/get_article?title=" + key)->status, 200);
  EXPECT_EQ(plain_get("/get_verification?title=" + key)->body, "存在");
  EXPECT_EQ(plain_get("/get_article?title=NOTAKEY")->status, 400);
  // Sent raw because the query holds unencoded UTF-8 bytes and a second '?'. The log must keep
  // data up to the '&' with those bytes intact, and data_hex spells them out.
  const auto answer = lv::services::testing::raw_exchange(
      http_port(), "GET /get_feedback?data=\xe5\xa5\xbd?a=b&qq=42 HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(lv::services::testing::status_of(answer), 200);

  const auto log = inspect();
  ASSERT_EQ(log["registered"].size(), 1u);
  EXPECT_EQ(log["registered"][0]["key"], key);
  ASSERT_EQ(log["feedback"].size(), 1u);
  EXPECT_EQ(log["feedback"][0]["data"], "好?a=b");
  EXPECT_EQ(log["feedback"][0]["data_hex"], "e5a5bd3f613d62");
  EXPECT_EQ(log["feedback"][0]["qq"], "42");
}

TEST_F(SandboxTest, ScenarioCanBeReplacedAtRunTimeButNotWithABrokenOne) {
  httplib::Client c("127.0.0.1", http_port());
  // A scenario whose authors is not an array is refused with a message naming the field, and the
  // old scenario stays, version 1.1 included.
  const auto broken = c.Post("/_sandbox/scenario", "{\"authors\": 3}", "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);
  EXPECT_NE(broken->body.find("authors"), std::string::npos);
  EXPECT_EQ(text_between(plain_get("/update-doc")->body, "软件版本=", "；"), "1.1");

  use_scenario(R"({"update": {"version": "2.0"}})");
  EXPECT_EQ(text_between(plain_get("/update-doc")->body, "软件版本=", "；"), "2.0");
  // The fixed session of the old scenario is gone with it.
  EXPECT_EQ(tls_get("/mp/agw/media/get_media_info", kFixedCookie)->body.find("screen_name"), std::string::npos);
}

TEST_F(SandboxTest, LogsKeepOnlyTheNewestEntries) {
  const auto address = "upfile=http://127.0.0.1:" + std::to_string(http_port()) + "/images/";
  // There are 230 uploads into a log that keeps 200. Every attempt is logged, so n0 to n29 drop
  // out and n30 comes first.
  for (int i = 0; i < 230; ++i) {
    tls_post("/mp/agw/article_material/photo/catch_picture", address + "n" + std::to_string(i) + ".png&version=2",
             kFixedCookie);
  }
  const auto uploads = inspect()["uploads"];
  ASSERT_EQ(uploads.size(), 200u);
  // substr(7) drops "upfile=" to leave the bare URL.
  EXPECT_EQ(uploads.back()["url"], address.substr(7) + "n229.png");
  EXPECT_EQ(uploads.front()["url"], address.substr(7) + "n30.png");
}

}  // namespace
}  // namespace lv::sandbox::testing
