#include "json_reply.hpp"

#include <cstdint>
#include <cstdio>

namespace lv::sandbox {

namespace {

void append_u(std::string& out, std::uint32_t unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i,
// or U+FFFD for a malformed sequence (advancing one byte).
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // Leads C2–DF take one continuation byte, E0–EF two and F0–F4 three; 80–C1 are never valid
  // leads. The next line undoes the two that this chain gives F5–FF.
  int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (lead >= 0xF5) extra = -1;
  if (extra < 0 || i + extra >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  std::uint32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms are refused: E0 80 80 decodes to 0, which is below 0x800. It yields U+FFFD, and
  // each 0x80 byte after it then becomes another U+FFFD.
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return cp;
}

}  // namespace

std::string ascii_json_string(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            append_u(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      continue;
    }
    const auto cp = next_code_point(utf8, i);
    if (cp > 0xFFFF) {
      append_u(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_u(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      append_u(out, cp);
    }
  }
  out += '"';
  return out;
}

std::string platform_reply(int code, std::string_view message_utf8, std::string_view data_json) {
  // data_json is inserted unchecked, so callers must pass valid JSON.
  return "{\"code\": " + std::to_string(code) + ", \"message\": " + ascii_json_string(message_utf8) +
         ", \"data\": " + std::string(data_json) + "}";
}

}  // namespace lv::sandbox
