#pragma once
#include "core/text_types.hpp"

namespace lv {

// A calendar date-time in Beijing time (UTC+8).
struct NetworkTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool valid = false;  // true when read from the time source, false when it is the local clock's
};

// The Date header of a HEAD request to `address` (default: service_config().time_url) plus 8 hours.
// When no valid time can be read, the local clock converted to Beijing time, whatever the machine's
// own time zone.
NetworkTime network_time(const Text& address = {});

// "2019年1月3日14时5分": the date, then hour, minute and second down to the last one that is not zero
// (midnight sharp is the date alone).
Text network_time_text(const NetworkTime& t);

}  // namespace lv
