/*
 * Keeps the program's single source of current time. now() returns the system clock unless a test
 * has fixed a fake millisecond count, held atomically, which set_fake_now sets or clears and
 * advance_fake_now moves. to_local and local_now break a time into local calendar fields.
 * calendar_seconds and from_calendar_seconds convert between fields and seconds as if the fields
 * were UTC, while local_epoch_seconds reads them in this machine's zone.
 */
#include "core/clock.hpp"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace lv {
namespace {
// Sentinel for "not fixed"; a fake time of exactly this many milliseconds cannot be represented.
constexpr std::int64_t kReal = INT64_MIN;
std::atomic<std::int64_t> g_fake_ms{kReal};
}  // namespace

SystemTime now() {
  const std::int64_t fake = g_fake_ms.load();
  if (fake == kReal) return std::chrono::system_clock::now();
  return SystemTime(std::chrono::milliseconds(fake));
}

void set_fake_now(std::optional<SystemTime> t) {
  g_fake_ms = t ? std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count() : kReal;
}

void advance_fake_now(std::chrono::milliseconds d) {
  // Has no effect while the real clock is in use.
  if (g_fake_ms.load() != kReal) g_fake_ms += d.count();
}

LocalDateTime to_local(SystemTime t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  int milli = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so a time before the epoch needs a borrow: -1500 ms gives secs
  // -1 and milli -500, corrected to secs -2 and milli 500.
  if (milli < 0) milli += 1000, --secs;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milli};
}

LocalDateTime local_now() { return to_local(now()); }

namespace {
std::tm tm_of(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return tm;
}
}  // namespace

std::int64_t calendar_seconds(const LocalDateTime& t) {
  std::tm tm = tm_of(t);
  // timegm applies no zone or daylight rule, so the fields count as UTC.
  return static_cast<std::int64_t>(timegm(&tm));
}

std::int64_t local_epoch_seconds(const LocalDateTime& t) {
  std::tm tm = tm_of(t);
  tm.tm_isdst = -1;  // whatever the zone's rule is on that date
  return static_cast<std::int64_t>(std::mktime(&tm));
}

LocalDateTime from_calendar_seconds(std::int64_t seconds) {
  std::time_t s = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&s, &tm);
  // The inverse of calendar_seconds for whole seconds; the millisecond is always 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

std::string hour_minute_text(const LocalDateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
  return buf;
}

}  // namespace lv
