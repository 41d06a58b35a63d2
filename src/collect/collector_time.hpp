#pragma once
#include <cstdint>

#include "core/clock.hpp"
#include "core/text_types.hpp"

// The collector's time values: seconds from the Unix epoch (1970-01-01 08:00:00 on a clock at UTC+8, the
// platform's zone), so that the reference window means the same on a machine in any zone.
namespace lv {

// The request's "_" value: whole seconds from the epoch to `now`, then the millisecond as three digits;
// "0" appended while shorter than 13 characters.
Text thirteen_digit_time(SystemTime now);

// now_secs: the first 10 characters of a 13-digit time ("0"-padded to 10), as a number.
std::int64_t seconds_of_thirteen_digit(const Text& thirteen);

// The created text ("2019-01-03T14:05:00.000+08:00") as seconds from the epoch, written as decimal text
// cut to 10 characters. The date-time is the part before the first "."; the zone offset after the
// fraction ("+08:00", "-0530", "+08", "Z") says where it was written, and without one it is read as this
// machine's local time. Text that is not a date-time reads as 0100-01-01 00:00:00 at UTC+8.
Text article_seconds_text(const Text& created);
std::int64_t article_seconds(const Text& created);

// Reads "YYYY-MM-DD[ HH:MM[:SS]]" ("/" may separate the date) into `out`; false, leaving `out` as it
// was, when the text is not such a date-time.
bool parse_local_date_time(const Text& text, LocalDateTime& out);

}  // namespace lv
