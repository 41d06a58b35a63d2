/*
 * Tests the clock helpers. A fake now stays fixed until advanced and can be cleared to fall back
 * on the system clock. calendar_seconds and from_calendar_seconds invert each other across a leap
 * day, to_local handles milliseconds before the epoch, and hour_minute_text pads with zeros.
 */
#include "core/clock.hpp"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace std::chrono_literals;

TEST(Clock, FakeTimeStandsStillUntilAdvanced) {
  const SystemTime fixed = SystemTime(1700000000123ms);
  set_fake_now(fixed);
  EXPECT_EQ(now(), fixed);
  advance_fake_now(90s);
  EXPECT_EQ(now(), fixed + 90s);
  // Clearing the fake time returns to the system clock; advancing after that changes nothing.
  set_fake_now(std::nullopt);
  EXPECT_LT(std::chrono::abs(now() - std::chrono::system_clock::now()), 5s);
  advance_fake_now(1h);  // no effect on the real clock
  EXPECT_LT(std::chrono::abs(now() - std::chrono::system_clock::now()), 5s);
}

TEST(Clock, CalendarSecondsRoundTrip) {
  // 1970-01-01 08:00 gives 28800: calendar_seconds applies no zone offset.
  EXPECT_EQ(calendar_seconds({1970, 1, 1, 8, 0, 0}), 8 * 3600);
  const LocalDateTime leap{2024, 2, 29, 23, 59, 58};
  const LocalDateTime back = from_calendar_seconds(calendar_seconds(leap));
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.minute, 59);
  EXPECT_EQ(back.second, 58);
  // From 2024-02-29 23:59:58 to March 1 00:00:00 is 2 seconds, so the leap day is counted.
  EXPECT_EQ(calendar_seconds({2024, 3, 1, 0, 0, 0}) - calendar_seconds(leap), 2);
}

TEST(Clock, ToLocalKeepsMillisecondsBeforeTheEpoch) {
  // One millisecond before the epoch is millisecond 999 of the previous second, not -1.
  const LocalDateTime t = to_local(SystemTime(-1ms));
  EXPECT_EQ(t.millisecond, 999);
}

// The status bar's "next post at" reads like a clock: 04:07, not 4:7 or 4:07.
TEST(Clock, HourMinuteTextIsZeroPadded) {
  EXPECT_EQ(hour_minute_text({2026, 12, 13, 4, 7}), "04:07");
  EXPECT_EQ(hour_minute_text({2026, 12, 13, 23, 59}), "23:59");
  EXPECT_EQ(hour_minute_text({2026, 12, 13, 0, 0}), "00:00");
}

}  // namespace
}  // namespace lv
