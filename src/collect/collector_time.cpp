#include "collect/collector_time.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#include "core/text.hpp"

namespace lv {
namespace {

constexpr std::int64_t kOriginOffset = 8 * 3600;  // the origin is 08:00 of the UTC calendar's epoch day

std::int64_t seconds_from_origin(const LocalDateTime& t) { return calendar_seconds(t) - kOriginOffset; }

// The leading number of `s` (an optional "-" then digits); 0 when there is none.
std::int64_t number_of(std::string_view s) {
  std::int64_t v = 0;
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
  while (pos < s.size() && pos - start < static_cast<size_t>(max_digits) && s[pos] >= '0' && s[pos] <= '9')
    out = out * 10 + (s[pos++] - '0');
  return pos > start;
}

}  // namespace

Text thirteen_digit_time(const LocalDateTime& now) {
  char millis[8];
  std::snprintf(millis, sizeof millis, "%03d", now.millisecond);
  Text t = std::to_string(seconds_from_origin(now)) + millis;
  while (t.size() < 13) t += '0';
  return t;
}

std::int64_t seconds_of_thirteen_digit(const Text& thirteen) {
  Text head = thirteen.substr(0, 10);
  while (head.size() < 10) head += '0';
  return number_of(head);
}

bool parse_local_date_time(const Text& text, LocalDateTime& out) {
  const Text s = trim(text);
  size_t pos = 0;
  LocalDateTime t;
  if (!read_number(s, pos, 4, t.year)) return false;
  if (pos >= s.size() || (s[pos] != '-' && s[pos] != '/')) return false;
  const char sep = s[pos++];
  if (!read_number(s, pos, 2, t.month) || pos >= s.size() || s[pos++] != sep) return false;
  if (!read_number(s, pos, 2, t.day)) return false;
  if (pos < s.size()) {
    if (s[pos++] != ' ') return false;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (!read_number(s, pos, 2, t.hour) || pos >= s.size() || s[pos++] != ':') return false;
    if (!read_number(s, pos, 2, t.minute)) return false;
    if (pos < s.size() && (s[pos++] != ':' || !read_number(s, pos, 2, t.second))) return false;
    if (pos != s.size()) return false;
  }
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  out = t;
  return true;
}

Text article_seconds_text(const Text& created) {
  const Text part = replace_all(text_before(created, "."), "T", " ");
  LocalDateTime t{100, 1, 1, 0, 0, 0, 0};
  parse_local_date_time(part, t);
  return std::to_string(seconds_from_origin(t)).substr(0, 10);
}

std::int64_t article_seconds(const Text& created) { return number_of(article_seconds_text(created)); }

}  // namespace lv
