/*
 * Tests network_time and network_time_text against a loopback server that stands in for the
 * configured time source and sends whatever Date header the test chooses. A usable header is read
 * as GMT, moved eight hours ahead and reported valid. A missing or unreadable header, or an
 * unreachable address, falls back to the fake clock converted to the same offset and reported
 * invalid. The text form writes the date and stops at the last time part that is not zero.
 */
#include "publish/network_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "loopback_server.hpp"
#include "net/service_config.hpp"

namespace lv {
namespace {

// The six calendar fields as one value, so a mismatch shows all of them in a single failure.
struct Expected {
  int year, month, day, hour, minute, second;
};

// Checks the valid flag on its own, then the six fields together through operator== below, and
// prints the actual time when they differ.
void expect_time(const NetworkTime& t, const Expected& e, bool valid) {
  EXPECT_EQ(t.valid, valid);
  EXPECT_EQ((Expected{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (Expected{e.year, e.month, e.day, e.hour, e.minute, e.second}))
      << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

// A time source whose Date header the test chooses ("" sends none).
class NetworkTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler runs on the server's thread, so date_ is read under the same lock that
    // serve_date takes.
    server_.route("/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m_);
      if (!date_.empty()) res.set_header("Date", date_);
      res.set_content("home", "text/html");
    });
    server_.start();
    ServiceConfig config;
    // With the time URL pointing at this server, a call to network_time() with no address queries
    // it.
    config.time_url = server_.url("/");
    set_service_config(config);
  }
  void TearDown() override {
    // Restores the default service config and the real clock so later tests are not affected.
    set_service_config(ServiceConfig{});
    set_fake_now(std::nullopt);
  }
  void serve_date(const std::string& date) {
    std::lock_guard lock(m_);
    date_ = date;
  }

  std::mutex m_;
  std::string date_;
  test::LoopbackServer server_;
};

// For example, 31 Dec 2019 20:30:15 GMT plus eight hours rolls over into the next year as
// 2020-01-01 04:30:15. On 28 Feb 2024 the extra hours reach the leap day.
TEST_F(NetworkTimeTest, DateHeaderPlusEightHours) {
  struct Case {
    std::string date;
    Expected beijing;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"Tue, 31 Dec 2019 20:30:15 GMT", {2020, 1, 1, 4, 30, 15}, "2020年1月1日4时30分15秒"},
      {"Thu, 03 Jan 2019 16:00:00 GMT", {2019, 1, 4, 0, 0, 0}, "2019年1月4日"},
      {"Thu, 03 Jan 2019 16:00:07 GMT", {2019, 1, 4, 0, 0, 7}, "2019年1月4日0时0分7秒"},
      {"Wed, 28 Feb 2024 23:59:59 GMT", {2024, 2, 29, 7, 59, 59}, "2024年2月29日7时59分59秒"},
      {"Thu, 03 Jan 2019 06:05:00 GMT", {2019, 1, 3, 14, 5, 0}, "2019年1月3日14时5分"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    serve_date(c.date);
    const NetworkTime t = network_time();
    expect_time(t, c.beijing, true);
    EXPECT_EQ(network_time_text(t), G(c.text));
  }
  // The time is fetched with a HEAD request, not a GET.
  EXPECT_EQ(server_.last().method, "HEAD");
}

TEST_F(NetworkTimeTest, AnAddressOverridesTheConfiguredSource) {
  test::LoopbackServer other;
  other.route("/other", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Date", "Mon, 01 Jul 2019 00:00:00 GMT");
  });
  other.start();
  expect_time(network_time(other.url("/other")), {2019, 7, 1, 8, 0, 0}, true);
  // When an address is passed, the configured source receives no request at all.
  EXPECT_TRUE(server_.received().empty());
}

// Without a usable Date the local clock stands in, as Beijing time whatever the machine's zone.
TEST_F(NetworkTimeTest, FallsBackToTheLocalClockInBeijingTime) {
  // TZ is saved here and restored at the end. A New York zone shows that the fallback ignores the
  // machine's local zone.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "America/New_York", 1);
  tzset();
  // The fake now is 2021-06-30 20:01:02 UTC. Eight hours later gives 2021-07-01 04:01:02, the
  // value every fallback below expects.
  set_fake_now(std::chrono::sys_days{std::chrono::year{2021} / 6 / 30} + std::chrono::hours{20} +
               std::chrono::minutes{1} + std::chrono::seconds{2});
  int closed_port;
  {
    test::LoopbackServer probe;
    probe.start();
    closed_port = probe.port();
  }
  for (const std::string& date : {std::string(), std::string("not a date")}) {
    serve_date(date);
    expect_time(network_time(), {2021, 7, 1, 4, 1, 2}, false);
  }
  expect_time(network_time("http://127.0.0.1:" + std::to_string(closed_port) + "/"), {2021, 7, 1, 4, 1, 2}, false);
  if (old_tz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// For example, 14:05:00 ends at the minute, midnight gives the date alone, and 0:00:07 keeps the
// zero hour and minute before the seconds.
TEST(NetworkTimeText, WritesDownToTheLastNonZeroPart) {
  const std::vector<std::pair<NetworkTime, const char*>> cases = {
      {{2019, 1, 3, 14, 5, 0, true}, "2019年1月3日14时5分"},
      {{2019, 1, 3, 0, 0, 0, true}, "2019年1月3日"},
      {{2019, 1, 3, 0, 0, 7, true}, "2019年1月3日0时0分7秒"},
      {{2019, 12, 31, 5, 0, 0, true}, "2019年12月31日5时"},
      {{2019, 12, 31, 0, 30, 0, true}, "2019年12月31日0时30分"},
      {{2019, 12, 31, 23, 59, 59, true}, "2019年12月31日23时59分59秒"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(network_time_text(t), G(text)) << text;
}

}  // namespace
}  // namespace lv
