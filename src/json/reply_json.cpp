#include "json/reply_json.hpp"

#include <cstdio>

namespace lv {
namespace {

// Index of the first control character inside a string literal at or after `from`, or npos. `in_string`
// tells whether `from` lies inside a literal and is updated as the scan goes.
size_t next_raw_control(const std::string& s, size_t from, bool& in_string) {
  for (size_t i = from; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!in_string) {
      if (c == '"') in_string = true;
    } else if (c == '\\') {
      ++i;  // the escaped character, whatever it is
    } else if (c == '"') {
      in_string = false;
    } else if (c < 0x20) {
      return i;
    }
  }
  return std::string::npos;
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    }
  }
}

}  // namespace

std::string escape_controls_in_strings(std::string utf8_json) {
  bool in_string = false;
  size_t hit = next_raw_control(utf8_json, 0, in_string);
  if (hit == std::string::npos) return utf8_json;  // the usual case: nothing to copy
  std::string out;
  out.reserve(utf8_json.size() + 64);
  size_t done = 0;
  while (hit != std::string::npos) {
    out.append(utf8_json, done, hit - done);
    append_escape(out, static_cast<unsigned char>(utf8_json[hit]));
    done = hit + 1;
    hit = next_raw_control(utf8_json, done, in_string);
  }
  out.append(utf8_json, done);
  return out;
}

}  // namespace lv
