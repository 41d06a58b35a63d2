#include "collect/collector_time.hpp"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(CollectorTime, ThirteenDigitsCountFromEightOClockOfTheEpochDay) {
  const LocalDateTime t{2019, 1, 3, 14, 5, 0, 7};
  EXPECT_EQ(thirteen_digit_time(t), "1546495500007");
  EXPECT_EQ(seconds_of_thirteen_digit(thirteen_digit_time(t)), 1546495500);
}

TEST(CollectorTime, ShortTimesArePaddedWithZerosAtTheEnd) {
  // One day after the origin: 86400 seconds and 5 ms read "86400005", padded to 13 characters; now_secs
  // then reads the first ten of them.
  const LocalDateTime t{1970, 1, 2, 8, 0, 0, 5};
  EXPECT_EQ(thirteen_digit_time(t), "8640000500000");
  EXPECT_EQ(seconds_of_thirteen_digit("8640000500000"), 8640000500);
  EXPECT_EQ(seconds_of_thirteen_digit("12"), 1200000000);
}

TEST(CollectorTime, ArticleSecondsFromCreatedTexts) {
  const struct {
    const char* created;
    const char* seconds_text;
  } cases[] = {
      {"2019-01-03T14:05:00.000+08:00", "1546495500"},
      {"2019-01-03 14:05:00.5", "1546495500"},
      {"2019/01/03T14:05:00.0", "1546495500"},
      {"2019-01-03.000", "1546444800"},           // a date alone is its midnight
      {"1970-01-01T08:00:00.000", "0"},           // the origin itself
      // Not a date-time (no ".", garbage, impossible calendar values): 0100-01-01 00:00:00, whose
      // seconds (-59011488000) are cut to ten characters.
      {"2019-01-03T14:05:00", "-590114880"},
      {"", "-590114880"},
      {"yesterday.1", "-590114880"},
      {"2019-02-29T10:00:00.0", "-590114880"},
      {"2019-01-03T25:00:00.0", "-590114880"},
      {"2019-01-03T14:05:00Z.0", "-590114880"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(article_seconds_text(c.created), c.seconds_text) << c.created;
    EXPECT_EQ(article_seconds(c.created), std::stoll(c.seconds_text)) << c.created;
  }
}

}  // namespace
}  // namespace lv
