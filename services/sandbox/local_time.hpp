#pragma once
// Date and time texts. The platforms live in China: their times and calendar
// days are China Standard Time (UTC+08:00, no daylight saving), whatever the
// zone of the machine the sandbox runs on.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lv::sandbox {

using Clock = std::chrono::system_clock;

inline constexpr std::chrono::hours kPlatformOffset{8};

// "YYYY-MM-DDTHH:MM:SS.mmm+08:00", the platform's wall clock.
std::string created_at_text(Clock::time_point t);

// "Sat, 12 Dec 2026 16:05:27 GMT"
std::string http_date(Clock::time_point t);

// Calendar days: "YYYYMMDD" (compact) or "YYYY-MM-DD".
std::optional<std::chrono::sys_days> parse_day(std::string_view text, bool compact);
std::string day_text(std::chrono::sys_days day, bool compact);

// Today on the platform's calendar.
std::chrono::sys_days platform_today();

}  // namespace lv::sandbox
