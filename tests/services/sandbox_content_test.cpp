// Dayu author content and the search suggestions.
#include <cstdlib>
#include <ctime>

#include "raw_query.hpp"
#include "sandbox_fixture.hpp"

namespace lv::sandbox::testing {
namespace {

// A non-empty query replaces the whole default, its leading "?" included, so a test can drop or
// spoil single parameters.
std::string author_path(const std::string& id, const std::string& query = "") {
  return "/contents/author/" + id +
         (query.empty() ? "?biz_id=1002&_size=50&_page=1&_order_type=published_at&status=1&_fetch=1"
                          "&uc_param_str=frdnsnpfvecpntnwprdsssnikt&_=1765555555123"
                        : query);
}

// created_at as an instant: the date-time with its "+HH:MM" zone offset.
std::time_t instant_of(const std::string& created_at) {
  std::tm tm{};
  int off_h = 0, off_m = 0;
  char sign = 0;
  // All nine fields must convert: %*3d skips up to three fraction digits unstored and %c takes the
  // zone sign. Any other shape returns 0, which makes the tests' computed ages huge so their
  // checks fail.
  if (std::sscanf(created_at.c_str(), "%d-%d-%dT%d:%d:%d.%*3d%c%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &sign, &off_h, &off_m) != 9 ||
      (sign != '+' && sign != '-'))
    return 0;
  // std::tm counts years from 1900 and months from 0, while the text carries the calendar year and
  // months 1 to 12.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm reads the fields as UTC, so the offset comes back off. 10:00:00 at "+08:00" subtracts
  // 28800 seconds and names 02:00:00 UTC, while "-05:30" gives -19800 and a later instant.
  const auto offset = (off_h * 3600 + off_m * 60) * (sign == '-' ? -1 : 1);
  return timegm(&tm) - offset;
}

TEST_F(SandboxTest, AuthorArticlesCarryRelativeTimesBothPlaceholdersAndFetchablePictures) {
  const auto r = tls_get(author_path("author-a"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const auto data = nlohmann::json::parse(r->body)["data"];
  ASSERT_EQ(data.size(), 2u);

  const auto& fresh = data[0];
  EXPECT_EQ(fresh["title"], "新鲜文章");
  const std::string created = fresh["created_at"];
  ASSERT_GT(created.size(), 20u);
  // Fixed positions pin the layout: 'T' at 10, '.' at 19 and the zone from 23 leave exactly three
  // fraction digits.
  EXPECT_EQ(created[10], 'T');
  EXPECT_EQ(created[19], '.');
  EXPECT_EQ(created.substr(23), "+08:00");
  const auto age = std::time(nullptr) - instant_of(created);
  // The scenario ages this article 30 minutes; 90 seconds of slack cover the time between the
  // sandbox stamping it and this clock read.
  EXPECT_NEAR(static_cast<double>(age), 30 * 60, 90);
  const auto old_age = std::time(nullptr) - instant_of(data[1]["created_at"]);
  EXPECT_NEAR(static_cast<double>(old_age), 1500 * 60, 90);

  const std::string body = fresh["body"]["text"];
  // Each image gets a placeholder numbered from 0 in image order; only the second carries the
  // text-image class.
  EXPECT_NE(body.find("<p class=\"imgbox\"><!--{img:0}-->"), std::string::npos) << body;
  EXPECT_NE(body.find("<p class=\"imgbox text-image\"><!--{img:1}-->"), std::string::npos) << body;
  EXPECT_NE(body.find("第一段"), std::string::npos);

  const auto& images = fresh["body"]["inner_imgs"];
  ASSERT_EQ(images.size(), 2u);
  httplib::Client pictures("127.0.0.1", http_port());
  for (const auto& image : images) {
    const std::string url = image["url"];
    const auto prefix = "http://127.0.0.1:" + std::to_string(http_port());
    // rfind at 0 is a prefix test: each picture must point at the sandbox's own plain port, and
    // only the path after the prefix is fetched.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    const auto got = pictures.Get(url.substr(prefix.size()));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(got->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  // A scenario body and an outside address are passed on unchanged.
  EXPECT_EQ(data[1]["body"]["text"], "<p>x</p>");
  EXPECT_EQ(data[1]["body"]["inner_imgs"][0]["url"], "http://127.0.0.1:9/outside.png");
}

// The platform's clock is China's whatever zone the machine is set to: the
// offset is always +08:00 and the instant it names is right, on either side.
TEST_F(SandboxTest, ArticleTimesArePlatformTimeUnderAnyMachineZone) {
  struct RestoreZone {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    // Runs on every exit, an ASSERT's early return included, so later tests see the previous TZ
    // again, or none if it was unset.
    ~RestoreZone() { old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ"); }
  } restore;
  // POSIX TZ strings invert the sign after a bracketed name: "<+0530>-5:30" lies five and a half
  // hours east of UTC, and "<+08>-8" matches the platform's own offset.
  for (const char* zone : {"UTC0", "EST5EDT", "<+0530>-5:30", "<+08>-8"}) {
    setenv("TZ", zone, 1);
    start();  // the sandbox inherits the zone
    const auto r = tls_get(author_path("author-a"));
    ASSERT_TRUE(r && r->status == 200) << zone;
    const std::string created = nlohmann::json::parse(r->body)["data"][0]["created_at"];
    EXPECT_EQ(created.substr(23), "+08:00") << zone;
    const auto now = std::time(nullptr);
    EXPECT_NEAR(static_cast<double>(now - instant_of(created)), 30 * 60, 90) << zone << " " << created;
  }
}

TEST_F(SandboxTest, AuthorsWithoutArticlesAndMalformedQueriesGiveNoArticles) {
  const auto empty = tls_get(author_path("author-empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(nlohmann::json::parse(empty->body)["data"], nlohmann::json::array());

  const auto unknown = tls_get(author_path("nobody"));
  ASSERT_TRUE(unknown);
  // An unknown author gives a reply with no data key at all, unlike the empty array for a known
  // author without articles.
  EXPECT_FALSE(nlohmann::json::parse(unknown->body).contains("data"));

  // In turn: no _ parameter, biz_id 1001, a 12-digit _ where the default has 13, a non-numeric
  // _size, and no biz_id.
  for (const char* query : {"?biz_id=1002&_size=50", "?biz_id=1001&_size=50&_=1765555555123",
                            "?biz_id=1002&_size=50&_=176555555512", "?biz_id=1002&_size=x&_=1765555555123",
                            "?_size=50&_=1765555555123"}) {
    const auto r = tls_get(author_path("author-a", query));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << query;
    EXPECT_FALSE(nlohmann::json::parse(r->body).contains("data")) << query;
  }
}

TEST_F(SandboxTest, SearchSuggestionsEchoOnlyTitlesMarkedSuggested) {
  const auto keywords = [&](const std::string& title) {
    // The title is percent-encoded into the query, and each entry's keyword is collected in reply
    // order.
    const auto r = tls_get("/2/article/search_sug/?keyword=" + lv::services::percent_encode(title));
    EXPECT_TRUE(r && r->status == 200);
    std::vector<std::string> out;
    const auto reply = nlohmann::json::parse(r->body);
    for (const auto& item : reply["data"]) out.push_back(item["keyword"]);
    return out;
  };
  const auto suggested = keywords("建议标题");
  EXPECT_NE(std::find(suggested.begin(), suggested.end(), "建议标题"), suggested.end());
  // Only the first title is flagged suggested in kScenario. The other still gets keywords back,
  // but never itself, and an empty keyword gets none.
  const auto plain = keywords("新鲜文章");
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "新鲜文章"), plain.end());
  EXPECT_TRUE(keywords("").empty());
}

}  // namespace
}  // namespace lv::sandbox::testing
