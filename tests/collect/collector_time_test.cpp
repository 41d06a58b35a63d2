#include "collect/collector_time.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

namespace lv {
namespace {

using namespace std::chrono;

// Runs the time cases under several machine zones (POSIX TZ strings: no zone database needed).
class CollectorTime : public testing::Test {
 protected:
  void TearDown() override { set_zone(saved_.empty() ? nullptr : saved_.c_str()); }

  static void set_zone(const char* tz) {
    if (tz) ::setenv("TZ", tz, 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

  std::string saved_ = getenv("TZ") ? getenv("TZ") : "";
};

struct Zone {
  const char* tz;
  std::int64_t east_of_utc;  // in January
};
const Zone kZones[] = {{"UTC0", 0}, {"CST-8", 8 * 3600}, {"EST5EDT,M3.2.0,M11.1.0", -5 * 3600}, {"<+0545>-5:45", 20700}};

TEST_F(CollectorTime, ThirteenDigitsAreEpochMillisecondsInEveryZone) {
  const SystemTime t = sys_days{year{2019} / 1 / 3} + hours(6) + minutes(5) + milliseconds(7);
  for (const Zone& z : kZones) {
    set_zone(z.tz);
    EXPECT_EQ(thirteen_digit_time(t), "1546495500007") << z.tz;
    EXPECT_EQ(seconds_of_thirteen_digit(thirteen_digit_time(t)), 1546495500) << z.tz;
  }
}

TEST_F(CollectorTime, ShortTimesArePaddedWithZerosAtTheEnd) {
  // One day after the epoch: 86400 seconds and 5 ms read "86400005", padded to 13 characters; now_secs
  // then reads the first ten of them.
  EXPECT_EQ(thirteen_digit_time(SystemTime(days(1) + milliseconds(5))), "8640000500000");
  EXPECT_EQ(seconds_of_thirteen_digit("8640000500000"), 8640000500);
  EXPECT_EQ(seconds_of_thirteen_digit("12"), 1200000000);
}

TEST_F(CollectorTime, CreatedTextsWithAZoneOffsetMeanTheSameInstantInEveryZone) {
  // 2019-01-03 14:05:00 at UTC+8 is 1546495500.
  const char* const same_instant[] = {
      "2019-01-03T14:05:00.000+08:00", "2019-01-03T06:05:00.5Z",       "2019-01-03T01:05:00.123-05:00",
      "2019-01-03T11:50:00.0+0545",    "2019-01-03T14:05:00.000+08",   "2019/01/03T14:05:00.0+08:00",
      "2019-01-03 14:05:00.000+08:00",
  };
  for (const Zone& z : kZones) {
    set_zone(z.tz);
    for (const char* created : same_instant) {
      EXPECT_EQ(article_seconds_text(created), "1546495500") << z.tz << " " << created;
      EXPECT_EQ(article_seconds(created), 1546495500) << z.tz << " " << created;
    }
    // Across midnight and the year's end.
    EXPECT_EQ(article_seconds("2019-01-01T02:00:00.000+08:00"), 1546279200) << z.tz;
    EXPECT_EQ(article_seconds("1970-01-01T08:00:00.000+08:00"), 0) << z.tz;
  }
}

TEST_F(CollectorTime, CreatedTextsWithoutAnOffsetAreThisMachinesLocalTime) {
  // No offset, or something after the fraction that is not one: the date-time is local.
  const char* const local[] = {"2019-01-03T14:05:00.000", "2019-01-03 14:05:00.5", "2019-01-03T14:05:00.0+8:00",
                               "2019-01-03T14:05:00.0 GMT", "2019-01-03T14:05:00.0+08:60"};
  for (const Zone& z : kZones) {
    set_zone(z.tz);
    const std::int64_t expected = 1546524300 - z.east_of_utc;  // 14:05 UTC minus the zone's offset
    for (const char* created : local) EXPECT_EQ(article_seconds(created), expected) << z.tz << " " << created;
    EXPECT_EQ(article_seconds("2019-01-03.000"), 1546473600 - z.east_of_utc) << z.tz;  // a date is its midnight
  }
}

TEST_F(CollectorTime, TextsThatAreNoDateTimeAlwaysFailTheWindow) {
  // No ".", garbage, impossible calendar values: 0100-01-01 00:00:00 at UTC+8, whose seconds
  // (-59011488000) are cut to ten characters, whatever the zone.
  const char* const cases[] = {"2019-01-03T14:05:00", "2019-01-03T14:05:00+08:00", "", "yesterday.1",
                               "2019-02-29T10:00:00.0", "2019-01-03T25:00:00.0", "2019-01-03T14:05:00Z.0"};
  for (const Zone& z : kZones) {
    set_zone(z.tz);
    for (const char* created : cases) {
      EXPECT_EQ(article_seconds_text(created), "-590114880") << z.tz << " " << created;
      EXPECT_EQ(article_seconds(created), -590114880) << z.tz << " " << created;
    }
  }
}

}  // namespace
}  // namespace lv
