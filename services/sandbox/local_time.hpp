#pragma once
// Date and time texts. The client reads Dayu creation times as local
// date-times and compares them with its local clock, so they are written in
// the sandbox's local time.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lv::sandbox {

using Clock = std::chrono::system_clock;

// "YYYY-MM-DDTHH:MM:SS.mmm+HH:MM" in local time.
std::string created_at_text(Clock::time_point t);

// "Sat, 12 Dec 2026 16:05:27 GMT"
std::string http_date(Clock::time_point t);

// Calendar days: "YYYYMMDD" (compact) or "YYYY-MM-DD".
std::optional<std::chrono::sys_days> parse_day(std::string_view text, bool compact);
std::string day_text(std::chrono::sys_days day, bool compact);

// Today in local time, as a calendar day.
std::chrono::sys_days local_today();

}  // namespace lv::sandbox
