/*
 * Converts clock times to the platform's text forms and back: thirteen-digit millisecond stamps
 * for requests, and "created_at" text to Unix seconds. For created_at, the text before "." is
 * parsed with "T" read as a space. The result uses the zone offset that follows the fraction when
 * there is one, and local_epoch_seconds otherwise. Text that will not parse maps to a fixed early
 * date taken at UTC+8.
 */
#include "collect/collector_time.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "core/text.hpp"

namespace lv {
namespace {

// Used only for the fallback date of unparsable text.
constexpr std::int64_t kPlatformOffset = 8 * 3600;  // the platform writes its times at UTC+8

// The leading number of `s` (an optional "-" then digits); 0 when there is none.
std::int64_t number_of(std::string_view s) {
  std::int64_t v = 0;
  // from_chars leaves v at 0 when there are no digits, or when the number does not fit.
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads an unsigned decimal of 1..max_digits digits at `pos`.
bool read_number(std::string_view s, size_t& pos, int max_digits, int& out) {
  const size_t start = pos;
  out = 0;
  // The digit cap splits runs: reading "2024" with max_digits 2 gives 20 and leaves pos at "24".
  while (pos < s.size() && pos - start < static_cast<size_t>(max_digits) && s[pos] >= '0' && s[pos] <= '9')
    out = out * 10 + (s[pos++] - '0');
  return pos > start;
}

// Seconds east of UTC of a zone offset written after the fraction ("Z", "+08:00", "+0800", "+08");
// nullopt when `s` holds no such offset.
std::optional<std::int64_t> zone_offset(std::string_view s) {
  if (s == "Z" || s == "z") return 0;
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  const std::string_view d = s.substr(1);
  const auto two_digits = [](std::string_view v, int& out) {
    if (v.size() != 2 || v[0] < '0' || v[0] > '9' || v[1] < '0' || v[1] > '9') return false;
    out = (v[0] - '0') * 10 + (v[1] - '0');
    return true;
  };
  int hours = 0, minutes = 0;
  bool ok = false;
  if (d.size() == 2) ok = two_digits(d, hours);
  else if (d.size() == 4) ok = two_digits(d.substr(0, 2), hours) && two_digits(d.substr(2), minutes);
  else if (d.size() == 5 && d[2] == ':') ok = two_digits(d.substr(0, 2), hours) && two_digits(d.substr(3), minutes);
  // Hours above 14 are refused. "+08:00" gives 28800, "-0530" gives -19800.
  if (!ok || hours > 14 || minutes > 59) return std::nullopt;
  const std::int64_t secs = hours * 3600 + minutes * 60;
  return s[0] == '-' ? -secs : secs;
}

}  // namespace

Text thirteen_digit_time(SystemTime now) {
  const std::int64_t ms = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::int64_t secs = ms / 1000;
  // Division truncates toward zero, so before the epoch a second is taken off to floor. For
  // example, -1500 ms gives secs -2 and "500".
  if (ms % 1000 < 0) --secs;
  char millis[8];
  std::snprintf(millis, sizeof millis, "%03d", static_cast<int>(ms - secs * 1000));
  Text t = std::to_string(secs) + millis;
  while (t.size() < 13) t += '0';
  return t;
}

std::int64_t seconds_of_thirteen_digit(const Text& thirteen) {
  // The first ten characters are the seconds. Shorter text is padded on the right, so "17" reads
  // as 1700000000.
  Text head = thirteen.substr(0, 10);
  while (head.size() < 10) head += '0';
  return number_of(head);
}

bool parse_local_date_time(const Text& text, LocalDateTime& out) {
  const Text s = trim(text);
  size_t pos = 0;
  LocalDateTime t;
  if (!read_number(s, pos, 4, t.year)) return false;
  // Either "-" or "/" is accepted, but the same one must appear twice: "2024/05-01" fails.
  if (pos >= s.size() || (s[pos] != '-' && s[pos] != '/')) return false;
  const char sep = s[pos++];
  if (!read_number(s, pos, 2, t.month) || pos >= s.size() || s[pos++] != sep) return false;
  if (!read_number(s, pos, 2, t.day)) return false;
  // A date alone is accepted. Otherwise one or more spaces, then hh:mm with optional :ss, and
  // nothing after.
  if (pos < s.size()) {
    if (s[pos++] != ' ') return false;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (!read_number(s, pos, 2, t.hour) || pos >= s.size() || s[pos++] != ':') return false;
    if (!read_number(s, pos, 2, t.minute)) return false;
    if (pos < s.size() && (s[pos++] != ':' || !read_number(s, pos, 2, t.second))) return false;
    if (pos != s.size()) return false;
  }
  // Day limits follow the month, so 29 February passes only in leap years.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  out = t;
  return true;
}

Text article_seconds_text(const Text& created) {
  const Text part = replace_all(text_before(created, "."), "T", " ");
  LocalDateTime t;
  std::int64_t secs = 0;
  if (!parse_local_date_time(part, t)) {
    secs = calendar_seconds(LocalDateTime{100, 1, 1, 0, 0, 0, 0}) - kPlatformOffset;
  } else {
    // After the "." come the fraction's digits, then the zone offset if the text has one.
    std::string_view rest(created);
    // For "2024-05-01T10:00:00.123+08:00", rest becomes "123+08:00". Stripping the digits leaves
    // "+08:00", so 28800 is subtracted.
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    const std::optional<std::int64_t> offset = zone_offset(rest);
    secs = offset ? calendar_seconds(t) - *offset : local_epoch_seconds(t);
  }
  // Keeps at most the first ten characters of the number.
  return std::to_string(secs).substr(0, 10);
}

// Reads back the number article_seconds_text wrote, with 0 when it has no leading number.
std::int64_t article_seconds(const Text& created) { return number_of(article_seconds_text(created)); }

}  // namespace lv
