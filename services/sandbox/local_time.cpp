/*
 * Formats and parses the platform's date and time texts. created_at_text and platform_today add
 * kPlatformOffset to UTC before cutting out the calendar day, so a UTC instant of 16:30 falls on
 * the next day at 00:30. http_date stays in UTC. parse_day and day_text convert between a sys_days
 * and either the compact or the dashed form.
 */
#include "local_time.hpp"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace lv::sandbox {

std::string created_at_text(Clock::time_point t) {
  // Flooring to milliseconds first makes subseconds() count milliseconds, which %03lld then
  // prints.
  const auto wall = std::chrono::floor<std::chrono::milliseconds>(t) + kPlatformOffset;
  const auto day = std::chrono::floor<std::chrono::days>(wall);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{wall - day};
  char buf[64];
  // The offset is printed as whole hours followed by ":00".
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03lld+%02d:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<long long>(hms.subseconds().count()),
                static_cast<int>(kPlatformOffset.count()));
  return buf;
}

std::string http_date(Clock::time_point t) {
  const auto secs = Clock::to_time_t(t);
  std::tm tm{};
  // gmtime_r fills tm in UTC, and tm_wday and tm_mon index the name tables directly.
  gmtime_r(&secs, &tm);
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::optional<std::chrono::sys_days> parse_day(std::string_view text, bool compact) {
  // The length check comes first so that the dash positions 4 and 7 exist.
  if (text.size() != (compact ? 8u : 10u)) return std::nullopt;
  if (!compact && (text[4] != '-' || text[7] != '-')) return std::nullopt;
  // Returns -1 unless from_chars consumes the whole field.
  const auto number = [&](std::size_t pos, std::size_t len) -> int {
    int v = -1;
    const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, v);
    return ec == std::errc{} && end == text.data() + pos + len ? v : -1;
  };
  const int y = number(0, 4);
  const int m = number(compact ? 4 : 5, 2);
  const int d = number(compact ? 6 : 8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  // ok() refuses impossible days such as month 13 or 30 February.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

std::string day_text(std::chrono::sys_days day, bool compact) {
  const std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, compact ? "%04d%02u%02u" : "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::chrono::sys_days platform_today() {
  // The day is cut after the shift, so at 17:00 UTC it is already the next day.
  return std::chrono::floor<std::chrono::days>(Clock::now() + kPlatformOffset);
}

}  // namespace lv::sandbox
