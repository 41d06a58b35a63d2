/*
 * Reads the current time from a server's Date header through one HEAD request and shifts it 8
 * hours to Beijing time. When no date can be parsed, the local clock is shifted the same way and
 * marked invalid. network_time_text renders such a time in Chinese date form.
 */
#include "publish/network_time.hpp"

#include <curl/curl.h>

#include <chrono>
#include <string>

#include "core/clock.hpp"
#include "core/gbk.hpp"
#include "core/text.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"

namespace lv {
namespace {

constexpr std::int64_t kBeijingOffset = 8 * 3600;

NetworkTime beijing_time(std::int64_t utc_seconds, bool valid) {
  const LocalDateTime t = from_calendar_seconds(utc_seconds + kBeijingOffset);
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, valid};
}

}  // namespace

NetworkTime network_time(const Text& address) {
  Text headers;
  WebRequestOptions options;
  options.method = 2;
  options.response_headers = &headers;
  web_request(address.empty() ? service_config().time_url : address, options);

  const Text date = text_between(headers, "Date:", "\r\n");
  // curl_getdate returns -1 for text it cannot parse. An empty header, from a failed request or a
  // missing Date line, skips parsing.
  const time_t utc = date.empty() ? -1 : curl_getdate(date.c_str(), nullptr);
  if (utc != -1) return beijing_time(utc, true);
  // The local clock's seconds since the epoch are treated as UTC before the same shift.
  const auto local_clock = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch());
  return beijing_time(local_clock.count(), false);
}

Text network_time_text(const NetworkTime& t) {
  Text out = std::to_string(t.year) + G("年") + std::to_string(t.month) + G("月") +
             std::to_string(t.day) + G("日");
  // For example, 14:05:00 gives 2 and writes hour and minute, while 0:00:07 gives 3 and writes
  // 0时0分7秒.
  const int last = t.second ? 3 : t.minute ? 2 : t.hour ? 1 : 0;  // how many time parts to write
  if (last >= 1) out += std::to_string(t.hour) + G("时");
  if (last >= 2) out += std::to_string(t.minute) + G("分");
  if (last >= 3) out += std::to_string(t.second) + G("秒");
  return out;
}

}  // namespace lv
