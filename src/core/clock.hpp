#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The one clock of the program, so that tests can put it at any date and hour.
namespace lv {

using SystemTime = std::chrono::system_clock::time_point;

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

SystemTime now();
LocalDateTime local_now();
LocalDateTime to_local(SystemTime t);

// Fixes the clock at `t` (nullopt releases it). While fixed it stands still unless advanced.
void set_fake_now(std::optional<SystemTime> t);
void advance_fake_now(std::chrono::milliseconds d);

// A local date-time as if it were UTC: seconds since 1970-01-01 00:00:00 of that calendar (timegm).
std::int64_t calendar_seconds(const LocalDateTime& t);
LocalDateTime from_calendar_seconds(std::int64_t seconds);

// A date-time of this machine's local clock as seconds since the Unix epoch (mktime).
std::int64_t local_epoch_seconds(const LocalDateTime& t);

// "HH:MM", as the status texts announce the next pass or post.
std::string hour_minute_text(const LocalDateTime& t);

}  // namespace lv
